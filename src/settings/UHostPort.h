#pragma once
// Network addresses written "host[:port]": a host name, an IPv4 address or an
// IPv6 address in square brackets ("[::1]:7065"), optionally followed by a
// colon and a decimal port from 1 to 65535.

#include <QString>
#include <QStringView>
#include <optional>

struct THostPort {
  QString host;
  quint16 port = 0;

  // "host:port", with brackets around an IPv6 host.
  QString ToText() const;
  bool operator==(const THostPort &) const = default;
};

// The port is defaultPort when the text gives none. Returns nothing for an
// empty host, a port that is not a number from 1 to 65535, blanks inside the
// text, or an unbracketed host with more than one colon.
std::optional<THostPort> ParseHostPort(QStringView text, quint16 defaultPort);
