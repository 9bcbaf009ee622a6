#pragma once
// kivora-localnet's files role: file offers between two signed-in accounts
// on the chat server, and the file server, which serves only an accepted
// offer. The demo account takes every file offered to it and discards it,
// and offers files whose bytes the file server itself sends.

#include "CFileServer.h"
#include "CLocalNetContext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TLocalNetFiles {
public:
  explicit TLocalNetFiles(TLocalNetContext &context);
  ~TLocalNetFiles();

  // Opens the file server when the options ask for one.
  bool Begin(QString *error);
  // Closes the file server; every offer ends.
  void Shut();
  quint16 ServerPort() const { return server_ ? server_->Port() : 0; }
  bool Inject(const QString &account, std::uint8_t type, QByteArrayView payload);

  // OfferFile, AcceptFile, RejectFile and CancelFile from a signed-in account.
  void Command(const QString &me, std::uint8_t opcode, const QStringList &f);
  // Offers a file whose bytes the file server itself sends; false when there
  // is no file server or the receiver is not signed in.
  bool OfferOwnFile(const QString &from, const QString &to, const QString &name,
                    const QByteArray &bytes);
  // The account left the chat server: its offers fail for the other side.
  void DropOffers(const QString &account);

private:
  struct TFileOffer {
    QString sender, receiver;
    std::int64_t size = 0;
    bool accepted = false;
  };

  TLocalNetContext &net_;
  std::unique_ptr<TLocalFileServer> server_;
  QHash<QString, TFileOffer> offers_;      // "sender\nreceiver" name keys
  QHash<QString, QByteArray> serverFiles_; // offers the file server sends itself, same keys
};
