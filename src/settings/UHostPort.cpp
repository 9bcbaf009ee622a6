/*
 * Parses and formats host-and-port text. ParseHostPort splits the host from the text after its
 * colon, and hands that text to the local ParsePort. THostPort::ToText writes the pair back,
 * bracketing any host that contains a colon, so that its output parses again.
 */
#include "settings/UHostPort.h"

namespace {

std::optional<quint16> ParsePort(QStringView text) {
  // Checking the length first keeps value from overflowing. "65536" passes this check and is then
  // refused by the range test. "0" is refused as well.
  if (text.isEmpty() || text.size() > 5)
    return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  if (value < 1 || value > 65535)
    return std::nullopt;
  return static_cast<quint16>(value);
}

} // namespace

QString THostPort::ToText() const {
  const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
  return shown + u':' + QString::number(port);
}

std::optional<THostPort> ParseHostPort(QStringView text, quint16 defaultPort) {
  text = text.trimmed();
  // Any blank or slash left after trimming refuses the whole text, host included.
  for (const QChar c : text)
    if (c.isSpace() || c == u'/')
      return std::nullopt;
  QStringView host;
  QStringView rest;
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    if (close < 0)
      return std::nullopt;
    // "[::1]:7065" gives host "::1" and rest ":7065". The rest keeps its colon, which the port
    // parse later skips with mid(1).
    host = text.mid(1, close - 1);
    rest = text.mid(close + 1);
    // Text after "]" must start with a colon, so "[::1]x" is refused.
    if (!rest.isEmpty() && !rest.startsWith(u':'))
      return std::nullopt;
  } else {
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0 && text.indexOf(u':', colon + 1) >= 0)
      return std::nullopt; // an IPv6 address must be bracketed
    // "example:80" gives host "example" and rest ":80". A trailing "example:" leaves rest ":",
    // whose empty port is refused.
    host = colon < 0 ? text : text.left(colon);
    rest = colon < 0 ? QStringView() : text.mid(colon);
  }
  if (host.isEmpty())
    return std::nullopt;
  THostPort result{host.toString(), defaultPort};
  if (!rest.isEmpty()) {
    const auto port = ParsePort(rest.mid(1));
    if (!port)
      return std::nullopt;
    result.port = *port;
  }
  return result;
}
