/*
 * Builds the two hand-written HTTP/1.0 GET requests and reads their answers, both starting from
 * the body after the first empty line. LocatorAddress takes the whole body as one address.
 * GatekeeperAddress splits the body into a host and a port and rejects out-of-range ports.
 */
#include "shell/UServerLookup.h"

#include "common/UText.h"

namespace {

std::optional<QByteArray> Body(QByteArrayView answer) {
  const qsizetype blank = answer.indexOf(QByteArrayView("\r\n\r\n"));
  if (blank < 0)
    return std::nullopt;
  // The +4 skips the CR LF CR LF itself, so for "HTTP/1.0 200 OK\r\n\r\nabc" the body is "abc"; an
  // answer that ends at the blank line gives an empty body.
  return answer.sliced(blank + 4).toByteArray();
}

} // namespace

QByteArray LocatorRequest(const QString &host) {
  return "GET /downloads/vora.dat HTTP/1.0\r\nConnection: Close\r\nHost: " + ToWire(host) +
         "\r\n\r\n";
}

QByteArray GatekeeperRequest(const QString &host, const QString &type) {
  return "GET /gate-keeper?type=" + ToWire(type) +
         " HTTP/1.0\r\nConnection: Close\r\nHost: " + ToWire(host) + "\r\n\r\n";
}

std::optional<QString> LocatorAddress(QByteArrayView answer) {
  std::optional<QByteArray> body = Body(answer);
  if (!body)
    return std::nullopt;
  body->replace("\r", "").replace("\n", "");
  const QString address = FromWire(*body);
  if (address.isEmpty() || address.contains(QStringLiteral("error"), Qt::CaseInsensitive))
    return std::nullopt;
  return address;
}

std::optional<TGatekeeperAnswer> GatekeeperAddress(QByteArrayView answer) {
  const std::optional<QByteArray> body = Body(answer);
  if (!body)
    return std::nullopt;
  const QString text = FromWire(*body);
  const qsizetype comma = text.indexOf(u',');
  if (comma < 0)
    return std::nullopt;
  const qsizetype hash = text.indexOf(u'#');
  // This also catches a missing "#", since index -1 is below any comma found. For the body "alpha
  // , 5000 #x" the host is "alpha" and the port is "5000".
  if (hash < comma)
    return std::nullopt;
  TGatekeeperAnswer result{text.left(comma).trimmed(),
                           text.mid(comma + 1, hash - comma - 1).trimmed()};
  bool number = false;
  const uint port = result.port.toUInt(&number);
  if (result.host.isEmpty() || !number || port < 1 || port > 65535)
    return std::nullopt;
  return result;
}
