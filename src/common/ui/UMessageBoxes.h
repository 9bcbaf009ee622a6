#pragma once
// The program's message boxes. Texts are shown as plain text: they may hold
// names and texts that other users wrote.

#include <QString>

#include <optional>

class QWidget;

// An error box with OK that does not hold up the program: connection events
// keep arriving behind it.
void ShowErrorBox(QWidget *parent, const QString &title, const QString &text);
// An information box with OK; returns when the user closed it.
void ShowInformationBox(QWidget *parent, const QString &title, const QString &text);
// A question with Yes and No; true for Yes.
bool AskYesNo(QWidget *parent, const QString &title, const QString &question);
// One line of text; nothing when the user cancels.
std::optional<QString> AskText(QWidget *parent, const QString &title, const QString &prompt);
