#pragma once
// TfrmFileTransferRequest: "Incoming File Transfer Request received:" with the
// sender (edFrom) and the file (edFile). Closing it in any way answers once:
// Accept accepts, anything else rejects; Dismiss closes it without an answer.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

class TfrmFileTransferRequest : public QDialog {
  Q_OBJECT
public:
  TfrmFileTransferRequest(const QString &from, const QString &file, QWidget *parent = nullptr);

  // Called once, with true for Accept.
  std::function<void(bool accepted)> OnAnswer;
  // Closes without answering (the offer was cancelled or replaced).
  void Dismiss();

  QLineEdit *edFrom = nullptr;
  QLineEdit *edFile = nullptr;
  QPushButton *btnAccept = nullptr;
  QPushButton *btnReject = nullptr;

protected:
  void done(int result) override;

private:
  bool answered_ = false;
};
