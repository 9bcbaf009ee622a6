#pragma once
// TfrmPMArchive: the "Private Message Archive" window. It lists the partners of
// the archive (lvUsers) and the days of the chosen partner (lvDates), shows a
// chosen day in a chat display, line by line on a timer while lblImport counts
// them, saves the shown day as plain text, and deletes one day or every day of
// a partner.
//
// Created once at start and afterwards only shown and hidden. Links in the
// view open outside the program only for web addresses; the program's own
// links (user names) do nothing here.

#include "conversations/CMessageArchive.h"
#include "settings/CPreferences.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class TChatDisplay;
class TClock;
class THtmlView;
class TQenAdvRC;
class TTimer;

class TfrmPMArchive : public QWidget {
public:
  // Lines rendered per tick of tiLoad, and its interval.
  static constexpr int kLinesPerTick = 20;
  static constexpr int kLoadIntervalMs = 10;

  // The display page is looked up in the program folder. Without preferences
  // the defaults apply.
  TfrmPMArchive(TMessageArchive &archive, TClock &clock, QString programFolder,
                const TPreferences *preferences = nullptr, QWidget *parent = nullptr);
  ~TfrmPMArchive() override;

  // What the window asks the user. Tests replace these so nothing blocks.
  struct TDialogs {
    std::function<bool(const QString &question)> confirm;              // Yes/No box
    std::function<std::optional<QString>()> saveFileName;              // save dialog
    std::function<std::optional<QString>(const QString &prompt)> find; // text to find
    std::function<void(const QString &text)> error;                    // OK box
  };
  TDialogs Dialogs;
  // Opens a web address outside the program (the desktop's browser).
  std::function<void(const QUrl &url)> OpenUrl;
  // True once the program is closing: a load under way stops.
  std::function<bool()> IsClosing;

  // Reads the catalogue again and shows the window.
  void Open();

  // What the user does.
  void RefreshClick();         // spSkinButton2
  void lvUsersClick(int row);  // lists the partner's days
  void lvDatesClick(int row);  // shows a day (ignored while loading)
  void SaveAsPlainTextClick(); // spSkinButton3
  void DeleteClick();          // spSkinButton4
  void miDeleteAllClick();     // "Delete All Archives"
  void miFindClick();
  void LinkClicked(const QString &address); // a link in the view

  bool Loading() const { return loading_; }
  // The partner whose days are listed, and the day shown (empty: none).
  const QString &ListedPartner() const { return listedPartner_; }
  const QString &ShownFile() const { return shownFile_; }
  // Every line of the shown day has been handed to the display.
  int RenderedLines() const { return next_; }

  QTreeWidget *lvUsers = nullptr;
  QTreeWidget *lvDates = nullptr;
  QLabel *lblImport = nullptr;
  THtmlView *view = nullptr;
  TChatDisplay *display = nullptr;
  QPushButton *spSkinButton2 = nullptr; // Refresh
  QPushButton *spSkinButton3 = nullptr; // Save as Plain Text
  QPushButton *spSkinButton4 = nullptr; // Delete
  QPushButton *btnClose = nullptr;
  QMenu *pmUsers = nullptr;
  QAction *miDeleteAll = nullptr;
  QMenu *pmView = nullptr;
  QAction *miCopy = nullptr;
  QAction *miSelectAll = nullptr;
  QAction *miFind = nullptr;
  std::unique_ptr<TTimer> tiLoad;

private:
  void BuildControls();
  void FillUsers();
  void FillDates();
  void tiLoadTimer();
  void FinishLoad();
  void ClearView();
  void SetListsEnabled(bool enabled);
  int CurrentUserRow() const;
  const TPreferences &Prefs() const { return preferences_ ? *preferences_ : defaultPreferences_; }

  TMessageArchive &archive_;
  const TPreferences *preferences_;
  TPreferences defaultPreferences_;
  std::unique_ptr<TQenAdvRC> renderer_;
  std::vector<TPMAItem> partners_;
  std::vector<TDateStrContainer> days_;
  QString listedPartner_;
  QString shownFile_;
  QStringList lines_; // the day being shown
  int next_ = 0;      // the next line to render
  bool loading_ = false;
};
