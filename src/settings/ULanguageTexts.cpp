// The built-in English texts of every message key looked up in code.
#include "settings/ULanguage.h"

// Returns the same vector on every call, so callers may keep the reference for the life of the
// program. LangText(key) scans it from the front with a case-insensitive comparison. If two rows
// ever share a key, regardless of case, only the first row's text serves as the default. A key
// missing from the table falls back to the key itself, so it shows up raw in the interface.
const std::vector<TLanguageItem> &BuiltInTexts() {
  // The immediately invoked lambda lets texts be a const static set up in one expression. The
  // language guarantees that concurrent first calls wait for that single initialisation instead of
  // building the vector twice.
  static const std::vector<TLanguageItem> texts = [] {
    // Each row pairs a message key with its English text. The keys are what language files write
    // before ":=", and lookups compare them without regard to case. Adding a row makes
    // LangText(key) show its English text whenever no language file overrides that key. Long texts
    // are split across adjacent string literals, which the compiler joins with nothing between
    // them. Where words meet at a split, keep the blank at the end of one piece or the start of
    // the next. Some values end with a blank, as in "You have stopped viewing "; it is part of the
    // text and is returned as written.
    const char *const table[][2] = {
        {"txt_unblock", "Unblock"},
        {"txt_block", "Block"},
        {"txt_remove_voice_ban", "Remove Voice Ban"},
        {"txt_voice_ban_user", "Voice Ban User"},
        {"txt_remove_from_moderators", "Remove From Moderators"},
        {"txt_make_user_moderator", "Make User Moderator"},
        {"txt_welcome_to", "Welcome to"},
        {"txt_welcome_to_users", "Users"},
        {"txt_voice_connected", "Voice: Connected. Please Wait."},
        {"txt_voice_disconnected", "Voice: Disconnected."},
        {"txt_voice_active", "Voice: Active."},
        {"txt_voice_active_info1", "Voice: Use F2 To Mic Lock without clicking the Lock button. "
                                   "This can be disabled by clicking the Voice icon on the bar."},
        {"txt_voice_active_info2", "Voice: If you use F2 to toggle Mic Lock and this window is not "
                                   "in focus, you may hear a beep."},
        {"txt_voice_active_calibrate", "Voice: You may need to calibrate your audio settings to "
                                       "ensure microphone is not too quiet or too loud."},
        {"txt_voice_active_calibrate_launch", "Launch Audio Calibration Wizard"},
        {"txt_user", "User"},
        {"txt_voice_prefix", "Voice"},
        {"txt_voice_cannot_keyup", "Voice: You cannot key up at this time."},
        {"txt_voice_reconnect", "Voice: Disconnected. Automatically reconnecting, please wait."},
        {"txt_voice_lock", "Lock"},
        {"txt_voice_unlock", "Unlock"},
        {"txt_voice_lag_warn", "Voice: Warning, lag has been detected by the server."},
        {"txt_voice_lag_off", "Voice: The server has discontinued transmission due to high lag "
                              "time. Please check your Internet connectivity is not experiencing "
                              "technical difficulties at this time."},
        {"txt_voice_cur_blocked", "Unable to key up. You are blocked from keying up in this room."},
        {"txt_voice_no_listeners", "Voice: You have no listeners."},
        {"txt_chatter", "Chatter"},
        {"txt_voice_u_block", "is now voice blocked."},
        {"txt_voice_u_noblock", "is no longer voice blocked."},
        {"txt_bottom_stat_voice", "Voice"},
        {"txt_bottom_stat_chatters", "Chatters"},
        {"txt_bottom_stat_video", "Video"},
        {"txt_bottom_video_connected", "Video Chat: Connected."},
        {"txt_bottom_video_cam_broadcast", "Start My Web Cam"},
        {"txt_bottom_video_disconnected", "Video Chat: Disconnected."},
        {"txt_bottom_video_ready", "Video Chat: Ready. All users currently broadcasting in this "
                                   "room will automatically show in the Video Chat widget."},
        {"txt_bottom_video_logged_in", "Video Chat: Logged In."},
        {"txt_bottom_video_reconnecting", "Video Chat: Reconnecting."},
        {"txt_video_stopped_viewing", "Video Chat: You have stopped viewing "},
        {"txt_video_user_blocked_you", "Video Chat: You were blocked from viewing "},
        {"txt_video_user_unblocked_you", "Video Chat: You are no longer blocked from viewing "},
        {"txt_video_logged_in_elsewhere",
         "Video Chat: You have been logged out, as you have logged in elsewhere."},
        {"txt_video_max_cams",
         "Video Chat: You are currently viewing your maximum allowed amount of cams."},
        {"txt_video_no_device", "You have no device selected. Please select a device from "
                                "preferences before you Start Your Web Cam."},
        {"txt_video_wrong_password", "Video Chat: You have failed to authenticate with our video "
                                     "chat servers. Please try again later."},
        {"txt_bottom_video_cam_stop", "Stop My Web Cam"},
        {"txt_video_broadcast_rus", "Are you sure you wish to broadcast from your Web Cam device?"},
        {"txt_upd_top",
         "A new version of Kivora Messenger is available for download! Information:"},
        {"txt_upd_stat_default", "Ready"},
        {"txt_upd_stat_not_found", "Remote File Not Found!"},
        {"txt_upd_stat_bytes", "bytes"},
        {"txt_upd_stat_connected", "Connected! Requesting File! Please Wait!"},
        {"txt_upd_stat_received", "Received"},
        {"txt_upd_stat_of", "of"},
        {"txt_upd_check_current", "Your version of Kivora Messenger is current!"},
        {"txt_upd_check_line_one", "Your Version: Release "},
        {"txt_upd_check_line_two", "Latest Version: Release "},
        {"txt_upd_check_line_three", "Date of Release: "},
        {"txt_upd_check_line_four", "To update, press get latest version below! (recommended)"},
        {"txt_msgr_online", "Online"},
        {"txt_chat_user_talking_time", "User Talking Time"},
        {"txt_chat_my_talking_time", "Talking Time"},
        {"txt_chat_welcome", "Welcome to Chat"},
        {"txt_msg_chat_room_rating", "This room is now rated"},
        {"txt_msg_chat_room_rating_general", "General"},
        {"txt_msg_chat_room_rating_adult", "Adult"},
        {"txt_msg_chat_room_are_now", "are now"},
        {"txt_msg_chat_room_available", "available"},
        {"txt_msg_chat_room_terms",
         "Chat: Please note terms apply. By entering this room you give implied consent."},
        {"txt_msg_chat_room_click_here", "Click Here"},
        {"txt_msg_chat_room_view_terms", "to view the terms."},
        {"txt_msg_chat_room_priv_terms", "Chat: Please do not post private data of other users "
                                         "without consent. This will result in a ban and no "
                                         "refunds are available."},
        {"txt_msg_chat_room_gifts", "You can now send gifts to your friends! Visit our home page "
                                    "and follow the Gifts menu at the top to check it out."},
        {"txt_msg_chat_room_status_offline", "is now offline"},
        {"txt_msg_chat_room_status_online", "is now online"},
        {"txt_msg_chat_room_status_idle", "is now idle"},
        {"txt_msg_chat_room_status_idle_returned", "has returned from idle"},
        {"txt_msg_chat_room_status_contact", "Contact"},
        {"txt_msg_chat_block_chatter", "Chatter"},
        {"txt_msg_chat_block_block", "is now blocked."},
        {"txt_msg_chat_block_unlock", "is no longer blocked."},
        {"txt_msg_pm_started_with", "Private Message started with"},
        {"txt_msg_pm_started_with_on", "on"},
        {"txt_msg_pm_started_with_view_recent", "View Recent"},
    };
    // Rows are copied in table order, which the front-to-back search in LangText relies on when
    // choosing among matching keys.
    std::vector<TLanguageItem> items;
    // Table texts are decoded as UTF-8, unlike language files, which are read from the 8-bit code
    // page. Any non-ASCII text added here must therefore be saved as UTF-8 in this source.
    for (const auto &row : table)
      items.push_back({QString::fromUtf8(row[0]), QString::fromUtf8(row[1])});
    return items;
  }();
  // The reference stays valid after the call because the vector is a function-local static.
  return texts;
}
