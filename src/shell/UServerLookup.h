#pragma once
// The two small web lookups that come before a connection: the server locator,
// which names the chat server, and the gatekeeper, which names the contact
// server. Both are plain HTTP/1.0 GETs written by hand (the port goes into the
// connection only; "Host:" carries the bare host), answered once and closed by
// the web server. These functions build the requests and read the answers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Bytes kept from one lookup answer; a longer answer is unusable.
inline constexpr qsizetype kMaxLookupAnswerBytes = 64 * 1024;

QByteArray LocatorRequest(const QString &host);
QByteArray GatekeeperRequest(const QString &host, const QString &type);

// The chat server address from a locator answer: the body after the first
// blank line with every CR and LF removed. Nothing when there is no blank
// line, the body is empty, or it holds "error" in any letter case.
std::optional<QString> LocatorAddress(QByteArrayView answer);

struct TGatekeeperAnswer {
  QString host;
  QString port;
  bool operator==(const TGatekeeperAnswer &) const = default;
};

// The contact server from a gatekeeper answer whose body reads
// host "," port "#" and anything after. Nothing when the body is missing, has
// no "," or no "#" after it, or the host or port is empty. A port that is not
// a number from 1 to 65535 cannot be connected to and is unusable too.
std::optional<TGatekeeperAnswer> GatekeeperAddress(QByteArrayView answer);
