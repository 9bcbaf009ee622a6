// The voice server's part of the local network: who may sign in and join,
// the voice bans, the demo account's echo in the lobby.

#include "CDemoBot.h"
#include "CLocalNet.h"

#include "common/UText.h"

bool TLocalNet::StartVoice(QString *error) {
  if (!options_.voicePort)
    return true;
  voice_ = std::make_unique<TLocalVoiceServer>(clock_, SideLimits());
  voice_->SignedInFrom = [this](const QString &name,
                                const QHostAddress &from) -> std::optional<QString> {
    const TLocalAccount *account = store_.Find(name);
    if (!account)
      return std::nullopt;
    for (const TServerConnection *c : chat_.ConnectionsOf(name))
      if (QHostAddress(c->PeerAddress()).isEqual(from, QHostAddress::TolerantConversion))
        return account->name;
    return std::nullopt;
  };
  voice_->RoomOf = [this](const QString &account) {
    const auto it = rooms_.constFind(roomOf_.value(NameKey(account)));
    return it == rooms_.constEnd() ? QString() : it->name;
  };
  voice_->IsVoiceBanned = [this](const QString &account, const QString &room) {
    return VoiceBannedIn(account, room);
  };
  voice_->OnLog = [this](const QString &line) { Log(line); };
  if (!voice_->Listen(options_.address, *options_.voicePort, error))
    return false;
  if (options_.mainVoicePort && *options_.mainVoicePort != voice_->Port() &&
      !voice_->Listen(options_.address, *options_.mainVoicePort, error))
    return false;
  if (bot_)
    voice_->SetEcho(bot_->Account(), options_.lobby);
  return true;
}

quint16 TLocalNet::MainVoicePort() const {
  if (!voice_)
    return 0;
  const QList<quint16> ports = voice_->Ports();
  return ports.value(1, ports.value(0));
}

bool TLocalNet::SendVoiceFrame(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return voice_ && voice_->SendTo(account, type, payload);
}

QList<TVoiceReceived> TLocalNet::VoiceFramesOf(const QString &account) const {
  return voice_ ? voice_->ReceivedOf(account) : QList<TVoiceReceived>();
}

QStringList TLocalNet::VoiceChannel(const QString &room) const {
  return voice_ ? voice_->ChannelOf(room) : QStringList();
}

bool TLocalNet::VoiceBannedIn(const QString &account, const QString &room) const {
  const TRoomRules *rules = RulesOf(room);
  return rules && TRoomRules::HasName(rules->voiceBans, account);
}

void TLocalNet::SetVoiceBanned(const QString &account, const QString &room, bool banned) {
  TRoomRules &rules = rules_[NameKey(room)];
  if (!banned) {
    TRoomRules::RemoveName(rules.voiceBans, account);
    return;
  }
  TRoomRules::AddName(rules.voiceBans, account);
  if (voice_)
    voice_->EndFloorOf(account);
}
