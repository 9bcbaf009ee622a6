#pragma once
// Port mapping on the home router (UPnP Internet Gateway Device), so that a
// partner outside the local network can reach a port this machine listens on.
// Discovery and the router's answers take seconds: the work runs on a thread of
// its own and the result comes back on the user-interface thread.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TPortMapper {
public:
  virtual ~TPortMapper() = default;
  // Maps the TCP port (outside and inside the same) to this machine; done
  // reports whether the router took it, on the user-interface thread.
  virtual void Map(std::uint16_t port, const QString &description,
                   std::function<void(bool mapped)> done) = 0;
  // Removes the mapping made last (at exit; waits for the router briefly).
  virtual void Unmap() = 0;
};

// Over miniupnpc.
std::unique_ptr<TPortMapper> CreateUpnpPortMapper();
