#pragma once
// TAlerts: every way the program draws the user's attention. Alert sounds
// bound to the events of the preferences' sound list (at most one starts per
// 400 ms), a looping play for ring tones, desktop pop-ups, permission to
// flash a window, the blinking "Alerts" button of unread alerts with the
// alert history behind it, custom text alerts on room posts with their log,
// and the recent links. While Game Mode is on no sound, pop-up or flash is
// produced.
//
// It decides; windows show what its signals say. Everything runs on the
// user-interface thread and every timer comes from the clock.

#include "alerts/CCustomAlerts.h"
#include "alerts/CRecentLinks.h"
#include "platform/CClock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <memory>

class TPreferences;
class TSoundPlayer;

// The alert events by their fixed index (the file keys of "Preferences.ini").
enum TAlertEventIndex {
  aeContactOnline = 0,
  aeContactOffline = 1,
  aeFileTransferFail = 2,
  aeFileTransferSuccess = 3,
  aeHangUpCall = 4,
  aeCallRingTone = 5,
  aeIncomingFileTransferRequest = 6,
  aeIncomingPrivateMessage = 7,
  aeOutgoingCallRinging = 8,
  aeBuzz = 9,
  aeKeyUp = 10,
  aeKeyOff = 11,
};

// The picture of a desktop pop-up (the contact icons).
enum TPopupIcon { piOnline = 0, piOffline = 1, piMessage = 4 };

// The outcome of the custom text alert check of one room post.
struct TTextAlert {
  bool fired = false;     // the post alerted the user
  bool highlight = false; // and is shown in the highlight colour
  QColor colour;
};

class TAlerts : public QObject {
  Q_OBJECT
public:
  static constexpr int kSoundGateMs = 400;    // tiAlerts
  static constexpr int kUnreadBlinkMs = 1000; // tiUnreadAlerts
  static constexpr int kHistoryLimit = 50;
  static constexpr int kPopupTextLimit = 32; // a message longer than this is cut
  static constexpr int kPopupTextCut = 30;   // to this many characters and ".."

  TAlerts(TClock &clock, TSoundPlayer &player, QObject *parent = nullptr);
  ~TAlerts() override;

  // The sound list and the pop-up options; without them nothing sounds or
  // pops up for the events.
  void SetPreferences(const TPreferences *preferences) { preferences_ = preferences; }

  // ---- Game Mode
  // Turning it off while unread alerts blink opens the alert history.
  void SetGameMode(bool on);
  bool GameMode() const { return gameMode_; }

  // ---- sounds
  // The file the event plays: the row's file, or the default sound of the
  // "Alerts" folder when the row names none; empty when the list has no row.
  QString SoundFileOf(int event) const;
  // Plays the event's sound when its row is checked.
  void PlayAlert(int event);
  // Starts the file unless Game Mode is on, the gate is closed (a sound
  // started less than 400 ms ago) or the file does not exist. True when it
  // started.
  bool PlaySoundFile(const QString &fileName);
  // The event's sound over and over (ring tones) until StopLooping or the
  // next sound.
  void PlayAlertLooping(int event);
  void StopLooping();
  // "Play Sound" of the preferences: the file once, outside the gate, until
  // it ends (previewEnded) or StopPreview.
  bool PreviewSound(const QString &fileName);
  void StopPreview();
  bool Previewing() const { return playing_ == TPlaying::Preview; }

  // ---- pop-ups and flashing
  void Popup(const QString &text, TPopupIcon icon);
  bool MayFlash() const { return !gameMode_; }
  // A contact came online or went offline (the contact list's alerts).
  void ContactOnline(const QString &name);
  void ContactOffline(const QString &name);
  // A private message reached its conversation: sound and pop-up.
  void MessageReceived(const QString &sender, const QString &plainText);

  // ---- unread alerts and the alert history
  // A line of the room's status line, time included. Not seen when the room
  // window was not in front: the "Alerts" button starts blinking.
  void AddStatusLine(const QString &line, bool roomInFront);
  // A refused private message: its line, with the sender and text kept as
  // they came for "Allow Private Message".
  struct TRefusedMessage {
    QString sender;
    QString text;
  };
  void AddRefusedMessage(const QString &line, bool roomInFront, const TRefusedMessage &refused);
  const QStringList &History() const { return history_; }
  // The refused message behind an entry of the history, if it is one.
  std::optional<TRefusedMessage> RefusedAt(int row) const;
  void ClearHistory();
  void StartUnreadBlinking();
  bool UnreadPending() const { return tiUnreadAlerts->Enabled(); }
  bool AlertsButtonLit() const { return lit_; }
  // The "Alerts" button: stops the blinking and asks for the alert history.
  void OpenAlertHistory();

  // ---- custom text alerts and their log
  TCustomAlerts &CustomAlerts() { return custom_; }
  // The check of one room post (its word list from AlertWords). Nothing
  // fires while the room window is in front and the user is not idle.
  TTextAlert CheckTextAlert(const QString &sender, const QString &plainText,
                            const QStringList &words, const QString &ownName, bool roomInFront,
                            bool userIdle);
  // "[date time] User: sender Alert: trigger Text: text"; starts the blinking.
  void AddLogEntry(const QString &sender, const QString &trigger, const QString &text);
  const QStringList &Log() const { return log_; }
  void ClearLog();

  // ---- recent links
  const TRecentLinks &Links() const { return links_; }
  TRecentLinks &Links() { return links_; }
  void AddLink(const QString &link);
  void LinksEdited() { emit linksChanged(); }

  std::unique_ptr<TTimer> tiAlerts;
  std::unique_ptr<TTimer> tiUnreadAlerts;

signals:
  void popupRequested(const QString &text, int icon);
  // The room window should flash (a custom text alert fired).
  void flashRoomRequested();
  // The "Alerts" button shows its lit picture (true) or its plain one.
  void alertsButtonChanged(bool lit);
  void alertHistoryRequested();
  void historyChanged();
  void logChanged();
  void linksChanged();
  void previewEnded();

private:
  enum class TPlaying { None, Alert, Loop, Preview };
  bool Start(const QString &fileName, TPlaying kind);
  QString ResolveFile(const QString &fileName) const;
  void SoundFinished();
  void SetLit(bool lit);
  void StopBlinking();

  TClock &clock_;
  TSoundPlayer &player_;
  const TPreferences *preferences_ = nullptr;
  bool gameMode_ = false;
  TPlaying playing_ = TPlaying::None;
  bool lit_ = false;
  void AppendHistory(const QString &line, bool roomInFront,
                     const std::optional<TRefusedMessage> &refused);
  QStringList history_;
  QList<std::optional<TRefusedMessage>> refused_; // beside history_, entry by entry
  QStringList log_;
  TCustomAlerts custom_;
  TRecentLinks links_;
};
