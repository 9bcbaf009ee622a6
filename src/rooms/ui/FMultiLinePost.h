#pragma once
// TfrmMultiLinePost: the multi-line editor of the tools menu. "Post" sends
// its lines one after another through the room's multi-line run; while it
// runs, the Close button reads "Cancel" and stops it. At the end "Post
// Complete." is shown and the editor closes.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TMultiLinePost;

class TfrmMultiLinePost : public QDialog {
public:
  TfrmMultiLinePost(TMultiLinePost &run, QWidget *parent = nullptr);

  // The closing message box; tests replace it so nothing blocks.
  std::function<void(const QString &text)> ShowDone;

  QPlainTextEdit *reLines = nullptr;
  QCheckBox *cbLineNumbers = nullptr;
  QLabel *lblProgress = nullptr;
  QPushButton *btnPost = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void reject() override;

private:
  void Running(bool running);
  TMultiLinePost &run_;
};
