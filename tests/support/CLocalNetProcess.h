#pragma once
// A kivora-localnet process for tests and benchmarks: started on 127.0.0.1
// with every server port 0 (so any number run side by side), it prints the
// address of each server, which this reads; it is ended with the object.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>

class TLocalNetProcess {
public:
  // The options that put every server on a free loopback port and keep the
  // demo account from posting.
  static QStringList AnyPortOptions();

  TLocalNetProcess() = default;
  ~TLocalNetProcess();
  TLocalNetProcess(const TLocalNetProcess &) = delete;
  TLocalNetProcess &operator=(const TLocalNetProcess &) = delete;

  // Starts the program over the data folder with options (AnyPortOptions(),
  // say) and waits until it has printed every address; false when it ends
  // first or takes longer than ms.
  bool Start(const QString &program, const QString &dataDir, const QStringList &options,
             int ms = 15000);
  // A printed server's "host:port" and its port ("web", "chat", "contact",
  // "file", "voice", "main-voice", "video"); empty and 0 when not printed.
  QString Address(const QString &server) const;
  quint16 Port(const QString &server) const;
  const std::map<QString, QString> &Printed() const { return printed_; }
  QProcess &Process() { return process_; }
  // What it wrote on standard error so far (its log).
  QByteArray Log() { return process_.readAllStandardError(); }

private:
  QProcess process_;
  std::map<QString, QString> printed_;
};
