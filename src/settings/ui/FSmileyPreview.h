#pragma once
// TfrmSmileyPreview: "Emoticon Preview", the smiley picker. It shows every
// picture of the catalogue in an HTML view; clicking one hands its code and
// the caller's tag to the caller and closes the picker. A new picker is made
// for each opening (PickSmiley).

#include "platform/htmlview/CHtmlView.h"

#include <QDialog>

#include <functional>

class QPushButton;
class TSmileys;

class TfrmSmileyPreview : public QDialog {
public:
  TfrmSmileyPreview(const TSmileys &smileys, TRenderingEngine engine, QString programFolder,
                    QWidget *parent = nullptr);

  // Builds the page and loads it into the view.
  void LoadPage();
  // A link of the page was clicked: a picker link picks its smiley, anything
  // else is ignored.
  void LinkClicked(const QString &address);

  // The chosen code and the caller's tag.
  std::function<void(const QString &code, int tag)> OnPicked;
  int tag = 0;

  THtmlView *wbSmileys = nullptr;
  QPushButton *btnCancel = nullptr;

private:
  const TSmileys &smileys_;
  QString programFolder_;
};

// Opens a picker at the pointer, modal; one second later its page loads. The
// callback receives the chosen code and the tag.
void PickSmiley(int tag, std::function<void(const QString &code, int tag)> picked,
                const TSmileys &smileys, TRenderingEngine engine, const QString &programFolder,
                QWidget *parent = nullptr);
// Where the picker goes for a pointer: left edge at the pointer, top at the
// pointer's height less the window's height, or at the pointer when the
// window is taller than that height (a negative height counting as 0).
QPoint SmileyPickerPlace(const QPoint &pointer, int windowHeight);
