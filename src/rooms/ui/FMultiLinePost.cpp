/*
 * Dialog front end for a TMultiLinePost run. Post splits the editor text on newlines and starts
 * the run with the line-number choice. While it runs, Running locks the editor, disables Post and
 * turns Close into Cancel, and progress text goes straight to the label. On finished the controls
 * are restored; an uncancelled run then shows a done message and closes the dialog, while a
 * cancelled one keeps the text for another try.
 */
#include "rooms/ui/FMultiLinePost.h"

#include "common/ui/UMessageBoxes.h"
#include "rooms/CMultiLinePost.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMultiLinePost::TfrmMultiLinePost(TMultiLinePost &run, QWidget *parent)
    : QDialog(parent), run_(run) {
  setObjectName(QStringLiteral("frmMultiLinePost"));
  setWindowTitle(QStringLiteral("Multi Line Post"));
  setAccessibleName(QStringLiteral("Multi Line Post"));
  auto *layout = new QVBoxLayout(this);
  reLines = new QPlainTextEdit(this);
  reLines->setObjectName(QStringLiteral("reLines"));
  reLines->setAccessibleName(QStringLiteral("Lines to post"));
  cbLineNumbers = new QCheckBox(QStringLiteral("Prefix with Line Numbers"), this);
  cbLineNumbers->setObjectName(QStringLiteral("cbLineNumbers"));
  cbLineNumbers->setAccessibleName(cbLineNumbers->text());
  lblProgress = new QLabel(this);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  lblProgress->setAccessibleName(QStringLiteral("Progress"));
  btnPost = new QPushButton(QStringLiteral("Post"), this);
  btnPost->setObjectName(QStringLiteral("btnPost"));
  btnPost->setAccessibleName(QStringLiteral("Post"));
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAccessibleName(QStringLiteral("Close"));
  layout->addWidget(reLines, 1);
  layout->addWidget(cbLineNumbers);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(lblProgress, 1);
  buttons->addWidget(btnPost);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  resize(420, 300);

  // Default done message. The ShowDone member can be replaced.
  ShowDone = [this](const QString &text) {
    ShowInformationBox(this, QStringLiteral("Kivora Messenger"), text);
  };
  connect(btnPost, &QPushButton::clicked, this, [this] {
    // Splitting on '\n' makes "a\nb" two lines, and a trailing newline adds an empty last line. If
    // Start returns false, the controls stay idle.
    if (run_.Start(reLines->toPlainText().split(u'\n'), cbLineNumbers->isChecked()))
      Running(true);
  });
  connect(btnClose, &QPushButton::clicked, this, &TfrmMultiLinePost::reject);
  connect(&run_, &TMultiLinePost::progress, lblProgress, &QLabel::setText);
  // A cancelled run leaves the dialog open with its text.
  connect(&run_, &TMultiLinePost::finished, this, [this](bool cancelled) {
    Running(false);
    if (cancelled)
      return;
    ShowDone(QStringLiteral("Post Complete."));
    accept();
  });
}

void TfrmMultiLinePost::Running(bool running) {
  btnPost->setEnabled(!running);
  reLines->setReadOnly(running);
  btnClose->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
  // The accessible name follows the caption, which switches between Cancel and Close.
  btnClose->setAccessibleName(btnClose->text());
  if (!running)
    lblProgress->clear();
}

void TfrmMultiLinePost::reject() {
  // While posting, Cancel (or Escape) stops the run and keeps the editor.
  if (run_.Running()) {
    run_.Cancel();
    return;
  }
  // When nothing is running, Close and Escape close the dialog as usual.
  QDialog::reject();
}
