/*
 * Carries out a slash command word with its argument. Run tests the word against groups of aliases
 * in a fixed order, and a match posts text through the room, shows a system line, calls the chat
 * client through the session supervisor, or emits one of the room session's signals. The voice
 * threshold set by "vt" is stored here. The static helpers build the help text and the session
 * line, and read the machine's uptime.
 */
#include "rooms/CRoomCommands.h"

#include "common/UText.h"
#include "compose/UPMText.h"
#include "rooms/CRoomSession.h"
#include "settings/UHostPort.h"
#include "shell/CSessionSupervisor.h"

#include <QFile>
#include <QHostInfo>

TRoomCommands::TRoomCommands(TRoomSession &room, TSessionSupervisor &session)
    : room_(room), session_(session) {}

void TRoomCommands::Run(const QString &word, const QString &argument) {
  // The match is exact and case-sensitive, so "Me" does not run "me".
  auto is = [&word](std::initializer_list<const char *> words) {
    for (const char *w : words)
      if (word == QLatin1String(w))
        return true;
    return false;
  };
  // Formatted on every call, though only the time and date words use it.
  const QString now = LineDateTimeText(session_.Clock().Now());
  if (is({"me"}))
    room_.PostText(argument, true);
  else if (is({"t", "think"}))
    room_.posting_->PostThought(argument);
  else if (is({"join"}))
    session_.Client().JoinRoom(argument);
  else if (is({"goto"}))
    session_.Client().GotoUser(argument);
  else if (is({"pm", "msg"}))
    emit room_.conversationWanted(argument);
  // The network-wide moderation: the server decides who may use it.
  else if (is({"kick", "kickuser", "bootuser", "boot", "disconnect"}))
    session_.Client().KickUser(argument);
  else if (is({"ban", "banuser"}))
    session_.Client().BanUser(argument);
  else if (is({"unban", "unbanuser"}))
    session_.Client().UnbanUser(argument);
  else if (is({"cls", "clear", "wipe"}))
    room_.ClearDisplay();
  else if (is({"ipban", "ipbanuser"}))
    session_.Client().IpBanUser(argument);
  else if (is({"lag", "lagtime"}))
    room_.LagTest();
  else if (is({"sess", "session"})) {
    // Both addresses are parsed with the default chat port, so "host" and "host:<default port>"
    // compare equal. When not connected, or when the current server differs from the room's
    // primary server, nothing is posted and nothing is shown.
    const auto current = ParseHostPort(session_.ChatServerAddress(), kDefaultChatPort);
    if (session_.Connected() && current &&
        current == ParseHostPort(room_.primaryChatServer, kDefaultChatPort))
      room_.PostText(SessionDescription(), false);
  } else if (is({"wtf"}))
    emit room_.toyWanted();
  else if (is({"ver"}))
    room_.PostText(QStringLiteral("Kivora Messenger: ") + TRoomSession::VersionText(), false);
  else if (is({"about"}))
    room_.PostText(QStringLiteral("Kivora Messenger ") + TRoomSession::VersionText(), false);
  else if (is({"time", "date", "timedate", "datetime", "now"}))
    room_.PostText(QStringLiteral("It is currently: ") + now, false);
  else if (is({"cpu"}))
    room_.PostText(QStringLiteral("CPU: <cpu>"), false);
  else if (is({"screensafe"}))
    emit room_.screenSafeWanted();
  else if (is({"vlag", "voicelag", "vlagtime"}))
    emit room_.voiceLagWanted();
  else if (const QString system = SystemTextOfCommand(word); !system.isEmpty())
    room_.PostText(room_.SystemTextOrFallback(system, argument), false);
  else if (is({"commands", "cmds", "help"}))
    room_.ShowSystemLine(CommandListHtml());
  else if (is({"vt"})) {
    bool ok = false;
    // A missing or non-numeric argument falls back to 2. So "/vt 4" sets 4, "/vt" sets 2, and "/vt
    // 9" leaves the threshold unchanged and shows the range message.
    int threshold = argument.trimmed().toInt(&ok);
    if (!ok)
      threshold = 2;
    if (threshold >= 1 && threshold <= 6) {
      threshold_ = threshold;
      emit room_.voiceThresholdChanged(threshold);
      room_.ShowSystemLine(QStringLiteral("Voice: Threshold changed to %1.").arg(threshold),
                           QStringLiteral("Sound2.png"));
    } else {
      room_.ShowSystemLine(QStringLiteral("Voice: Threshold has to be above 0 and below 7."),
                           QStringLiteral("Sound2.png"));
    }
  } else if (is({"uptime"}))
    room_.PostText(QStringLiteral("Operating System Uptime: ") +
                       DurationText(room_.MachineUptimeSeconds ? room_.MachineUptimeSeconds() : 0) +
                       u'.',
                   false);
  else if (is({"iplookup"})) {
    const QString host = argument.trimmed();
    // The lookup is asynchronous. With the room as context object, Qt calls the callback only
    // while the room still exists. The host is captured by value because the argument may be gone
    // by then.
    QHostInfo::lookupHost(host, &room_, [this, host](const QHostInfo &info) {
      room_.ShowSystemLine(QStringLiteral("IP Lookup for ") + HtmlEscaped(host) + u':');
      // When no addresses are found, only the heading line appears.
      for (const QHostAddress &address : info.addresses())
        room_.ShowSystemLine(HtmlEscaped(address.toString()));
    });
  } else
    room_.ShowSystemLine(
        QStringLiteral("That command does not exist. Use a double back slash to post "
                       "commands in raw form."));
}

