#pragma once
// The small windows of the room's extras: the custom button editor
// (TfrmButtons), the greeting editor (TfrmAutoGreet), inviting a contact
// (TfrmInvite) and an invitation received (TfrmInvited), the avatar
// catalogue (TfrmAvatars), the video viewer (TfrmYouTube) and the members'
// display pictures (TfrmMultiDisplayPic). Each only shows and reports; the
// room's extras decide.

#include "rooms/CButtonBar.h"

#include <QDialog>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TChatDisplay;
class THtmlView;
class TTimer;

class TfrmButtons : public QDialog {
  Q_OBJECT
public:
  explicit TfrmButtons(QWidget *parent = nullptr);
  void SetButton(const TMarroButton &button);
  TMarroButton Button() const;
  QLineEdit *edName = nullptr;
  QLineEdit *edCommand = nullptr;
  QCheckBox *cbAutoSend = nullptr;
};

class TfrmAutoGreet : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAutoGreet(QWidget *parent = nullptr);
  QPlainTextEdit *edMessage = nullptr;
};

class TfrmInvite : public QDialog {
  Q_OBJECT
public:
  explicit TfrmInvite(QWidget *parent = nullptr);
  void SetContacts(const QStringList &names);
  QString User() const;
  QListWidget *lstContacts = nullptr;
  QLineEdit *edUser = nullptr;
  QPushButton *btnInvite = nullptr;
};

class TfrmInvited : public QDialog {
  Q_OBJECT
public:
  explicit TfrmInvited(QWidget *parent = nullptr);
  void SetInvitation(const QString &inviter, const QString &room);
  QLineEdit *edInviter = nullptr;
  QLineEdit *edRoom = nullptr;
  QPushButton *btnJoin = nullptr;
};

class TfrmAvatars : public QWidget {
  Q_OBJECT
public:
  explicit TfrmAvatars(QWidget *parent = nullptr);
  ~TfrmAvatars() override;
  // Shows the window and loads the catalogue page a moment later.
  void Open(const QUrl &catalogue);
  THtmlView *view = nullptr;
  // A click on a catalogue link; the window's owner decides.
  std::function<void(const QUrl &address)> OnLink;
  std::function<void()> OnUseNone;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QUrl catalogue_;
  std::unique_ptr<TTimer> tiLoad_;
};

class TfrmYouTube : public QWidget {
  Q_OBJECT
public:
  static constexpr int kEmbedDelayMs = 700;
  TfrmYouTube(const QString &programFolder, QWidget *parent = nullptr);
  ~TfrmYouTube() override;
  // Shows the video of a link (after kEmbedDelayMs); false when the link is
  // no video address.
  bool ShowLink(const QString &link);
  TChatDisplay &Display() { return *display_; }
  THtmlView *view = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  TChatDisplay *display_ = nullptr;
  QString link_;
  std::unique_ptr<TTimer> tiEmbed_;
};

class TfrmMultiDisplayPic : public QWidget {
  Q_OBJECT
public:
  static constexpr int kPageDelayMs = 1000;
  explicit TfrmMultiDisplayPic(QWidget *parent = nullptr);
  ~TfrmMultiDisplayPic() override;
  // Shows the window, then the page a moment later.
  void Open(const QString &page, const QUrl &base);
  THtmlView *view = nullptr;
  // A click on a picture: the member's name.
  std::function<void(const QString &name)> OnMember;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QString page_;
  QUrl base_;
  std::unique_ptr<TTimer> tiPage_;
};
