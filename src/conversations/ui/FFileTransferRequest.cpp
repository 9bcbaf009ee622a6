/*
 * Shows an incoming file offer with sender and file name read-only, and turns the dialog's closing
 * into exactly one answer. Every close path, Accept, Reject, Escape or the window's close button,
 * ends in done, which calls OnAnswer once; Dismiss marks the dialog answered first so that closing
 * it stays silent.
 */
#include "conversations/ui/FFileTransferRequest.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmFileTransferRequest::TfrmFileTransferRequest(const QString &from, const QString &file,
                                                 QWidget *parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frmFileTransferRequest"));
  setWindowTitle(QStringLiteral("File Transfer Request"));
  // The dialog deletes itself once closed, so whoever holds the pointer must not use it
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  auto *heading = new QLabel(QStringLiteral("Incoming File Transfer Request received:"), this);
  layout->addWidget(heading);
  auto *grid = new QGridLayout;
  edFrom = new QLineEdit(from, this);
  edFrom->setObjectName(QStringLiteral("edFrom"));
  edFrom->setReadOnly(true);
  edFrom->setAccessibleName(QStringLiteral("From"));
  edFile = new QLineEdit(file, this);
  edFile->setObjectName(QStringLiteral("edFile"));
  edFile->setReadOnly(true);
  edFile->setAccessibleName(QStringLiteral("File"));
  grid->addWidget(new QLabel(QStringLiteral("From:"), this), 0, 0);
  grid->addWidget(edFrom, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("File:"), this), 1, 0);
  grid->addWidget(edFile, 1, 1);
  layout->addLayout(grid);
  auto *buttons = new QHBoxLayout;
  btnReject = new QPushButton(QStringLiteral("Reject"), this);
  btnReject->setObjectName(QStringLiteral("btnReject"));
  btnAccept = new QPushButton(QStringLiteral("Accept"), this);
  btnAccept->setObjectName(QStringLiteral("btnAccept"));
  buttons->addStretch(1);
  buttons->addWidget(btnReject);
  buttons->addWidget(btnAccept);
  layout->addLayout(buttons);
  connect(btnAccept, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnReject, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFileTransferRequest::Dismiss() {
  answered_ = true;
  // The base done is called directly, skipping the override; answered_ also stops any later done
  // from answering.
  QDialog::done(Rejected);
}

void TfrmFileTransferRequest::done(int result) {
  if (!answered_) {
    answered_ = true;
    // Only Accepted counts as acceptance; any other result, such as a plain close, is a rejection.
    if (OnAnswer)
      OnAnswer(result == Accepted);
  }
  QDialog::done(result);
}
