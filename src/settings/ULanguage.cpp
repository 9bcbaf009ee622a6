#include "settings/ULanguage.h"

#include "common/UText.h"
#include "settings/UProgramFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace {

const QLatin1String kSeparator(":=");

// "btn1" to "btn9" are placeholders whose captions code sets; never translated.
bool IsUntranslated(const QString &name) {
  return name.size() == 4 && name.startsWith(QLatin1String("btn")) && name[3] >= u'1' &&
         name[3] <= u'9';
}

// The kind prefix of a control, or nothing for kinds that keep their texts.
const char *KindPrefix(const QObject *object) {
  if (qobject_cast<const QCheckBox *>(object) || qobject_cast<const QRadioButton *>(object))
    return "chk_box_";
  if (qobject_cast<const QToolButton *>(object))
    return "btn_speed_";
  if (qobject_cast<const QPushButton *>(object))
    return "btn_";
  if (qobject_cast<const QGroupBox *>(object))
    return "grpbox_lbl_";
  if (const auto *label = qobject_cast<const QLabel *>(object)) {
    if (label->property("buttonLabel").toBool())
      return "btn_lbl_";
    if (label->openExternalLinks() || label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive))
      return "link_lbl_";
    return "std_lbl_";
  }
  if (qobject_cast<const QMenu *>(object) || qobject_cast<const QAction *>(object))
    return "menu_item_";
  return nullptr;
}

void TranslateControl(QObject *object, const QString &prefix) {
  const QString name = object->objectName();
  if (name.isEmpty() || IsUntranslated(name))
    return;
  const char *kind = KindPrefix(object);
  if (!kind)
    return;
  const QString key = prefix + QLatin1String(kind) + name;
  if (auto *button = qobject_cast<QAbstractButton *>(object))
    button->setText(LangText(key, button->text()));
  else if (auto *box = qobject_cast<QGroupBox *>(object))
    box->setTitle(LangText(key, box->title()));
  else if (auto *label = qobject_cast<QLabel *>(object))
    label->setText(LangText(key, label->text()));
  else if (auto *menu = qobject_cast<QMenu *>(object))
    menu->setTitle(LangText(key, menu->title()));
  else if (auto *action = qobject_cast<QAction *>(object); action && !action->isSeparator())
    action->setText(LangText(key, action->text()));
}

// Every object below parent, each parent before its children, in creation order.
void TranslateChildren(QObject *parent, const QString &prefix) {
  for (QObject *child : parent->children()) {
    TranslateControl(child, prefix);
    TranslateChildren(child, prefix);
  }
}

} // namespace

void TLanguage::Clear() {
  items_.clear();
  firstByKey_.clear();
}

void TLanguage::LoadFromFile(const QString &fileName) {
  Clear();
  QFile file(fileName);
  if (file.open(QIODevice::ReadOnly))
    LoadFromText(FromWire(file.readAll()));
}

void TLanguage::LoadFromText(QStringView text) {
  Clear();
  for (QStringView line : text.split(u'\n')) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    const qsizetype at = line.indexOf(kSeparator);
    if (at < 0)
      continue;
    TLanguageItem item{line.left(at).toString(), line.mid(at + kSeparator.size()).toString()};
    // The first of several items with the same key wins.
    const QString lowered = item.key.toLower();
    if (!firstByKey_.contains(lowered))
      firstByKey_.insert(lowered, qsizetype(items_.size()));
    items_.push_back(std::move(item));
  }
}

QString TLanguage::Lookup(QStringView key, const QString &def) const {
  const auto it = firstByKey_.constFind(key.toString().toLower());
  return it == firstByKey_.constEnd() ? def : items_[*it].value;
}

TLanguage &CurrentLanguage() {
  static TLanguage language;
  return language;
}

QString LangText(QStringView key, const QString &englishDefault) {
  return CurrentLanguage().Lookup(key, englishDefault);
}

QString LangText(QStringView key) {
  const auto &texts = BuiltInTexts();
  const auto it = std::find_if(texts.begin(), texts.end(), [&](const TLanguageItem &item) {
    return item.key.compare(key, Qt::CaseInsensitive) == 0;
  });
  return LangText(key, it == texts.end() ? key.toString() : it->value);
}

QString LanguageFolder(const QString &programFolder) {
  return FindFileNoCase(programFolder, QStringLiteral("Languages"));
}

QStringList LanguageNames(const QString &languageFolder) {
  QStringList names;
  const QStringList files = QDir(languageFolder).entryList(QDir::Files);
  for (const QString &file : files)
    if (file.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) && file.size() > 4)
      names << file.left(file.size() - 4);
  std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

QString ChooseLanguage(const QStringList &names, const QString &stored) {
  for (const QString &wanted : {stored, QStringLiteral("English")})
    for (const QString &name : names)
      if (name.compare(wanted, Qt::CaseInsensitive) == 0)
        return name;
  return {};
}

void LoadLanguage(const QString &languageFolder, const QString &name) {
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) {
    CurrentLanguage().Clear();
    return;
  }
  CurrentLanguage().LoadFromFile(FindFileNoCase(languageFolder, name + QLatin1String(".txt")));
}

void TranslateWindow(QWidget *window) {
  if (!window || window->objectName().isEmpty())
    return;
  const QString prefix = QLatin1String("d_") + window->objectName() + u'_';
  window->setWindowTitle(LangText(prefix + QLatin1String("wnd_title"), window->windowTitle()));
  TranslateChildren(window, prefix);
}

void TranslateAllWindows() {
  for (QWidget *window : QApplication::topLevelWidgets())
    TranslateWindow(window);
}

TRoomWidths RoomWidthsForLanguage(const QString &language) {
  if (language.compare(QLatin1String("Spanish"), Qt::CaseInsensitive) == 0)
    return {51, 51, 95, 251, 198};
  return {41, 41, 85, 161, 138};
}
