/*
 * Connects the conversation windows and the conversation manager to the rest of the program
 * through hook assignments and Qt connections. Every lambda captures its objects by reference, so
 * those objects must outlive the windows and conversations that call them. BindConversationWindows
 * and BindConversationRequests both react to windowCreated: the first fills a new window's hooks
 * and pictures, and the second adds its AddContact hook. The other functions route sounds,
 * archiving and offline messages.
 */
#include "conversations/ui/UConversationWindowsBinding.h"

#include "alerts/CAlerts.h"
#include "alerts/ui/FAlertPopup.h"
#include "compose/UPMText.h"
#include "conversations/CConversation.h"
#include "conversations/CConversationManager.h"
#include "conversations/CMessageArchive.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMArchive.h"
#include "conversations/ui/FPMPictures.h"
#include "settings/CPreferences.h"
#include "settings/CSettings.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/UTranslateWindow.h"
#include "shell/CContactRequests.h"
#include "shell/CContactsController.h"
#include "shell/COfflineMessages.h"
#include "shell/CSessionSupervisor.h"
#include "shell/ui/FContactRequests.h"
#include "shell/ui/FUploadPicture.h"

void BindConversationWindows(TConversationWindows &windows, TConversationManager &conversations,
                             TSessionSupervisor &session, TPreferences &preferences,
                             TAlerts &alerts, THttpClient &http, TPictureUploader &uploader,
                             std::function<void(TfrmPM &window)> extras) {
  // The remembered size is read from the settings once, when the binding is made.
  windows.SetRememberedSize(QSize(session.Settings().pmWidth, session.Settings().pmHeight));
  QObject::connect(&windows, &TConversationWindows::windowCreated, &windows,
                   [&conversations, &session, &preferences, &alerts, &http, &uploader,
                    extras = std::move(extras)](TfrmPM &window) {
                     // A window made after start speaks the chosen language and takes the
                     // chosen transparency.
                     TranslateWindow(&window);
                     // The preference is divided by 255 to give Qt's 0 to 1 opacity, so 204 gives
                     // 0.8.
                     window.setWindowOpacity(preferences.WindowAlpha() / 255.0);
                     window.IsContact = [&conversations](const QString &name) {
                       // When the manager's Contact hook is unset, nobody counts as a contact.
                       // Otherwise the name is a contact when its optional result holds a value.
                       return conversations.Contact && conversations.Contact(name).has_value();
                     };
                     window.IsBlocked = [&preferences](const QString &name) {
                       return preferences.blockList.Contains(name);
                     };
                     window.BlockUser = [&preferences, &session](const QString &name) {
                       (void)preferences.blockList.Block(name, session.UserName());
                     };
                     window.Flash = [&alerts](QWidget *shown) { FlashWindow(alerts, shown); };
                     // The room's extras run after the window's own hooks are set and before its
                     // pictures are wired.
                     extras(window);
                     TPMPictures &pictures = *window.pictures;
                     pictures.SetHttp(http);
                     // The current own picture is shown at once, and later ones arrive through
                     // OwnPictureReady. That connection ends when the pictures object is
                     // destroyed.
                     pictures.ShowOwnPicture(session.Contacts().OwnPictureFile());
                     QObject::connect(&session.Contacts(), &TContactsController::OwnPictureReady,
                                      &pictures, &TPMPictures::ShowOwnPicture);
                     pictures.RequestOwnPicture = uploader.PictureChanged;
                     pictures.ChangePicture = [&uploader] { uploader.Open(); };
                     // This must come after both hook assignments, since it enables only the
                     // buttons whose hooks hold a target at this moment.
                     pictures.HooksChanged();
                   });
}

