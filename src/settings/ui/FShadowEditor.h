#pragma once
// TfrmShadowEditor: "Shadow", the colour and kind of a shadow. It edits one
// of two targets: "chat", the text shadow of the user's room and
// conversation posts, or "user", the shadow behind the user's name. The
// window is made once; each opening names its target and shows that
// target's values, and closing stores the choice back in it.

#include <QColor>
#include <QWidget>

#include <functional>

class QPushButton;
class QRadioButton;

class TfrmShadowEditor : public QWidget {
public:
  explicit TfrmShadowEditor(QWidget *parent = nullptr);

  // Shows the window for a target with its current kind and colour. Opened
  // from a modal window, it is modal itself so that it can be used.
  void Open(const QString &target, const QString &kind, const QColor &colour, bool modal = false);
  const QString &Target() const { return target_; }
  QString ChosenKind() const;
  QColor ChosenColour() const { return colour_; }

  // The window closed: the target takes the kind ("Standard",
  // "Letterpress" or "Heavy") and the colour.
  std::function<void(const QString &target, const QString &kind, const QColor &colour)> OnClosed;
  // Asks for a colour starting from the one given; invalid when cancelled.
  std::function<QColor(const QColor &current)> ChooseColour;

  QPushButton *shpColour = nullptr;
  QRadioButton *rbStandard = nullptr;
  QRadioButton *rbLetterpress = nullptr;
  QRadioButton *rbHeavy = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void hideEvent(QHideEvent *event) override;

private:
  void ShowColour(const QColor &colour);

  QString target_;
  QColor colour_ = QColor(0, 0, 0);
};
