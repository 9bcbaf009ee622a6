/*
 * Keeps the user's own status text, visibility, Game Mode and now-playing state, reports each
 * change through signals and sends it out through optional hooks. Timers built in the constructor
 * drive it. Three one-shots re-enable the status box, the visibility toggle and the Game Mode
 * toggle after a pause. A repeating idle check swaps the status to "Idle" and back, and one
 * repeating timer per now-playing source polls that source's text. The idle, Game Mode and
 * now-playing code all change the status through Apply. exiting_ refers to the owner's bool, so
 * handlers stop as soon as the owner sets it.
 */
#include "shell/COwnStatus.h"

#include "settings/CPreferences.h"
#include "shell/CRoomLink.h"

// Steam is polled every 240000 ms (four minutes) and the players every 5000 ms.
const std::array<TOwnStatus::TNowPlayingSource, TOwnStatus::NowPlayingCount>
    TOwnStatus::kNowPlaying{{
        {"btnWinamp", "W", "<font winamp>", 5000, "txt_msgr_now_playing_winamp",
         "Show the song Winamp is playing as your status"},
        {"btnFoobar", "F", "<font fbar>", 5000, "txt_msgr_now_playing_foobar",
         "Show the song foobar2000 is playing as your status"},
        {"btnXMP", "X", "<font xmp>", 5000, "txt_msgr_now_playing_xmp",
         "Show the song XMPlay is playing as your status"},
        {"btnVLC", "V", "<font vlc>", 5000, "txt_msgr_now_playing_vlc",
         "Show what VLC is playing as your status"},
        {"btnITunes", "i", "<font itunes>", 5000, "txt_msgr_now_playing_itunes",
         "Show the song iTunes is playing as your status"},
        {"btnSteam", "S", "<font steam>", 240000, "txt_msgr_now_playing_steam",
         "Show the game you are playing on Steam as your status"},
    }};

namespace {
const QString kTitle = QStringLiteral("Kivora Messenger");
} // namespace

TOwnStatus::TOwnStatus(TClock &clock, const bool &exiting, QObject *parent)
    : QObject(parent), clock_(clock), exiting_(exiting) {
  auto oneShot = [this](int ms, std::function<void()> handler) {
    return clock_.CreateOneShotTimer(ms, std::move(handler), [this] { return exiting_; });
  };
  // The box is re-enabled when its pause ends, unless Game Mode has started meanwhile and keeps it
  // disabled.
  tiStat = oneShot(kStatMs, [this] {
    if (!gameMode_)
      SetBoxEnabled(true);
  });
  tiVis = oneShot(kVisMs, [this] { SetVisibilityToggleEnabled(true); });
  // This timer has no handler; ToggleGameMode only asks whether it is enabled and refuses to
  // toggle while it is.
  tiGame = oneShot(kGameMs, nullptr);
  tiIdle = clock_.CreateTimer(kIdleCheckMs, [this] {
    if (!exiting_)
      IdleCheck();
  });
  for (int i = 0; i < NowPlayingCount; ++i) {
    const auto which = static_cast<TNowPlaying>(i);
    tiNowPlaying[i] = clock_.CreateTimer(kNowPlaying[i].intervalMs, [this, which] {
      if (!exiting_)
        NowPlayingCheck(which);
    });
  }
}

TOwnStatus::~TOwnStatus() = default;

void TOwnStatus::SetNowPlayingSource(TNowPlaying which, std::function<QString()> source) {
  nowPlayingSources_[which] = std::move(source);
}

void TOwnStatus::SetBoxEnabled(bool enabled) {
  if (boxEnabled_ == enabled)
    return;
  boxEnabled_ = enabled;
  emit boxEnabledChanged(enabled);
}

void TOwnStatus::SetVisibilityToggleEnabled(bool enabled) {
  if (visToggleEnabled_ == enabled)
    return;
  visToggleEnabled_ = enabled;
  emit visibilityToggleEnabledChanged(enabled);
}

