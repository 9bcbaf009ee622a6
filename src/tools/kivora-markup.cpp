// kivora-markup: reads one post of chat markup (8-bit text) on standard input
// and prints the HTML body a room would show for it. Each switch of the
// renderer, the display background and the smiley catalogue can be changed by
// a flag; everything else is the room's default.

#include "common/UText.h"
#include "markup/CQenAdvRC.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

// member points at a bool of TRenderSwitches, so one table both declares the options and sets the
// switches.
struct TSwitchFlag {
  const char *name;
  const char *help;
  bool TRenderSwitches::*member;
};

// Each "no-" flag clears its switch; without the flag the switch is true.
const TSwitchFlag kSwitchFlags[] = {
    {"no-smileys", "Leave smiley codes as text.", &TRenderSwitches::smileys},
    {"no-colours", "Ignore colours.", &TRenderSwitches::colours},
    {"no-styles", "Ignore bold, italic, underline and <e>.", &TRenderSwitches::styles},
    {"no-faces", "Ignore font faces.", &TRenderSwitches::faces},
    {"no-sizes", "Ignore font sizes.", &TRenderSwitches::sizes},
    {"no-fades", "Show fade tags as text.", &TRenderSwitches::fades},
    {"no-alts", "Show alternating-colour tags as text.", &TRenderSwitches::alts},
    {"no-tattoos", "Ignore tattoo fonts and drop the text after them.", &TRenderSwitches::tattoos},
};

// An empty or non-numeric value gives def; because the options default to "7" and "17", def
// matters only for a value such as "--min abc".
int Size(const QCommandLineParser &parser, const QString &name, int def) {
  bool ok = false;
  const int value = parser.value(name).toInt(&ok);
  return ok ? value : def;
}

} // namespace

int main(int argc, char **argv) {
  // The font check asks the system's font database, which needs a GUI
  // application; no window is ever shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The variable must be set before this line because the platform plugin is chosen when the
  // application object is built; a value already present in the environment is left as it is.
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kivora-markup"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Renders one post of chat markup read on standard input to the HTML of "
                     "its display line."));
  parser.addHelpOption();
  for (const TSwitchFlag &flag : kSwitchFlags)
    parser.addOption({QString::fromLatin1(flag.name), QString::fromLatin1(flag.help)});
  parser.addOptions({
      {QStringLiteral("no-escape"), QStringLiteral("Copy text unchanged (already HTML).")},
      {QStringLiteral("no-adjust"), QStringLiteral("Use colours without readability adjustment.")},
      {QStringLiteral("no-links"), QStringLiteral("Do not detect links.")},
      {QStringLiteral("adult"), QStringLiteral("Show adult smileys.")},
      {QStringLiteral("min"), QStringLiteral("Smallest font size in points (7)."),
       QStringLiteral("points"), QStringLiteral("7")},
      {QStringLiteral("max"), QStringLiteral("Largest font size in points (17)."),
       QStringLiteral("points"), QStringLiteral("17")},
      {QStringLiteral("background"), QStringLiteral("Display background colour (#F4F4F4)."),
       QStringLiteral("colour"), QStringLiteral("#F4F4F4")},
      {QStringLiteral("highlight"), QStringLiteral("Highlight the line in this colour."),
       QStringLiteral("colour")},
      {QStringLiteral("user-link"), QStringLiteral("Wrap the line as a link to this user."),
       QStringLiteral("name")},
      {QStringLiteral("smileys"),
       QStringLiteral("Smiley catalogue file (Smilies.ini); its folder is the program folder."),
       QStringLiteral("file")},
  });
  // process handles --help itself and ends the program on unknown options.
  parser.process(app);

  TSmileys smileys;
  QString catalogue = parser.value(QStringLiteral("smileys"));
  // Without --smileys, the program folder is the generic data location plus "/kivora".
  if (catalogue.isEmpty()) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/kivora");
    smileys.SetProgramFolder(folder);
  } else {
    if (!QFileInfo::exists(catalogue)) {
      std::fprintf(stderr, "kivora-markup: no such catalogue: %s\n", qPrintable(catalogue));
      return 2;
    }
    // The catalogue lies in the program folder or in its "Smileys" folder.
    QFileInfo info(catalogue);
    QString folder = info.absolutePath();
    // "/x/Smileys/Smilies.ini" and "/x/Smilies.ini" both give "/x". Only the folder is passed on,
    // not the file's own name.
    if (info.dir().dirName().compare(QStringLiteral("Smileys"), Qt::CaseInsensitive) == 0)
      folder = QFileInfo(folder).absolutePath();
    smileys.SetProgramFolder(folder);
  }
  smileys.SetAdultFilter(!parser.isSet(QStringLiteral("adult")));
  smileys.LoadSmileys();

  TQenAdvRC rc;
  rc.Smileys = &smileys;
  rc.LinkDetection = !parser.isSet(QStringLiteral("no-links"));
  rc.Background = TQenAdvRC::ParseHtmlColour(parser.value(QStringLiteral("background")));

  TRenderCall call;
  for (const TSwitchFlag &flag : kSwitchFlags)
    call.switches.*flag.member = !parser.isSet(QString::fromLatin1(flag.name));
  call.escapeText = !parser.isSet(QStringLiteral("no-escape"));
  call.adjustColours = !parser.isSet(QStringLiteral("no-adjust"));
  call.minSize = Size(parser, QStringLiteral("min"), 7);
  call.maxSize = Size(parser, QStringLiteral("max"), 17);
  // The highlight colour is parsed only when --highlight is given; otherwise call.highlight is
  // left as set before.
  if (parser.isSet(QStringLiteral("highlight"))) {
    call.highlight = true;
    call.highlightColour = TQenAdvRC::ParseHtmlColour(parser.value(QStringLiteral("highlight")));
  }
  if (parser.isSet(QStringLiteral("user-link"))) {
    call.userLink = true;
    call.linkName = parser.value(QStringLiteral("user-link"));
  }
  call.returnHtml = true;

  QFile in;
  // Reads standard input through QFile; a failed open exits with 1 and prints nothing.
  if (!in.open(stdin, QIODevice::ReadOnly))
    return 1;
  QByteArray bytes = in.readAll();
  // One post: a final line end from the shell is not part of it.
  if (bytes.endsWith('\n'))
    bytes.chop(1);
  // At most one "\n" and then one "\r" are removed, so a "\r\n" ending goes entirely, while "\n\n"
  // loses only one line end and inner line ends stay.
  if (bytes.endsWith('\r'))
    bytes.chop(1);

  // The input bytes are decoded with FromWire; the HTML is written as UTF-8, followed by a line
  // end.
  const QByteArray html = rc.RenderMessage(FromWire(bytes), call).toUtf8();
  std::fwrite(html.constData(), 1, static_cast<std::size_t>(html.size()), stdout);
  std::fputc('\n', stdout);
  return 0;
}
