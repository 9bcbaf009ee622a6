/*
 * Asks the router over UPnP to forward a TCP port to this machine. The blocking discovery runs on
 * a worker thread, and the result is posted back to the thread of a QObject the mapper owns. The
 * worker records what a later removal needs in a shared, mutex-guarded TMapping. Unmap joins any
 * worker, then deletes the recorded mapping on the calling thread; Map also waits for the previous
 * worker first.
 */
#include "platform/CPortMapping.h"

#include <QCoreApplication>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kDiscoverMs = 2000;

// What a mapping needs to be removed again; shared with the worker thread.
struct TMapping {
  std::mutex lock;
  std::string controlUrl, serviceType, port;
  bool mapped = false;
};

bool MapNow(TMapping &mapping, const std::string &port, const std::string &description) {
  int error = 0;
  // Waits up to kDiscoverMs for routers to answer; a null list means none replied or discovery
  // failed.
  UPNPDev *devices = upnpDiscover(kDiscoverMs, nullptr, nullptr, 0, 0, 2, &error);
  if (!devices)
    return false;
  UPNPUrls urls{};
  IGDdatas data{};
  char lanAddress[64] = {};
  const int found = UPNP_GetValidIGD(devices, &urls, &data, lanAddress, sizeof lanAddress);
  freeUPNPDevlist(devices);
  bool ok = false;
  // Only a result of 1, a connected gateway, gets the mapping; any nonzero result has filled urls,
  // which are freed below either way.
  if (found == 1) {
    // A lease duration of "0" asks for a mapping without expiry.
    ok = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port.c_str(), port.c_str(),
                             lanAddress, description.c_str(), "TCP", nullptr, "0") == 0;
    if (ok) {
      const std::lock_guard<std::mutex> guard(mapping.lock);
      mapping.controlUrl = urls.controlURL;
      mapping.serviceType = data.first.servicetype;
      mapping.port = port;
      mapping.mapped = true;
    }
  }
  if (found != 0)
    FreeUPNPUrls(&urls);
  return ok;
}

class TUpnpPortMapper : public TPortMapper {
public:
  ~TUpnpPortMapper() override {
    if (worker_.joinable())
      worker_.join();
  }

  void Map(std::uint16_t port, const QString &description,
           std::function<void(bool)> done) override {
    if (worker_.joinable())
      worker_.join(); // one request at a time; a renewal comes an hour later
    // The destructor waits for the worker, so the context outlives it; a
    // result still posted when the mapper goes is dropped with the context.
    QObject *context = &context_;
    // The lambda holds its own reference to the shared mapping, so the record stays valid for as
    // long as the worker runs.
    worker_ = std::thread([mapping = mapping_, port = std::to_string(port),
                           text = description.toStdString(), context, done = std::move(done)] {
      const bool ok = MapNow(*mapping, port, text);
      QMetaObject::invokeMethod(
          context,
          [done, ok] {
            if (done)
              done(ok);
          },
          Qt::QueuedConnection);
    });
  }

  void Unmap() override {
    if (worker_.joinable())
      worker_.join();
    const std::lock_guard<std::mutex> guard(mapping_->lock);
    if (!mapping_->mapped)
      return;
    UPNP_DeletePortMapping(mapping_->controlUrl.c_str(), mapping_->serviceType.c_str(),
                           mapping_->port.c_str(), "TCP", nullptr);
    mapping_->mapped = false;
  }

private:
  std::shared_ptr<TMapping> mapping_ = std::make_shared<TMapping>();
  std::thread worker_;
  QObject context_;
};

} // namespace

std::unique_ptr<TPortMapper> CreateUpnpPortMapper() {
  return std::make_unique<TUpnpPortMapper>();
}