void TOwnStatus::Restore(const QString &status) {
  current_ = status;
  emit statusChanged(Shown());
}

void TOwnStatus::Apply(QString text) {
  if (exiting_)
    return;
  // The gaming text is kept only in Game Mode; typed outside it, it becomes empty, which means
  // "Available".
  if (text == kStatusGaming && !gameMode_)
    text.clear();
  // Truncation comes before the comparison, so a longer text whose first 250 characters equal the
  // current status counts as unchanged.
  text.truncate(kMaxStatusLength);
  if (text == current_) {
    emit statusChanged(Shown()); // the box shows the status again, not what was typed
    return;
  }
  current_ = text;
  emit statusChanged(Shown());
  if (SendStatus)
    SendStatus(text);
  if (!gameMode_) {
    // The box rests a moment between changes.
    SetBoxEnabled(false);
    tiStat->SetEnabled(true);
  }
}

void TOwnStatus::SendOnContactSignIn() {
  // "-" stands for "Available" just as the empty text does, and nothing is sent for "Available".
  const QString status =
      (current_.isEmpty() || current_ == QStringLiteral("-")) ? kStatusAvailable : current_;
  if (status != kStatusAvailable && SendStatus)
    SendStatus(status);
}

void TOwnStatus::SetIdleWatch(bool on) {
  tiIdle->SetEnabled(on);
}

void TOwnStatus::IdleCheck() {
  if (!preferences_ || !preferences_->idleTimer)
    return;
  // Without an idle hook the idle time is 0, so the status never switches to "Idle".
  const std::int64_t idleSeconds = (IdleMilliseconds ? IdleMilliseconds() : 0) / 1000;
  const bool muteVoice = preferences_->idleMuteVoice;
  const bool roomVoice = room_ && room_->Showing() && room_->VoicePanelVisible();
  // Integer division makes anything under 2000 ms count as a return, e.g. 1999 ms gives 1 s and
  // restores the saved status.
  if (Shown() == kStatusIdle && idleSeconds <= 1) {
    // The user is back.
    const QString back = std::exchange(savedStatus_, {});
    if (muteVoice && autoMuted_ && roomVoice) {
      autoMuted_ = false;
      room_->SetSpeakersMuted(false);
    }
    Apply(back);
  } else if (idleSeconds >= kIdleSeconds && Shown() != kStatusIdle) {
    // An existing savedStatus_ is kept, so the status from before the first idle switch is not
    // overwritten.
    if (savedStatus_.isEmpty())
      savedStatus_ = Shown();
    if (muteVoice) {
      // Speakers are muted only while the room's voice panel is showing and they were not already
      // muted. autoMuted_ records this, so a return undoes only a mute this code made.
      autoMuted_ = roomVoice && !room_->SpeakersMuted();
      if (autoMuted_)
        room_->SetSpeakersMuted(true);
    }
    Apply(kStatusIdle);
  }
}

void TOwnStatus::SetVisible(bool visible) {
  if (visible_ == visible)
    return;
  visible_ = visible;
  emit visibilityChanged(visible);
}

void TOwnStatus::ToggleVisibility() {
  if (exiting_ || !visToggleEnabled_)
    return;
  SetVisible(!visible_);
  SetVisibilityToggleEnabled(false);
  tiVis->SetEnabled(true);
  // Game Mode raises no desktop pop-up.
  if (!gameMode_)
    emit visibilityPopup(visible_ ? QStringLiteral("You are now showing as online.")
                                  : QStringLiteral("You are now showing as offline."),
                         visible_);
  if (SendVisibility)
    SendVisibility(visible_);
}

