#pragma once
// TBriskEdit: the rich edit box of the message inputs and of the small preview
// strips. Appended texts are rich text (the RTF that TBriskRC writes); the box
// keeps at most MaxLines lines, can scroll to its end after each append, and
// while paused collects appended texts instead of showing them. What happens
// to the collected texts when the pause ends is the owner's choice.

#include <QStringList>
#include <QTextEdit>

class TBriskEdit : public QTextEdit {
  Q_OBJECT
public:
  explicit TBriskEdit(QWidget *parent = nullptr);

  // Appends one RTF text at the end; an empty text is ignored.
  void Append(const QString &rtf);

  bool MaxLinesEnabled() const { return maxLinesEnabled_; }
  void SetMaxLinesEnabled(bool on);
  int MaxLines() const { return maxLines_; }
  void SetMaxLines(int lines);
  // Lines of text: paragraphs, not counting the empty one after the last break.
  int LineCount() const;

  bool AutoScroll = false;
  // 1: scroll the box to its bottom; 2: put the caret at the end and show it.
  int AutoScrollMethod = 1;
  void ScrollToEnd();

  bool Paused() const { return paused_; }
  void SetPaused(bool on) { paused_ = on; }
  const QStringList &PausedQueue() const { return queue_; }
  QStringList TakePausedQueue() { return std::exchange(queue_, {}); }

private:
  void ApplyLineLimit();

  QStringList queue_;
  int maxLines_ = 400;
  bool maxLinesEnabled_ = true;
  bool paused_ = false;
};
