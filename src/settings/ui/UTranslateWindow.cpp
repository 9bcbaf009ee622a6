#include "settings/ui/UTranslateWindow.h"

#include "settings/ULanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

namespace {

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
    if (label->openExternalLinks() ||
        label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive))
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
  // A name given for screen readers that differs from the caption ("Bold"
  // for "B") has a key of its own.
  if (auto *widget = qobject_cast<QWidget *>(object); widget && !widget->accessibleName().isEmpty())
    widget->setAccessibleName(
        LangText(prefix + QLatin1String("acc_name_") + name, widget->accessibleName()));
  const char *kind = KindPrefix(object);
  if (!kind)
    return;
  const QString key = prefix + QLatin1String(kind) + name;
  if (auto *button = qobject_cast<QAbstractButton *>(object)) {
    const QString before = button->text();
    button->setText(LangText(key, before));
    // A control named by its caption is named by the new one.
    if (!button->accessibleName().isEmpty() &&
        button->accessibleName() == QString(before).remove(u'&'))
      button->setAccessibleName(QString(button->text()).remove(u'&'));
  } else if (auto *box = qobject_cast<QGroupBox *>(object))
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
