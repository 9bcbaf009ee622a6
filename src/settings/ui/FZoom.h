#pragma once
// TfrmZoom: "Zoom Level", the zoom of one display. The slider runs from -10
// to 20; every change shows its percentage and hands the factor (level / 10)
// to the display's owner. Made once; ShowZoom opens it for a display.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;

class TfrmZoom : public QWidget {
public:
  explicit TfrmZoom(QWidget *parent = nullptr);

  // Opens the window with its bottom-left corner at the given point, the
  // slider at the current factor; the callback takes every new factor.
  void ShowZoom(double factor, std::function<void(double factor)> changed, const QPoint &at);

  QSlider *tbZoom = nullptr;
  QLabel *lblPercent = nullptr;
  QPushButton *btnReset = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void LevelChanged(int level);

  std::function<void(double factor)> changed_;
};

// The zoom window the program made at start; ShowZoom with no window made is
// a no-op.
void SetZoomWindow(TfrmZoom *window);
// Opens the zoom window at the pointer for a display's factor.
void ShowZoom(double factor, std::function<void(double factor)> changed);