void BindConversationAlerts(TConversationManager &conversations, TAlerts &alerts) {
  // Each connection uses alerts as its context object, so it ends when the alerts object is
  // destroyed.
  QObject::connect(&conversations, &TConversationManager::fileAlert, &alerts,
                   [&alerts](int event) { alerts.PlayAlert(event); });
  QObject::connect(&conversations, &TConversationManager::callSound, &alerts,
                   [&alerts](int event, bool loop) {
                     // A looping ring keeps playing until callRingStopped calls StopLooping.
                     if (loop)
                       alerts.PlayAlertLooping(event);
                     else
                       alerts.PlayAlert(event);
                   });
  QObject::connect(&conversations, &TConversationManager::callRingStopped, &alerts,
                   [&alerts] { alerts.StopLooping(); });
  QObject::connect(&conversations, &TConversationManager::buzzAlert, &alerts,
                   [&alerts] { alerts.PlayAlert(aeBuzz); });
}

void BindMessageArchive(TMessageArchive &archive, TConversationManager &conversations,
                        TSessionSupervisor &session, const TPreferences &preferences) {
  // The privacy is built again on every call, so later changes to the preferences or the buddy
  // list take effect.
  archive.Privacy = [&session, &preferences](const QString &partner) {
    return TArchivePrivacy{session.UserName(), preferences.archives,
                           session.Contacts().Buddies().Contains(partner)};
  };
  // The archive fills day through the pointer the manager passes in.
  conversations.RecentLines = [&archive](const QString &partner, QString *day) {
    return archive.RecentLines(partner, day);
  };
  // Every message a conversation shows is archived under its partner and sender.
  QObject::connect(&conversations, &TConversationManager::messageShown, &conversations,
                   [&archive](const QString &partner, const QString &sender, const QString &text) {
                     archive.ArchiveMessage(partner, sender, text);
                   });
}

void BindConversationRequests(TConversationManager &conversations, TConversationWindows &windows,
                              TContactRequests &requests, TOfflineMessages &offlineMessages,
                              TRequestWindows &requestWindows, TAlerts &alerts) {
  // A person entered in the contact list, by any path, is a contact in an open
  // conversation with him too.
  QObject::connect(&requests, &TContactRequests::contactEntered, &conversations,
                   &TConversationManager::ContactEntered);
  // The conversations' "Add" asks through the add-contact dialog.
  QObject::connect(&windows, &TConversationWindows::windowCreated, &requestWindows,
                   [&requestWindows](TfrmPM &window) {
                     // Each new window gets a hook that opens the add-contact dialog for the given
                     // name.
                     window.AddContact = [&requestWindows](const QString &name) {
                       requestWindows.ShowAddContact(name);
                     };
                   });
  // Requests and offline messages open conversations through the registry.
  requestWindows.OpenConversation = [&conversations](const QString &name) {
    conversations.OpenConversation(name);
  };
  offlineMessages.AcceptsMessagesFrom = [&conversations](const QString &sender) {
    return conversations.Accepts(sender);
  };
  offlineMessages.PlainCopy = [](const QString &text) { return PlainCopy(text); };
  // A delivered message opens or reuses the sender's conversation, along with its offline flag and
  // its sent time.
  offlineMessages.DeliverToConversation =
      [&conversations](const QString &sender, const QString &text, bool offline,
                       const QDateTime &sent) { conversations.Open(sender, text, offline, sent); };
  // A message alerts when its conversation is not in front.
  QObject::connect(&conversations, &TConversationManager::messageAlert, &alerts,
                   [&alerts](const QString &sender, const QString &plain, bool popup) {
                     // With popup set, the alerts show the message; otherwise they only play the
                     // incoming-message sound.
                     if (popup)
                       alerts.MessageReceived(sender, plain);
                     else
                       alerts.PlayAlert(aeIncomingPrivateMessage);
                   });
}

std::unique_ptr<TfrmPMArchive> MakeArchiveWindow(TMessageArchive &archive,
                                                 TSessionSupervisor &session,
                                                 TPreferences &preferences) {
  auto window =
      std::make_unique<TfrmPMArchive>(archive, session.Clock(), ProgramFolder(), &preferences);
  // The session is asked on every check, so the window sees an exit that starts after it was made.
  window->IsClosing = [&session] { return session.IsExiting(); };
  return window;
}
