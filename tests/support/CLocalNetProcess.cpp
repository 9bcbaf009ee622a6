/*
 * Runs the server program as a child process and reads its standard output, one line per server in
 * the form "name host:port", into printed_. Start returns once the video line has been read, and
 * Address and Port look up that map. The destructor stops a running process, first with terminate
 * and then by force.
 */
#include "support/CLocalNetProcess.h"

#include <QDeadlineTimer>

QStringList TLocalNetProcess::AnyPortOptions() {
  return {QStringLiteral("--listen"),          QStringLiteral("127.0.0.1"),
          QStringLiteral("--web-port"),        QStringLiteral("0"),
          QStringLiteral("--chat-port"),       QStringLiteral("0"),
          QStringLiteral("--contact-port"),    QStringLiteral("0"),
          QStringLiteral("--file-port"),       QStringLiteral("0"),
          QStringLiteral("--voice-port"),      QStringLiteral("0"),
          QStringLiteral("--main-voice-port"), QStringLiteral("0"),
          QStringLiteral("--video-port"),      QStringLiteral("0"),
          QStringLiteral("--demo-interval"),   QStringLiteral("0")};
}

TLocalNetProcess::~TLocalNetProcess() {
  if (process_.state() == QProcess::NotRunning)
    return;
  process_.terminate();
  if (!process_.waitForFinished(5000))
    process_.kill();
  process_.waitForFinished(1000);
}

bool TLocalNetProcess::Start(const QString &program, const QString &dataDir,
                             const QStringList &options, int ms) {
  // Standard error stays apart, so the address lines on standard output are not mixed with the log
  // that Log reads.
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(program, QStringList{QStringLiteral("--data-dir"), dataDir} + options);
  const QDeadlineTimer deadline(ms);
  QByteArray out;
  // The video server's line is the last it prints.
  while (printed_.count(QStringLiteral("video")) == 0) {
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
      return false;
    // Waiting at most 20 ms per round keeps the deadline and the process's exit checked often; a
    // partial last line stays in out until its newline comes.
    process_.waitForReadyRead(20);
    out += process_.readAllStandardOutput();
    const qsizetype end = out.lastIndexOf('\n');
    if (end < 0)
      continue;
    for (const QByteArray &line : out.left(end).split('\n')) {
      const qsizetype space = line.indexOf(' ');
      // Lines with no space, or starting with one, are skipped; the first space splits the name
      // from the address.
      if (space > 0)
        printed_[QString::fromLatin1(line.left(space))] =
            QString::fromLatin1(line.mid(space + 1).trimmed());
    }
    out.remove(0, end + 1);
  }
  return true;
}

QString TLocalNetProcess::Address(const QString &server) const {
  const auto it = printed_.find(server);
  return it == printed_.end() ? QString() : it->second;
}

quint16 TLocalNetProcess::Port(const QString &server) const {
  return Address(server).section(u':', -1).toUShort();
}
