#pragma once
// The program's icon in the notification area, with its menu and balloon
// tips. Where the desktop has no notification area (headless sessions, some
// desktops) there is no icon; balloons then go to the desktop's notification
// service (org.freedesktop.Notifications) so that they are still seen.

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;

// The icon of a balloon.
enum class TBalloonKind { None = 0, Information = 1, Warning = 2, Error = 3 };

class TTrayIcon : public QObject {
public:
  // Balloon limits of the notification area.
  static constexpr int kMaxTitle = 63;
  static constexpr int kMaxText = 255;

  TTrayIcon(const QIcon &icon, const QString &tip, QMenu *menu, QObject *parent = nullptr);
  ~TTrayIcon() override;

  void Show();
  // Removes the icon (at exit).
  void Remove();
  bool IsShown() const { return shown_; }
  bool HasTrayArea() const;
  // Shows a balloon (title and text cut to the limits) in place of any
  // balloon still shown.
  void ShowBalloon(const QString &title, const QString &text,
                   TBalloonKind kind = TBalloonKind::Information);

  // A double click on the icon.
  std::function<void()> OnDoubleClick;
  // Whether the desktop has a notification area (tests set what they need).
  std::function<bool()> TrayAreaAvailable;
  // Every balloon, after it was shown (tests watch balloons here).
  std::function<void(const QString &title, const QString &text)> OnBalloon;

private:
  QSystemTrayIcon *icon_ = nullptr;
  bool shown_ = false;
  uint lastNotification_ = 0; // of the desktop's notification service
};

// The icon the program draws for itself.
QIcon ProgramIcon();
