/*
 * Wires the conversation manager to the session, the contact list and the settings, and builds the
 * conversation parts that last the whole run. BindConversations fills the manager's callbacks with
 * lambdas holding references to the session and its contacts, so both must outlive the manager,
 * and connects session and contact signals to manager slots. LoadOutgoingStyle and
 * StoreOutgoingFormat copy the user's formatting between settings and manager in both directions.
 * TConversationParts runs the binding once at construction and saves the settings on every format
 * edit.
 */
#include "conversations/UConversationBinding.h"

#include "common/UColour.h"
#include "conversations/CCallPortMapping.h"
#include "conversations/CConversationManager.h"
#include "conversations/CDirectCall.h"
#include "platform/CAudio.h"
#include "platform/CClock.h"
#include "settings/CSettings.h"
#include "settings/UHostPort.h"
#include "settings/UProgramFolder.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"

#include <QCoreApplication>
#include <QRandomGenerator>

void BindConversations(TConversationManager &manager, TSessionSupervisor &session) {
  TContactsController &contacts = session.Contacts();
  // Each callback reads the session when it is called, so the manager sees the current name,
  // status and settings rather than those at binding time.
  manager.OwnName = [&session] { return session.UserName(); };
  manager.GameMode = [&session] { return session.OwnStatus().GameMode(); };
  manager.Contact = [&contacts](const QString &name) -> std::optional<TPartnerFacts> {
    // A partner not on the buddy list yields nothing rather than default facts.
    const TBuddyItem *item = contacts.Buddies().Find(name);
    if (!item)
      return std::nullopt;
    return TPartnerFacts{item->online, item->status, item->pictureAddress, item->pictureKind};
  };
  manager.SendMessage = [&session](const QString &partner, const QString &text) {
    session.Client().SendPrivateMessage(partner, text);
  };
  manager.SendTyping = [&session](const QString &partner, bool typing) {
    session.Client().SendTypingState(partner, typing);
  };
  manager.FileTransferPort = [&session] { return session.Settings().ftPort; };
  manager.OfferFile = [&session](const QString &partner, const QString &name, std::int64_t size) {
    session.Client().OfferFile(partner, name, size);
  };
  manager.AcceptFile = [&session](const QString &p) { session.Client().AcceptFile(p); };
  manager.RejectFile = [&session](const QString &p) { session.Client().RejectFile(p); };
  manager.CancelFile = [&session](const QString &p) { session.Client().CancelFile(p); };
  manager.Password = [&session] { return session.Password(); };
  // The folders are copied once here; StoreOutgoingFormat writes them back.
  manager.lastOpenFolder = session.Settings().lastOpenLocation;
  manager.lastSendFolder = session.Settings().lastSendLocation;
  QObject::connect(&session, &TSessionSupervisor::fileOffered, &manager,
                   &TConversationManager::FileOffered);
  QObject::connect(&session, &TSessionSupervisor::fileRejected, &manager,
                   &TConversationManager::FileRejected);
  QObject::connect(&session, &TSessionSupervisor::fileCancelled, &manager,
                   &TConversationManager::FileCancelled);
  QObject::connect(&session, &TSessionSupervisor::fileFailed, &manager,
                   &TConversationManager::FileFailed);
  QObject::connect(&session, &TSessionSupervisor::fileSendConnect, &manager,
                   &TConversationManager::FileSendConnect);
  QObject::connect(&session, &TSessionSupervisor::fileReceiveConnect, &manager,
                   &TConversationManager::FileReceiveConnect);
  // Direct calls. The call port is chosen once per run.
  manager.RequestCall = [&session](const QString &p, int port) {
    session.Client().RequestCall(p, port);
  };
  manager.AnswerCall = [&session](const QString &p) { session.Client().AnswerCall(p); };
  manager.DeclineCall = [&session](const QString &p) { session.Client().DeclineCall(p); };
  manager.EndCall = [&session](const QString &p) { session.Client().EndCall(p); };
  // The port lives in the lambda, 0 meaning not yet chosen: the first call picks it from the
  // settings and a random number in 32000..33999 (bounded excludes 34000), and every later call of
  // the run returns that same port even if the settings change.
  manager.CallPort = [&session, port = std::uint16_t(0)]() mutable {
    if (port == 0) {
      const TSettings &s = session.Settings();
      port = ChooseCallPort(s.staticPorts, s.callPort, s.ftPort,
                            QRandomGenerator::global()->bounded(32000, 34000));
    }
    return port;
  };
  QObject::connect(&session, &TSessionSupervisor::callRequested, &manager,
                   &TConversationManager::CallRequested);
  QObject::connect(&session, &TSessionSupervisor::callAnswered, &manager,
                   &TConversationManager::CallAnswered);
  QObject::connect(&session, &TSessionSupervisor::callDeclined, &manager,
                   &TConversationManager::CallDeclined);
  QObject::connect(&session, &TSessionSupervisor::callEnded, &manager,
                   &TConversationManager::CallEnded);
  QObject::connect(&session, &TSessionSupervisor::callConnectInfo, &manager,
                   &TConversationManager::CallConnectInfo);
  QObject::connect(&session, &TSessionSupervisor::callFailed, &manager,
                   &TConversationManager::CallFailed);
  QObject::connect(&manager, &TConversationManager::callPartnerChanged, &contacts,
                   [&contacts](const QString &partner) { contacts.SetCallPartner(partner); });
  // Run during binding, so the manager holds the saved formatting before any conversation window
  // opens.
  LoadOutgoingStyle(manager, session.Settings());

  QObject::connect(&session, &TSessionSupervisor::privateMessageReceived, &manager,
                   &TConversationManager::PrivateMessageReceived);
  QObject::connect(&session, &TSessionSupervisor::typingState, &manager,
                   &TConversationManager::TypingReceived);
  QObject::connect(&contacts, &TContactsController::ConversationPresence, &manager,
                   &TConversationManager::PresenceChanged);
  QObject::connect(&contacts, &TContactsController::ConversationPicture, &manager,
                   &TConversationManager::PictureChanged);
  // From here on the contact list opens conversations through the manager.
  contacts.OpenConversation = [&manager](const QString &name) { manager.OpenConversation(name); };
}