QString TRoomCommands::CommandListHtml() {
  static const char *const entries[] = {
      "<u>commands</u> or <u>cmds</u> - Display this list!",
      "<u>os</u> - Posts OS information in the current room",
      "<u>ver</u> - Posts Kivora Messenger version information to the current room",
      "<u>join</u> - Joins a new room (specify via /join Room:1)",
      "<u>time</u> or <u>date</u> or <u>timedate</u> or <u>datetime</u> or <u>now</u> - Posts "
      "current time and date to the current room",
      "<u>t</u> or <u>think</u> - Posts a thought bubble in emote format (example: /t yo posts . "
      "o O ( yo ) to the current room)",
      "<u>amp</u> or <u>playing</u> or <u>winamp</u> or <u>track</u> - Posts current winamp "
      "track to the current room",
      "<u>uptime</u> - Posts computer uptime to the current room",
      "<u>cls</u> or <u>clear</u> or <u>wipe</u> - Clears the current screen/display/chat",
      "<u>cpu</u> - Posts CPU information to the current room",
      "<u>itunes</u> - Posts current iTunes track to the current room",
      "<u>screensafe</u> - This will move your main display window into a gauranteed visible "
      "area of your monitor",
      "<u>mem</u> or <u>memory</u> - This will post memory usage data to the room",
      "<u>display</u> or <u>res</u> - This will post your current screen resolution and refresh "
      "rate to the room",
      "<u>xmp</u> or <u>xmplay</u> - This will post the track currently playing in XMPlayer",
      "<u>bar</u> or <u>foo</u> or <u>foobar</u> - This will post the track currently playing "
      "in Foobar2000",
      "<u>sound</u> or <u>audio</u> - This will post your current sound device information",
      "<u>battery</u> or <u>batt</u> or <u>bat</u> - This will post your currently battery "
      "information (applicable only to notebook and network devices)",
      "<u>drives</u> - This will post a list of your drives.",
      "<u>drive</u> - Posts specific drive information pertaining to the drive letter supplied. "
      "(Example: /drive C)",
      "<u>pm</u> or <u>msg</u> - This will open a Private Message window to the specified user. "
      "(Example: /pm user)",
  };
  QString html;
  // Each entry is red up to its first "- " and green from there on, because the green tag is
  // inserted just before the dash: "<u>cpu</u> - Posts..." becomes a red "<u>cpu</u> " and a green
  // "- Posts...". An entry without "- " stays red.
  for (const char *entry : entries) {
    QString text = QLatin1String(entry);
    const qsizetype dash = text.indexOf(QLatin1String("- "));
    if (dash >= 0)
      text.insert(dash, QStringLiteral("<font color=#008000>"));
    html += QStringLiteral("<font color=#ff0000>") + text + QStringLiteral("<br>");
  }
  // The closing lines are appended after all the entries, with their own colour tags.
  return html +
         QStringLiteral(
             "<font color=#008000>Prefixing posts with <font color=#ff0000>/<font "
             "color=#008000> will make them a command!<br><font color=#008000>Prefixing posts "
             "with <font color=#ff0000>:<font color=#008000> will make them an emotion, "
             "alternatively use <font color=#ff0000><u>/me</u><br><font color=#008000>And "
             "that's all for now! :p");
}

QString TRoomCommands::SessionDescription() {
  return QStringLiteral("Kivora Messenger session: main chat node, protocol version 132");
}

std::int64_t TRoomCommands::ProcUptimeSeconds() {
  QFile file(QStringLiteral("/proc/uptime"));
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  // The first field is the uptime in seconds with a fraction, and it is truncated toward zero:
  // "12345.67 ..." gives 12345. An unparsable field gives 0, just as an unopened file does.
  return std::int64_t(file.readLine().split(' ').value(0).toDouble());
}
