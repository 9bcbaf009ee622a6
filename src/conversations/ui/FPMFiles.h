#pragma once
// The file-transfer part of a conversation window: btnSendFile (and dropped
// files), the request dialog for the partner's offers, and the progress panels
// pOutgoing and pIncoming with their gauges and cancel buttons. It follows the
// conversation's TFileTransfer and forwards what the user does.

#include "conversations/CConversation.h"
#include "conversations/ui/FFileTransferRequest.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QProgressBar;
class QToolButton;
class QWidget;
class TConversationManager;
class TFileTransfer;
class TTimer;
class TfrmPM;

class TPMFiles : public QObject {
  Q_OBJECT
public:
  static constexpr int kSendFileMs = 2000; // tiSendFile

  TPMFiles(TfrmPM &window, TConversationManager &manager, TConversation &conversation);
  ~TPMFiles() override;

  // Tests replace these so nothing blocks: the file to send (from a folder)
  // and the path to save to (proposed path); empty: cancelled.
  std::function<QString(const QString &folder)> ChooseFileToSend;
  std::function<QString(const QString &proposed)> ChooseSavePath;

  // The folder the open and save dialogs start in: the remembered one, else
  // the desktop folder when it exists, else the home folder.
  static QString StartFolder(const QString &remembered);

  void btnSendFileClick();
  // A file dropped on the window or chosen: offered, after the privacy rule
  // and the transfers under way allow it, when the user confirms.
  void OfferPath(const QString &path);
  void btnCancelOutgoingClick();
  void btnCancelIncomingClick();
  // The offer line's Cancel link.
  void CancelOfferLink();
  TfrmFileTransferRequest *RequestDialog() const { return dialog_; }

  QWidget *pOutgoing = nullptr;
  QProgressBar *pbOutgoing = nullptr;
  QToolButton *btnCancelOutgoing = nullptr;
  QWidget *pIncoming = nullptr;
  QProgressBar *pbIncoming = nullptr;
  QToolButton *btnCancelIncoming = nullptr;
  std::unique_ptr<TTimer> tiSendFile;

private:
  void Request(const QString &name, std::int64_t size);
  void Answered(bool accepted);
  bool Ask(const QString &question);
  void Message(const QString &text);
  // Shows why no file may go now (the privacy rule, a transfer under way);
  // true when refused.
  bool SendRefused();

  TfrmPM &window_;
  TConversationManager &manager_;
  QPointer<TConversation> conversation_;
  TFileTransfer &files_;
  QPointer<TfrmFileTransferRequest> dialog_;
};
