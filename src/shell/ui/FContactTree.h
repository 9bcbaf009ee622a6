#pragma once
// The contact list panel of the messenger page: the search box, the contact
// tree `vstBuddies`, the status history tree `vstStatus`, the counter, the
// picture progress gauge, the contact and history menus, the view options and
// the hover card `TfrmHint`. It shows the controller's models and hands every
// user action to the controller.

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TClock;
class TContactsController;
class TTimer;
struct TBuddyItem;

// The hover card: picture, name, presence lines and three buttons.
class TfrmHint : public QFrame {
  Q_OBJECT
public:
  static constexpr int kCheckMs = 2500; // closes itself once the cursor has left

  TfrmHint(TContactsController &contacts, TClock &clock, QWidget *parent = nullptr);
  ~TfrmHint() override;
  // Fills the card for the contact (copies what it shows).
  void Fill(const TBuddyItem &item);
  const QString &Contact() const { return contact_; }
  // Shows the card left of the window at the given height.
  void ShowBeside(const QWidget &window, int globalY);

  QLabel *imgPicture;
  QLabel *lblName;
  QLabel *lblInfo;
  QPushButton *btnClose;
  QPushButton *btnViewProfile;
  QPushButton *btnSendPM;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  TContactsController &contacts_;
  TClock &clock_;
  std::unique_ptr<TTimer> tiCheck_;
  QString contact_;
};

class TContactListPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHintDelayMs = 1600;  // tiHint
  static constexpr int kSearchDelayMs = 500; // tiBuddySearch

  TContactListPanel(TContactsController &contacts, TClock &clock, QWidget *parent = nullptr);
  ~TContactListPanel() override;

  // The contact whose row is selected (empty: none).
  QString SelectedContact() const;
  void SelectContact(const QString &name);
  // Shows the contacts or the status history.
  void ShowHistory(bool history);
  // The check boxes of the view options, for the main window's menu.
  QAction *miCompact;
  QAction *miShowOffline;
  QAction *miDispPics;

  QLineEdit *edSearch;
  QToolButton *btnCancelSearch;
  QTreeView *vstBuddies;
  QTreeView *vstStatus;
  QLabel *lblOnline;
  QPushButton *btnStatusHistory;
  QPushButton *btnContacts;
  QProgressBar *paAvProg;
  QMenu *pmBuddy;
  QMenu *pmStatus;
  TfrmHint *frmHint;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Construction, in order.
  void BuildControls();
  void BuildMenus();
  void BuildViewOptions();
  void BuildHoverCardAndTimers(TClock &clock);
  void BindTrees();
  void BindSearch();
  void BindController();

  void BuddyEntered(const QModelIndex &index);
  void tiHintTimer();
  void BuddyMenu(const QPoint &pos);
  void StatusMenu(const QPoint &pos);
  QString StatusName(const QModelIndex &index) const;

  TContactsController &contacts_;
  std::unique_ptr<TTimer> tiHint_;
  std::unique_ptr<TTimer> tiBuddySearch_;
  QStackedWidget *pages_;
  QString hoverContact_;
  QString selectedBeforeReset_;
};
