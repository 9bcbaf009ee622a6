#pragma once
// TFileTransfer: the file transfer of one conversation, without its window.
// One transfer at a time, in one direction: the user's offer (sender) or the
// partner's (receiver). It answers the chat server's file events for this
// partner, runs the file client once the server says where to connect, and
// tells the window what to show: system lines, the progress panels with their
// gauge texts (updated once a second on the clock), the request dialog's
// closing and the alerts. Dialogs and questions stay in the window.

#include "files/CKivoraFileClient.h"
#include "platform/CClock.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// "0.00 KB" below 1048576 bytes, "0.00 MB" from there.
QString FileSizeText(std::int64_t bytes);
// A gauge's text: done, " / ", total, " ", moved since the last update, "/s - ",
// the percentage, "%".
QString TransferProgressText(std::int64_t done, std::int64_t total, std::int64_t moved);

class TFileTransfer : public QObject {
  Q_OBJECT
public:
  static constexpr int kUpdateMs = 1000; // tiSendUpdate, tiReceivedUpdate
  // Alert events (as the alert list numbers them).
  static constexpr int kAlertFail = 2;
  static constexpr int kAlertIncoming = 6;

  TFileTransfer(TClock &clock, QString partner, TMarroFileClient::TSocketFactory sockets);
  ~TFileTransfer() override;

  // ---- what the session provides
  std::function<void(const QString &partner, const QString &name, std::int64_t size)> OfferFile;
  std::function<void(const QString &partner)> AcceptFile;
  std::function<void(const QString &partner)> RejectFile;
  std::function<void(const QString &partner)> CancelFile;
  std::function<QString()> OwnName;
  std::function<QString()> Password;

  bool SendActive() const { return sendActive_; }
  bool ReceiveActive() const { return receiveActive_; }
  const QString &IncomingName() const { return inName_; }
  // Why a new offer cannot start now; empty when it can.
  QString SendRefusal() const;

  // ---- the user
  // Offers the file (the window has confirmed it). False when the file is gone.
  bool Offer(const QString &path);
  // The request dialog's answers; savePath is the user's choice.
  void Accept(const QString &savePath);
  void Reject();
  // btnCancelOutgoing, btnCancelIncoming and the offer line's Cancel link (the
  // window has asked the user).
  void CancelOutgoing();
  void CancelIncoming();
  // The window closes: a running transfer is cancelled.
  void WindowClosing();

  // ---- the chat server's events for this partner
  // False when the offer was refused at once (a size that is no number, a name
  // that cannot be saved); true when the request dialog should open.
  bool Offered(const QString &name, std::int64_t size);
  void Rejected();
  void Cancelled();
  void Failed(bool offline);
  void SendConnect(const QString &host, const QString &port);
  void ReceiveConnect(const QString &host, const QString &port);

  TMarroFileClient *Client() const { return client_.get(); }
  std::unique_ptr<TTimer> tiSendUpdate;
  std::unique_ptr<TTimer> tiReceivedUpdate;

signals:
  // A system line in the program's own markup, shown with the file-transfer icon.
  void line(const QString &html);
  void alert(int event);
  void panelShown(bool outgoing, bool shown);
  void progress(bool outgoing, std::int64_t done, std::int64_t total, const QString &text);
  // The open request dialog goes without answering.
  void closeRequestDialog();

private:
  // Tells the file server (the client's cancel) and the partner (through the
  // chat server), then ends the connection.
  void CancelOnBothEnds();
  struct TGauge {
    std::int64_t done = 0, total = 0, lastShown = 0;
    bool shown = false;
  };
  void Connect(TFileDirection direction, const QString &host, const QString &port);
  void CancelSteps();
  void Progress(bool outgoing, std::int64_t total, std::int64_t done);
  void UpdateGauge(bool outgoing);
  void HidePanel(bool outgoing);
  void Line(const QString &text) { emit line(text); }

  TClock &clock_;
  QString partner_;
  TMarroFileClient::TSocketFactory sockets_;
  std::unique_ptr<TMarroFileClient> client_;
  bool sendActive_ = false, receiveActive_ = false;
  bool sender_ = false;
  bool userCancelled_ = false;
  bool accepted_ = false; // the user accepted the partner's offer
  bool offerAsked_ = false;
  QString outPath_, outName_;
  std::int64_t outSize_ = 0;
  QString inPath_, inName_;
  std::int64_t inSize_ = -1;
  TGauge out_, in_;
};
