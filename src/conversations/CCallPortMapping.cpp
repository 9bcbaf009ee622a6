/*
 * Maps the call port through the port mapper while Wanted allows it, and the hourly timer maps it
 * again. Stop turns off the timer and unmaps only if some attempt reported success.
 */
#include "conversations/CCallPortMapping.h"

#include <QHostAddress>

bool IsLoopbackHost(const QString &host) {
  const QString h = host.trimmed();
  if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(h);
  // A host name that is not an address gives a null QHostAddress and so is not loopback.
  return !address.isNull() && address.isLoopback();
}

TCallPortMapping::TCallPortMapping(TClock &clock, TPortMapper &mapper) : mapper_(mapper) {
  renew_ = clock.CreateTimer(kRenewMs, [this] { MapNow(); });
}

TCallPortMapping::~TCallPortMapping() = default;

void TCallPortMapping::Start(std::uint16_t port) {
  if (!Wanted || !Wanted() || port == 0)
    return;
  // The same port with the timer running is left alone, so repeated starts do not remap early.
  if (port == port_ && renew_->Enabled())
    return; // mapped already and renewed on time
  port_ = port;
  MapNow();
  renew_->Restart();
}

void TCallPortMapping::MapNow() {
  if (!Wanted || !Wanted()) {
    renew_->SetEnabled(false);
    return;
  }
  mapper_.Map(port_, QStringLiteral("Kivora Messenger call"),
              [this](bool ok) { mapped_ = mapped_ || ok; });
}

void TCallPortMapping::Stop() {
  renew_->SetEnabled(false);
  if (mapped_)
    mapper_.Unmap();
  mapped_ = false;
}
