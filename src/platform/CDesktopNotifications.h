#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the
// session bus): where a desktop has one, notices appear where the desktop
// shows them and follow its Do Not Disturb.

#include <QString>
#include <QtGlobal>

#include <memory>

class TDesktopNotifications {
public:
  // The service is on the session bus now.
  bool Available() const;
  // Sends a notice without waiting for the answer. The body is plain text:
  // it is escaped, as services may read a little HTML in it. A newer notice
  // replaces the one before, as a pop-up stack would show the latest.
  void Notify(const QString &summary, const QString &body, int timeoutMs);

private:
  // Kept apart so that an answer arriving after this object is gone lands
  // nowhere harmful.
  std::shared_ptr<quint32> lastId_ = std::make_shared<quint32>(0);
};
