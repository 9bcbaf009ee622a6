/*
 * Decides how the program gets the user's attention and tells the windows through signals. Two
 * clock timers carry the state: tiAlerts is a gate that every non-preview sound opens and that
 * closes on its first tick, and tiUnreadAlerts toggles the lit "Alerts" button while unread alerts
 * wait. playing_ records what the player was last told to play, so that ending, stopping and
 * cutting a sound can tell a preview from an alert or a loop. Without preferences, no event sound
 * or pop-up happens. history_ and refused_ grow and shrink together, so row N of one belongs to
 * row N of the other.
 */
#include "alerts/CAlerts.h"

#include "platform/CSoundPlayer.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

TAlerts::TAlerts(TClock &clock, TSoundPlayer &player, QObject *parent)
    : QObject(parent), clock_(clock), player_(player) {
  // Start enables this timer and its first tick disables it again, so it runs once per sound.
  // While it is enabled, every other alert or loop is refused.
  tiAlerts = clock_.CreateTimer(kSoundGateMs, [this] { tiAlerts->SetEnabled(false); });
  // Each tick flips the button between lit and plain, once a second, until StopBlinking turns the
  // timer off and leaves the button plain.
  tiUnreadAlerts = clock_.CreateTimer(kUnreadBlinkMs, [this] { SetLit(!lit_); });
  // The player is only referenced and is cleared in the destructor, so it cannot call back into a
  // destroyed TAlerts.
  player_.OnFinished = [this] { SoundFinished(); };
}

TAlerts::~TAlerts() {
  player_.OnFinished = nullptr;
}

// Returning on an unchanged value keeps a repeated "off" from opening the alert history again.
void TAlerts::SetGameMode(bool on) {
  if (on == gameMode_)
    return;
  gameMode_ = on;
  if (!on && UnreadPending())
    OpenAlertHistory();
}

// Sounds ------------------------------------------------------------------------------

QString TAlerts::ResolveFile(const QString &fileName) const {
  // Empty and absolute names pass through unchanged, and a relative name is looked up under the
  // program folder.
  if (fileName.isEmpty() || QFileInfo(fileName).isAbsolute())
    return fileName;
  return ProgramFile(fileName);
}

QString TAlerts::SoundFileOf(int event) const {
  if (!preferences_)
    return {};
  const TAlertSound *sound = preferences_->alertSounds.Find(event);
  if (!sound)
    return {};
  // A row with no file of its own falls back to the event's default sound in "Alerts".
  // AlertEvents() is only indexed after Find has returned a row for the event.
  if (!sound->file.isEmpty())
    return ResolveFile(sound->file);
  return ProgramFile(QStringLiteral("Alerts/") + AlertEvents()[size_t(event)].defaultFile);
}

void TAlerts::PlayAlert(int event) {
  if (gameMode_ || !preferences_)
    return;
  const TAlertSound *sound = preferences_->alertSounds.Find(event);
  if (sound && sound->enabled)
    Start(SoundFileOf(event), TPlaying::Alert);
}

bool TAlerts::PlaySoundFile(const QString &fileName) {
  return Start(ResolveFile(fileName), TPlaying::Alert);
}

void TAlerts::PlayAlertLooping(int event) {
  if (gameMode_ || !preferences_)
    return;
  const TAlertSound *sound = preferences_->alertSounds.Find(event);
  if (sound && sound->enabled)
    Start(SoundFileOf(event), TPlaying::Loop);
}

bool TAlerts::Start(const QString &fileName, TPlaying kind) {
  // A preview skips both Game Mode and the gate, so "Play Sound" works at any time and never
  // delays the next alert.
  if (kind != TPlaying::Preview && (gameMode_ || tiAlerts->Enabled()))
    return false;
  // A missing file is refused before playing_ changes, so whatever is playing stays recorded.
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
    return false;
  const bool cutPreview = playing_ == TPlaying::Preview;
  playing_ = kind;
  player_.Play(fileName, kind == TPlaying::Loop);
  if (kind != TPlaying::Preview)
    tiAlerts->SetEnabled(true);
  // A new sound replaces a running preview, so previewEnded is signalled after Play. For example,
  // an alert arriving during a preview ends it and the preferences window hears of it.
  if (cutPreview)
    emit previewEnded();
  return true;
}

void TAlerts::StopLooping() {
  // Only a loop is stopped, so a ring tone's end cannot cut an alert or a preview that has
  // replaced it.
  if (playing_ != TPlaying::Loop)
    return;
  playing_ = TPlaying::None;
  player_.Stop();
}

bool TAlerts::PreviewSound(const QString &fileName) {
  return Start(ResolveFile(fileName), TPlaying::Preview);
}

void TAlerts::StopPreview() {
  if (playing_ != TPlaying::Preview)
    return;
  playing_ = TPlaying::None;
  player_.Stop();
  emit previewEnded();
}

