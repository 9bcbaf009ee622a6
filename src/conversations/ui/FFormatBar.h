#pragma once
// TFormatBar: the formatting bar of the conversation windows and the room
// window. Bold, italic, underline, the font face and size, and the colour
// menu (ten preset colours and "Other Colour"; the display effects add
// "Colour Effects" and "Username Effects"). Every bar edits the one shared
// format of the conversation manager and reports the change, so the program
// writes it to its saved settings at once.

#include <QColor>
#include <QWidget>

#include <functional>

class QComboBox;
class QMenu;
class QToolButton;
class TConversationManager;
class TFontFaceBox;
struct TOutgoingFormat;

class TFormatBar : public QWidget {
  Q_OBJECT
public:
  TFormatBar(TConversationManager &manager, QWidget *parent = nullptr);

  // The controls show the shared format as it stands, without reporting it.
  void LoadFormat();
  // "Colour Effects" and "Username Effects" at the end of the colour menu.
  void AddEffectItems(std::function<void()> colourEffects, std::function<void()> nameEffects);

  QToolButton *tbBold = nullptr;
  QToolButton *tbItalic = nullptr;
  QToolButton *tbUnderline = nullptr;
  TFontFaceBox *fcbFontFace = nullptr;
  QComboBox *cbFontSize = nullptr;
  QToolButton *btnColour = nullptr;
  QMenu *pmColour = nullptr;
  // "Other Colour": the colour dialog; tests replace it (invalid: cancelled).
  std::function<QColor(const QColor &current)> PickColour;

signals:
  // The bar changed the shared format.
  void formatChanged();

private:
  void ControlsChanged();
  void ChooseColour(const QColor &colour, int preset);

  TConversationManager &manager_;
  bool loading_ = false;
};