void LoadOutgoingStyle(TConversationManager &manager, const TSettings &settings) {
  const TFormattingSettings &f = settings.formatting;
  TOutgoingStyle &style = manager.Style();
  style.nameBlend = f.usernameFade;
  style.blendFrom = f.usernameFadeFrom;
  style.blendTo = f.usernameFadeTo;
  bool ok = false;
  const int background = f.usernameBG.toInt(&ok);
  // The name background counts only when it is switched on and parses as a number; otherwise it is
  // 0.
  style.nameBackground = f.usernameBGOn && ok ? background : 0;
  style.nameShadow = f.usernameShadowEnabled;
  style.nameShadowStyle =
      f.userShadowType.isEmpty() ? QStringLiteral("Standard") : f.userShadowType;
  style.nameShadowColour = f.userShadowColour;

  TOutgoingFormat &format = manager.Format();
  format.face = f.fontName;
  // A font size that is not a positive number becomes 10.
  format.size = f.fontSize.toInt() > 0 ? f.fontSize.toInt() : 10;
  format.bold = f.bold;
  format.italic = f.italic;
  format.underline = f.underline;
  format.colour = f.colour;
  format.colourList = f.blendSelection;
  // No effect when effects are off or no colours are picked; otherwise chunky blend wins over
  // blend, and with neither the colours alternate.
  format.effect = !f.specEff || f.blendSelection.isEmpty() ? TColourEffect::None
                  : f.chunkyBlend                          ? TColourEffect::Chunky
                  : f.blend                                ? TColourEffect::Blend
                                                           : TColourEffect::Alternate;
  const TTattooSettings &t = settings.tattoo;
  format.tattoo = t.enabled;
  format.tattooText = t.str;
  format.tattooFace = t.fontName;
  format.tattooSize = t.fontSize;
  format.tattooColour = t.fontColour;
  format.tattooBold = t.bold;
  format.tattooItalic = t.italic;
  format.tattooUnderline = t.underline;
}

void StoreOutgoingFormat(const TConversationManager &manager, TSettings &settings) {
  settings.lastOpenLocation = manager.lastOpenFolder;
  settings.lastSendLocation = manager.lastSendFolder;
  // Format() is only offered non-const, hence the cast; the format is only read here.
  const TOutgoingFormat &format = const_cast<TConversationManager &>(manager).Format();
  // Only the fields below go back; the name styling and tattoo fields are not written here.
  TFormattingSettings &f = settings.formatting;
  f.fontName = format.face;
  f.fontSize = QString::number(format.size);
  f.bold = format.bold;
  f.italic = format.italic;
  f.underline = format.underline;
  f.colour = format.colour;
  // A plain colour chosen since ends the colour effect.
  if (format.effect == TColourEffect::None)
    f.specEff = false;
}

void BindCallPortMapping(TCallPortMapping &mapping, TConversationManager &manager,
                         TSessionSupervisor &session) {
  mapping.Wanted = [&session] {
    // If the address does not parse, the raw address serves as the host.
    const QString address = session.ChatServerAddress();
    const std::optional<THostPort> server = ParseHostPort(address, kDefaultChatPort);
    const QString host = server ? server->host : address;
    // A mapping is wanted only with UPnP on and a host that is not empty and not loopback.
    return session.Settings().upnp && !host.isEmpty() && !IsLoopbackHost(host);
  };
  QObject::connect(&session, &TSessionSupervisor::stateChanged, &manager,
                   [&mapping, &manager](TSignInState state) {
                     // Each sign-in starts the mapping with the run's call port, which also fixes
                     // that port if nothing has chosen it yet; nothing happens while CallPort is
                     // unset.
                     if (state == TSignInState::SignedIn && manager.CallPort)
                       mapping.Start(manager.CallPort());
                   });
  // Stopping at quit removes the router mapping before the program ends.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &manager, [&mapping] { mapping.Stop(); });
}

// Members initialise in declaration order, so portMapper exists before callPortMapping takes
// *portMapper; reordering these declarations would hand it a null pointer.
TConversationParts::TConversationParts(TSessionSupervisor &session, TPreferences &preferences)
    : conversations(SystemClock()), callAudio(SystemAudioDevices()),
      portMapper(CreateUpnpPortMapper()), callPortMapping(session.Clock(), *portMapper) {
  // The audio devices, preferences and program folder are set before BindConversations runs.
  conversations.callAudio = &callAudio;
  conversations.SetPreferences(&preferences);
  conversations.SetProgramFolder(ProgramFolder());
  BindConversations(conversations, session);
  BindCallPortMapping(callPortMapping, conversations, session);
  // A formatting bar's change is the saved formatting at once.
  QObject::connect(&conversations, &TConversationManager::formatEdited, &session, [this, &session] {
    StoreOutgoingFormat(conversations, session.Settings());
    if (!session.Settings().Save(ProgramFile(QStringLiteral("Settings.ini"))))
      session.WriteLog(QStringLiteral("Could not save the settings"));
  });
}
