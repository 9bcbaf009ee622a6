#pragma once
// Custom text alerts: the settings that decide which room posts alert the
// user ("CustomAlerts.ini", section "Alerts") and the trigger words
// ("CustomAlertTriggers.txt", one lower-cased word per line), both in the
// program folder. The room window builds each post's word list with
// AlertWords and asks TAlerts::CheckTextAlert whether it fires.

#include <QColor>
#include <QString>
#include <QStringList>

struct TCustomAlertSettings {
  bool alert = true;     // "Detect Triggers and Alert"
  bool userName = true;  // "Alert on User Name"
  bool triggers = true;  // "Alert on Triggers Set"
  bool highlight = true; // "Colour Highlight On Alert:"
  QColor highlightColour = QColor(0xFF, 0xFF, 0x00);
  bool playSound = true; // "Play Alert Sound On Alert"
  bool operator==(const TCustomAlertSettings &) const = default;
};

class TCustomAlerts {
public:
  enum class TAddResult { Added, Exists, Empty };

  TCustomAlertSettings settings;

  const QStringList &Triggers() const { return triggers_; }
  // Adds the lower-cased, trimmed text unless it is empty or already listed.
  TAddResult AddTrigger(const QString &text);
  void RemoveTrigger(int index);

  // Posts are checked while detection is on and either the name or the
  // trigger alerts are on (a name alert fires without any trigger set).
  bool Active() const;
  // What fires for a post's word list: the user's own name (when name alerts
  // are on and the lower-cased name is a word), otherwise the first trigger in
  // list order that is a word (when trigger alerts are on); empty for none.
  QString FiringTrigger(const QStringList &words, const QString &ownName) const;

  // Reads both files of the folder where they exist; missing files and
  // malformed values keep the defaults.
  void Load(const QString &folder);
  // Writes both files; false when one could not be written.
  bool Save(const QString &folder) const;

private:
  QStringList triggers_;
};

// The lower-cased words of a post's plain text as the alert check sees them:
// split at blanks; every word of two or more characters other than the user's
// own name loses a last character that is not an ASCII letter, and then, when
// still two or more characters long, a first character that is not one.
QStringList AlertWords(const QString &plainText, const QString &ownName);
