// kivora-archive: reads and writes the private-message archive of a program
// folder, as the program keeps it. Lists the partners and their days, prints a
// day's lines deciphered, and appends lines from standard input.
//
// Names and lines are outside text: every control character is printed as
// "\xNN", so nothing in an archive can move the terminal's cursor or change
// its colours.

#include "common/UFiles.h"
#include "common/UText.h"
#include "conversations/CMessageArchive.h"
#include "platform/CClock.h"
#include "settings/CSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Printed after every error that exits with code 2.
constexpr const char *kUsage =
    "usage: kivora-archive list|print|append --data-dir DIR [options]\n"
    "  list                          every partner and day: name, day number, file\n"
    "  print --partner NAME [--day N]  the lines of the newest day (or of day N)\n"
    "  append --partner NAME --sender NAME [--at yyyy-MM-ddTHH:mm:ss]\n"
    "                                each line of standard input as one message\n"
    "  --key K  the archive key (default: ArchiveKey of DIR/Settings.ini, or the built-in key)\n";

// Only the usage errors (code 2) print the usage text; other codes print just the message. The
// code is returned so that main can return Fail(...) directly.
int Fail(const QString &message, int code = 2) {
  std::fprintf(stderr, "kivora-archive: %s\n%s", qPrintable(message), code == 2 ? kUsage : "");
  return code;
}

// C0 controls, DEL and C1 controls become "\x" plus two upper-case hex digits: ESC gives "\x1B"
// and U+0085 gives "\x85". A tab inside a field becomes "\x09", so it cannot be mistaken for
// PrintLine's field separator.
QString Printable(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
      out += QStringLiteral("\\x") +
             QString::number(unsigned(u), 16).rightJustified(2, u'0').toUpper();
    else
      out += c;
  }
  return out;
}

// Prints the fields of a line separated by tabs.
void PrintLine(const QStringList &fields) {
  QStringList shown;
  for (const QString &field : fields)
    shown << Printable(field);
  // Encoded as UTF-8 and written with fwrite, so the bytes reach stdout as they are.
  const QByteArray bytes = shown.join(u'\t').toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kivora-archive"));
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list, print or append"));
  const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Program folder."),
                                   QStringLiteral("DIR"));
  const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Archive key."),
                               QStringLiteral("K"));
  const QCommandLineOption partner(QStringLiteral("partner"), QStringLiteral("Partner."),
                                   QStringLiteral("NAME"));
  const QCommandLineOption sender(QStringLiteral("sender"), QStringLiteral("Sender."),
                                  QStringLiteral("NAME"));
  const QCommandLineOption day(QStringLiteral("day"), QStringLiteral("Day number."),
                               QStringLiteral("N"));
  const QCommandLineOption at(QStringLiteral("at"), QStringLiteral("Local time of the lines."),
                              QStringLiteral("TIME"));
  parser.addOptions({dataDir, key, partner, sender, day, at});
  // parse, not process, is used: unknown options and missing values end in Fail with the usage
  // text, and there is no built-in --help.
  if (!parser.parse(QCoreApplication::arguments()))
    return Fail(parser.errorText());
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1)
    return Fail(QStringLiteral("one command is needed"));
  const QString command = positional.front();
  if (!parser.isSet(dataDir))
    return Fail(QStringLiteral("--data-dir is required"));
  const QString folder = parser.value(dataDir);

  // --key wins; without it the archive key comes from Settings.ini in the data folder.
  QByteArray keyString;
  if (parser.isSet(key)) {
    keyString = ToWire(parser.value(key));
  } else {
    TSettings settings;
    settings.Load(FindFileNoCase(folder, QStringLiteral("Settings.ini")));
    keyString = ToWire(settings.cipher.archiveKey);
  }
  // The archive is opened before the command is checked, so even an unknown command reads the
  // settings first.
  TMessageArchive archive(FindFileNoCase(folder, QStringLiteral("Archives")), keyString,
                          SystemClock());

  if (command == QLatin1String("list")) {
    // Partners are sorted case-insensitively. Each day is printed as partner, day number and bare
    // file name, tab-separated.
    std::vector<TPMAItem> items = archive.Refresh();
    std::sort(items.begin(), items.end(), [](const TPMAItem &a, const TPMAItem &b) {
      return a.partner.compare(b.partner, Qt::CaseInsensitive) < 0;
    });
    for (const TPMAItem &item : items)
      for (const TDateStrContainer &d : archive.Days(item))
        PrintLine({item.partner, QString::number(d.dayNumber), QFileInfo(d.path).fileName()});
    return 0;
  }

  // Checked after "list", so list needs no partner; an unknown command without --partner reports
  // this error, not the unknown command.
  if (!parser.isSet(partner))
    return Fail(QStringLiteral("--partner is required"));
  const QString partnerName = parser.value(partner);

  if (command == QLatin1String("print")) {
    archive.Refresh();
    const TPMAItem *item = archive.FindPartner(partnerName);
    const std::vector<TDateStrContainer> days =
        item ? archive.Days(*item) : std::vector<TDateStrContainer>();
    // An unknown partner and a partner without days both exit with 1 and without the usage text.
    if (days.empty())
      return Fail(QStringLiteral("no archive of ") + Printable(partnerName), 1);
    // Without --day, the first entry that Days returns is printed.
    const TDateStrContainer *chosen = &days.front();
    if (parser.isSet(day)) {
      bool ok = false;
      // A --day that is not a number leaves ok false, so the lambda rejects every day and "no day"
      // is reported.
      const int wanted = parser.value(day).toInt(&ok);
      const auto found = std::find_if(days.begin(), days.end(), [&](const TDateStrContainer &d) {
        return ok && d.dayNumber == wanted;
      });
      if (found == days.end())
        return Fail(QStringLiteral("no day ") + Printable(parser.value(day)) +
                        QStringLiteral(" of ") + Printable(partnerName),
                    1);
      chosen = &*found;
    }
    // Each archive line is printed as one field.
    for (const QString &line : archive.ReadLines(chosen->path))
      PrintLine({line});
    return 0;
  }

  if (command == QLatin1String("append")) {
    if (!parser.isSet(sender))
      return Fail(QStringLiteral("--sender is required"));
    // The current local time is used unless --at gives an ISO date-time; an invalid --at stops
    // before any line is read.
    QDateTime time = QDateTime::currentDateTime();
    if (parser.isSet(at)) {
      time = QDateTime::fromString(parser.value(at), Qt::ISODate);
      if (!time.isValid())
        return Fail(QStringLiteral("--at must be yyyy-MM-ddTHH:mm:ss"));
    }
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    int failed = 0;
    while (!in.atEnd()) {
      const QString line = in.readLine();
      // Empty input lines are skipped and not counted. A failed append is counted and the loop
      // goes on, so later lines are still written before the exit with 1.
      if (!line.isEmpty() && !archive.AppendEntry(partnerName, parser.value(sender), line, time))
        ++failed;
    }
    if (failed > 0)
      return Fail(
          QStringLiteral("%1 lines could not be written to ").arg(failed) + archive.Folder(), 1);
    return 0;
  }
  return Fail(QStringLiteral("unknown command ") + Printable(command));
}
