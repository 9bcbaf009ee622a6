/*
 * Shows the program's message boxes and a one-line text prompt. Every box sets its text format to
 * plain, so markup in a text is shown as written.
 */
#include "common/ui/UMessageBoxes.h"

#include <QInputDialog>
#include <QMessageBox>

void ShowErrorBox(QWidget *parent, const QString &title, const QString &text) {
  auto *box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  // The box is shown without exec and the caller keeps no pointer to it, so it deletes itself when
  // closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void ShowInformationBox(QWidget *parent, const QString &title, const QString &text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool AskYesNo(QWidget *parent, const QString &title, const QString &question) {
  QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> AskText(QWidget *parent, const QString &title, const QString &prompt) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, {}, &ok);
  // Cancel gives nothing, while OK on an empty line gives an empty string.
  return ok ? std::optional<QString>(text) : std::nullopt;
}
