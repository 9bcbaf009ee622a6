#pragma once
// The "/wtf" toy: after a message box, a 60 by 60 panel with a random shape
// (rectangle, circle or square) in random colours appears every 800 ms at a
// random place in the room window; a click on any of them removes them all
// and shows a closing message box.

#include "platform/CClock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

class TChatToy : public QObject {
public:
  static constexpr int kEveryMs = 800;
  static constexpr int kSize = 60;

  TChatToy(QWidget *window, TClock &clock);
  ~TChatToy() override;

  void Start();
  bool Running() const { return tiShape->Enabled(); }
  int Shapes() const { return int(shapes_.size()); }
  // Removes every shape and says goodbye (a click on a shape).
  void Stop();

  // The message boxes; tests replace them so nothing blocks.
  std::function<void(const QString &text)> ShowMessage;
  std::unique_ptr<TTimer> tiShape;

private:
  void AddShape();
  QWidget *window_;
  std::vector<QPointer<QWidget>> shapes_;
};