void TOwnStatus::ToggleGameMode() {
  if (exiting_ || tiGame->Enabled())
    return;
  tiGame->SetEnabled(true);
  gameMode_ = !gameMode_;
  emit gameModeChanged(gameMode_);
  if (gameMode_) {
    // gameMode_ is already set, so Apply skips its own pause and the box stays disabled.
    SetBoxEnabled(false);
    gameSavedStatus_ = current_;
    Apply(kStatusGaming);
    emit notice(kTitle, QStringLiteral("Game Mode has been enabled. You will no longer receive any "
                                       "private messages, or alerts until this is disabled."));
  } else {
    // gameMode_ is already false here, so Apply disables the box again for kStatMs if the restored
    // status differs.
    SetBoxEnabled(true);
    Apply(std::exchange(gameSavedStatus_, {}));
    emit notice(kTitle, QStringLiteral("Game Mode has been disabled."));
  }
}

void TOwnStatus::SwitchNowPlaying(TNowPlaying which, bool on) {
  // Switching off forgets the last text, so switching on again applies the player's text even if
  // it is unchanged.
  tiNowPlaying[which]->SetEnabled(on);
  if (!on)
    nowPlayingLast_[which].clear();
  if (nowPlayingOn_[which] != on) {
    nowPlayingOn_[which] = on;
    emit nowPlayingChanged(which, on);
  }
}

void TOwnStatus::SetNowPlaying(TNowPlaying which, bool on) {
  if (exiting_)
    return;
  if (!on) {
    SwitchNowPlaying(which, false);
    Apply(kStatusAvailable);
    return;
  }
  // Steam needs a user ID. When none is stored the user is asked, and a cancel or blank answer
  // leaves all sources as they were.
  if (which == Steam && preferences_ && preferences_->steamUserID.isEmpty()) {
    const std::optional<QString> id = AskSteamUserID ? AskSteamUserID() : std::nullopt;
    if (!id || id->trimmed().isEmpty()) {
      emit nowPlayingChanged(which, false); // the button stays off
      return;
    }
    preferences_->steamUserID = id->trimmed();
  }
  // At most one source at a time.
  for (int i = 0; i < NowPlayingCount; ++i)
    if (i != which)
      SwitchNowPlaying(static_cast<TNowPlaying>(i), false);
  SwitchNowPlaying(which, true);
}

void TOwnStatus::NowPlayingCheck(TNowPlaying which) {
  // While the status is "Idle", polling leaves it alone.
  if (Shown() == kStatusIdle)
    return;
  // Until a source is set, the player reports that it is not running, in the
  // words its source would use.
  QString text = nowPlayingSources_[which] ? nowPlayingSources_[which]()
                                           : (which == Winamp || which == Steam
                                                  ? QString()
                                                  : QStringLiteral("Player is not running"));
  // For Winamp, e.g. "<font winamp>Song - Winamp" becomes "Song" after both removals.
  text.remove(QString::fromLatin1(kNowPlaying[which].marker), Qt::CaseInsensitive);
  if (which == Winamp)
    text.remove(QStringLiteral(" - Winamp"), Qt::CaseInsensitive);
  // Winamp and Steam mark a stop with "[stopped]"; the other players say "is not running".
  const bool stopsWithMark = which == Winamp || which == Steam;
  const bool stopped =
      text.isEmpty() || (stopsWithMark ? text.contains(QStringLiteral("[stopped]"))
                                       : text.contains(QStringLiteral("is not running")));
  const QString status = (which == Steam && !stopped) ? QStringLiteral("Steam: ") + text : text;
  QString &last = nowPlayingLast_[which];
  // An unchanged text is not applied again, so each poll does not resend the status.
  if (status == last)
    return;
  if (stopped) {
    // The status returns to "Available" only while it still shows this source's last text; a
    // status the user typed meanwhile is kept.
    if (!last.isEmpty() && Shown() == last) {
      last.clear();
      Apply(kStatusAvailable);
    }
    return;
  }
  last = status;
  Apply(status);
}

void TOwnStatus::Stop() {
  for (TTimer *timer : {tiIdle.get(), tiStat.get(), tiVis.get(), tiGame.get()})
    timer->SetEnabled(false);
  for (auto &timer : tiNowPlaying)
    timer->SetEnabled(false);
}
