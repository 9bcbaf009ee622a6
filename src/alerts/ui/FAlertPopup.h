#pragma once
// Desktop pop-ups: a small borderless window at the bottom right of the
// screen's available area that takes no focus, grows from its centre, stays
// 2500 ms and then goes. Several stack upwards. TPopupStack shows one for
// every pop-up TAlerts asks for, unless the desktop has a notification
// service, which then shows it.

#include "platform/CClock.h"
#include "platform/CDesktopNotifications.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class TAlerts;

class TfrmAlertPopup : public QWidget {
public:
  static constexpr int kWidth = 250;
  static constexpr int kHeight = 45;
  static constexpr int kLifeMs = 2500;

  TfrmAlertPopup(const QString &text, int icon, TClock &clock);
  ~TfrmAlertPopup() override;

  // Shows the window without taking focus, grown from the centre of the
  // given place.
  void ShowAt(const QRect &place);
  QString Text() const;
  // Where the window ends up once grown.
  const QRect &Place() const { return place_; }

  QLabel *imgIcon = nullptr;
  QLabel *lblHeader = nullptr;
  // The window's life is over (it deletes itself afterwards).
  std::function<void(TfrmAlertPopup *popup)> OnClosed;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::unique_ptr<TTimer> tiLife_;
  QRect place_;
};

class TPopupStack : public QObject {
public:
  static constexpr int kGap = 4;

  TPopupStack(TAlerts &alerts, TClock &clock, QObject *parent = nullptr);
  ~TPopupStack() override;

  void Show(const QString &text, int icon);
  // The pop-ups on screen by place, lowest first; nullptr where a place is
  // free again.
  const std::vector<TfrmAlertPopup *> &Shown() const { return shown_; }
  // Where the pop-up of the given slot (0 lowest) goes within the area.
  static QRect SlotRect(const QRect &available, int slot);

  // The desktop's notification service, when given, is used instead of the
  // program's own pop-ups whenever it is on the bus.
  TDesktopNotifications *desktop = nullptr;

private:
  TClock &clock_;
  std::vector<TfrmAlertPopup *> shown_; // by slot; nullptr for a free one
};

// Flashes the window's caption and taskbar entry once, unless Game Mode is on:
// the one way every window of the program asks for attention. Returns whether
// it asked the desktop for the flash.
bool FlashWindow(const TAlerts &alerts, QWidget *window);
