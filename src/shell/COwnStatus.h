#pragma once
// TOwnStatus: the user's own presence as the messenger page shows it: the
// status text (at most 250 characters, "Available" when empty), the idle
// switch after 480 s without input, visibility, Game Mode and the
// now-playing sources that let the status follow a media player or game.
//
// It decides; the main window only shows what its signals say and forwards
// the user's clicks. Everything runs on the user-interface thread.

#include "platform/CClock.h"
#include "shell/UStatusTexts.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TPreferences;
class TRoomLink;

class TOwnStatus : public QObject {
  Q_OBJECT
public:
  static constexpr int kIdleCheckMs = 3000;
  static constexpr int kIdleSeconds = 480;
  static constexpr int kStatMs = 1500;
  static constexpr int kVisMs = 2000;
  static constexpr int kGameMs = 2000;
  static constexpr int kMaxStatusLength = 250;

  // The now-playing buttons, in the order of the window.
  enum TNowPlaying { Winamp, Foobar, XMP, VLC, ITunes, Steam, NowPlayingCount };
  struct TNowPlayingSource {
    const char *name;    // the button's object name
    const char *caption; // its one-letter caption
    const char *marker;  // what the player's text carries and the status drops
    int intervalMs;
    const char *tipKey; // language key of the button's tooltip
    const char *tip;    // its English text
  };
  static const std::array<TNowPlayingSource, NowPlayingCount> kNowPlaying;

  // exiting: once set, every handler returns at once.
  TOwnStatus(TClock &clock, const bool &exiting, QObject *parent = nullptr);
  ~TOwnStatus() override;

  // ---- what it talks to (each skipped when unset)
  std::function<void(const QString &status)> SendStatus; // contact connection
  std::function<void(bool visible)> SendVisibility;      // chat connection
  std::function<std::int64_t()> IdleMilliseconds;        // since the last input
  // Asks for the Steam user ID; nothing when the user cancels.
  std::function<std::optional<QString>()> AskSteamUserID;
  void SetRoom(TRoomLink *room) { room_ = room; }
  void SetPreferences(TPreferences *preferences) { preferences_ = preferences; }
  // Where each now-playing button takes its text from; until set, the player
  // reports that it is not running.
  void SetNowPlayingSource(TNowPlaying which, std::function<QString()> source);

  // ---- state
  // The applied status; empty means "Available".
  const QString &Current() const { return current_; }
  // What the status box shows.
  QString Shown() const { return current_.isEmpty() ? kStatusAvailable : current_; }
  bool BoxEnabled() const { return boxEnabled_; }
  bool Visible() const { return visible_; }
  bool VisibilityToggleEnabled() const { return visToggleEnabled_; }
  bool GameMode() const { return gameMode_; }
  bool NowPlaying(TNowPlaying which) const { return nowPlayingOn_[which]; }

  // ---- actions
  // The status box's Enter, list choice or leaving: applies the text.
  void Apply(QString text);
  // The status the settings remember, shown without sending it.
  void Restore(const QString &status);
  // The visibility a sign-in starts with.
  void SetVisible(bool visible);
  void ToggleVisibility();
  void ToggleGameMode();
  void SetNowPlaying(TNowPlaying which, bool on);
  // The contact connection signed in: a status other than "Available" is sent.
  void SendOnContactSignIn();
  // The idle check runs while the chat connection is up.
  void SetIdleWatch(bool on);
  void Stop();

  std::unique_ptr<TTimer> tiIdle;
  std::unique_ptr<TTimer> tiStat;
  std::unique_ptr<TTimer> tiVis;
  std::unique_ptr<TTimer> tiGame;
  std::array<std::unique_ptr<TTimer>, NowPlayingCount> tiNowPlaying;

signals:
  void statusChanged(const QString &shown);
  void boxEnabledChanged(bool enabled);
  void visibilityChanged(bool visible);
  void visibilityToggleEnabledChanged(bool enabled);
  void gameModeChanged(bool on);
  void nowPlayingChanged(int which, bool on);
  // A desktop notice: a balloon of the notification area.
  void notice(const QString &title, const QString &text);
  // The user switched visibility: a desktop pop-up says so.
  void visibilityPopup(const QString &text, bool visible);

private:
  void IdleCheck();
  void NowPlayingCheck(TNowPlaying which);
  void SetBoxEnabled(bool enabled);
  void SetVisibilityToggleEnabled(bool enabled);
  void SwitchNowPlaying(TNowPlaying which, bool on);

  TClock &clock_;
  const bool &exiting_;
  TRoomLink *room_ = nullptr;
  TPreferences *preferences_ = nullptr;
  QString current_;
  QString savedStatus_;     // the status before the switch to "Idle"
  QString gameSavedStatus_; // the status before Game Mode
  bool autoMuted_ = false;
  bool boxEnabled_ = true;
  bool visible_ = true;
  bool visToggleEnabled_ = true;
  bool gameMode_ = false;
  std::array<bool, NowPlayingCount> nowPlayingOn_{};
  std::array<std::function<QString()>, NowPlayingCount> nowPlayingSources_;
  std::array<QString, NowPlayingCount> nowPlayingLast_;
};