void TAlerts::SoundFinished() {
  // playing_ is reset and what ended is known in one step. Only the end of a preview is signalled.
  const TPlaying ended = std::exchange(playing_, TPlaying::None);
  if (ended == TPlaying::Preview)
    emit previewEnded();
}

// Pop-ups -----------------------------------------------------------------------------

void TAlerts::Popup(const QString &text, TPopupIcon icon) {
  if (!gameMode_)
    emit popupRequested(text, icon);
}

void TAlerts::ContactOnline(const QString &name) {
  PlayAlert(aeContactOnline);
  if (preferences_ && preferences_->popupContactOnline)
    Popup(name + QStringLiteral(" is now online"), piOnline);
}

void TAlerts::ContactOffline(const QString &name) {
  PlayAlert(aeContactOffline);
  if (preferences_ && preferences_->popupContactOffline)
    Popup(name + QStringLiteral(" is now offline"), piOffline);
}

void TAlerts::MessageReceived(const QString &sender, const QString &plainText) {
  PlayAlert(aeIncomingPrivateMessage);
  if (!preferences_ || !preferences_->popupContactPM)
    return;
  // For example, a 40-character message becomes its first 30 characters plus "..", and one of
  // exactly 32 characters is shown whole.
  const QString shown = plainText.size() > kPopupTextLimit
                            ? plainText.left(kPopupTextCut) + QStringLiteral("..")
                            : plainText;
  Popup(sender + QStringLiteral(": ") + shown, piMessage);
}

// Unread alerts and the history ---------------------------------------------------------

void TAlerts::AddStatusLine(const QString &line, bool roomInFront) {
  AppendHistory(line, roomInFront, std::nullopt);
}

void TAlerts::AddRefusedMessage(const QString &line, bool roomInFront,
                                const TRefusedMessage &refused) {
  AppendHistory(line, roomInFront, refused);
}

void TAlerts::AppendHistory(const QString &line, bool roomInFront,
                            const std::optional<TRefusedMessage> &refused) {
  // Both lists lose their oldest entry together, so at 50 entries one is dropped before each
  // append and the rows stay aligned.
  while (history_.size() >= kHistoryLimit) {
    history_.removeFirst();
    refused_.removeFirst();
  }
  history_.append(line);
  refused_.append(refused);
  emit historyChanged();
  if (!roomInFront)
    StartUnreadBlinking();
}

std::optional<TAlerts::TRefusedMessage> TAlerts::RefusedAt(int row) const {
  // A row outside the list gives no refused message rather than failing.
  return row >= 0 && row < refused_.size() ? refused_[row] : std::nullopt;
}

void TAlerts::ClearHistory() {
  history_.clear();
  refused_.clear();
  emit historyChanged();
}

void TAlerts::StartUnreadBlinking() {
  tiUnreadAlerts->SetEnabled(true);
}

void TAlerts::StopBlinking() {
  tiUnreadAlerts->SetEnabled(false);
  SetLit(false);
}

void TAlerts::SetLit(bool lit) {
  if (lit == lit_)
    return;
  lit_ = lit;
  emit alertsButtonChanged(lit);
}

void TAlerts::OpenAlertHistory() {
  StopBlinking();
  emit alertHistoryRequested();
}

// Custom text alerts ---------------------------------------------------------------------

TTextAlert TAlerts::CheckTextAlert(const QString &sender, const QString &plainText,
                                   const QStringList &words, const QString &ownName,
                                   bool roomInFront, bool userIdle) {
  if (!custom_.Active())
    return {};
  const QString trigger = custom_.FiringTrigger(words, ownName);
  // A trigger is ignored only while the room is in front and the user is active. An idle user or a
  // room behind other windows still gets the alert.
  if (trigger.isEmpty() || (roomInFront && !userIdle))
    return {};
  // In Game Mode the flash is withheld and the sound is refused by Start, but the log entry is
  // still written and the result still reports fired.
  if (MayFlash())
    emit flashRoomRequested();
  if (custom_.settings.playSound)
    PlaySoundFile(ProgramFile(QStringLiteral("Alerts/Alert.wav")));
  AddLogEntry(sender, trigger, plainText);
  return {true, custom_.settings.highlight, custom_.settings.highlightColour};
}

void TAlerts::AddLogEntry(const QString &sender, const QString &trigger, const QString &text) {
  // The time comes from the clock and is written in the locale's short date and time format.
  log_.append(QStringLiteral("[") + QLocale().toString(clock_.Now(), QLocale::ShortFormat) +
              QStringLiteral("] User: ") + sender + QStringLiteral(" Alert: ") + trigger +
              QStringLiteral(" Text: ") + text);
  emit logChanged();
  StartUnreadBlinking();
}

void TAlerts::ClearLog() {
  log_.clear();
  emit logChanged();
}

void TAlerts::AddLink(const QString &link) {
  links_.Add(link);
  emit linksChanged();
}
