#pragma once
// TfoPopup: the small pick list of name completion. It lists the matching
// member names with the first selected; Enter or a double click picks a
// name, Escape closes it without a choice.

#include <QDialog>
#include <QStringList>

class QListWidget;

class TfoPopup : public QDialog {
public:
  explicit TfoPopup(const QStringList &names, QWidget *parent = nullptr);

  // The picked name; empty when the list was closed without a choice.
  QString Chosen() const { return chosen_; }
  // Places the list for the caret of an input box: its left edge at the
  // caret, its top at the caret's height plus the box's height minus the
  // list's height minus 7 pixels (all in the box's coordinates).
  void PlaceAt(QWidget *input, const QRect &caret);

  QListWidget *lbNames = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Pick();
  QString chosen_;
};
