#pragma once
// TfoSpecialEffects: "Special Effects", the colour effect of the user's own
// text. The colour list (at most 20), the colour mixer (a palette, a
// saturation and a brightness picture, the colour's text, RGB and HSL), the
// effect kind with its preview strip, the named presets of "Config" and the
// import of another messenger's fade file. The caller fills the list and the
// kind, runs the window and on "OK" takes them back; a new window is made for
// every opening.

#include "settings/UColourEffects.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TBriskEdit;
class TSmileys;
struct TFormattingSettings;

// One picture of the mixer: pressing or dragging takes the colour of the
// pixel under the pointer (black within 2 pixels of the left or top edge or
// outside) and moves the marker there.
class TColourPicture : public QWidget {
public:
  explicit TColourPicture(QWidget *parent = nullptr);
  void SetPicture(const QImage &picture);
  const QImage &Picture() const { return picture_; }
  void SetMarker(const QPoint &at);
  QPoint Marker() const { return marker_; }
  // The colour at a point of the picture, as a pick takes it.
  QColor ColourAt(const QPoint &at) const;
  // A pick at a point: marker and colour.
  void PickAt(const QPoint &at);
  std::function<void(const QColor &colour)> OnPick;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  QImage picture_;
  QPoint marker_;
};

class TfoSpecialEffects : public QDialog {
public:
  TfoSpecialEffects(QString programFolder, const TSmileys &smileys, QWidget *parent = nullptr);
  ~TfoSpecialEffects() override;

  // What the caller hands in and takes back.
  void SetColours(const QString &commaText);
  QString ColoursText() const;
  void SetKind(bool blend, bool chunky);
  bool IsBlend() const;
  bool IsChunky() const;
  TEffectKind Kind() const;

  // What the window asks the user; tests replace these.
  std::function<std::optional<QString>(const QString &title, const QString &prompt,
                                       const QString &initial)>
      AskText;
  std::function<void(const QString &text)> ShowMessage;
  std::function<QColor(const QColor &current)> ChooseColour;
  // A random number from 0 to 254.
  std::function<int()> RandomChannel;
  // The drive folder the fade file is looked for under.
  QString ImportDrive;

  QColor CurrentColour() const { return current_; }
  void SetCurrentColour(const QColor &colour);
  void btnAddRandomClick();
  void ImportFadeFile();
  void btnHexClick();
  // The preview strip's markup as last drawn.
  const QString &PreviewText() const { return previewText_; }

  QListWidget *lbColours = nullptr;
  QLabel *lblColours = nullptr;
  QPushButton *btnAddColour = nullptr;
  QPushButton *btnRemoveColour = nullptr;
  QPushButton *btnClearColours = nullptr;
  QPushButton *btnAddRandom = nullptr;
  TColourPicture *imgPalette = nullptr;
  TColourPicture *imgSaturation = nullptr;
  TColourPicture *imgBrightness = nullptr;
  QPushButton *shpCurrent = nullptr;
  QPushButton *btnHex = nullptr;
  // "R: ", "G: ", "B: " (0 to 255), "H: ", "S: " and "L: " (0 to 100).
  QLabel *lblR = nullptr;
  QLabel *lblG = nullptr;
  QLabel *lblB = nullptr;
  QLabel *lblH = nullptr;
  QLabel *lblS = nullptr;
  QLabel *lblL = nullptr;
  QRadioButton *rbBlend = nullptr;
  QRadioButton *rbAlternate = nullptr;
  QRadioButton *rbChunky = nullptr;
  TBriskEdit *reBlend = nullptr;
  QComboBox *cbPresetName = nullptr;
  QPushButton *btnSavePreset = nullptr;
  QPushButton *btnDeletePreset = nullptr;
  QPushButton *btnImport = nullptr;
  QPushButton *btnOK = nullptr;
  QPushButton *btnCancel = nullptr;

protected:
  void done(int result) override;

private:
  void AddColours(const QStringList &colours);
  void ColoursChanged();
  void RemoveColour();
  void DrawSaturation();
  void DrawBrightness();
  void FillPresets(const QString &select);
  void SavePreset();
  void DeletePreset();

  QString programFolder_;
  const TSmileys &smileys_;
  TColourPresets presets_;
  QColor current_ = QColor(0, 0, 0);
  QString previewText_;
};

// Opens a colour effects window on the user's own effect (the settings'
// colour list, blend and chunky flags) and on "OK" stores them back and
// turns the effect on ("SpecEff"). Returns whether the user accepted.
bool EditColourEffects(TFormattingSettings &settings, const QString &programFolder,
                       const TSmileys &smileys, QWidget *parent);
