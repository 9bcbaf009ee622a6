#pragma once
// The display-picture panel of a conversation window (paAvatar): the
// partner's picture (imgUser) and the user's own (imgMe), a button that asks
// the contact server to announce the own picture again and one that opens the
// upload window.
//
// The partner's picture is kept in the private temporary folder as "KVDI_pm" +
// sanitised partner name + ".png". An existing file is shown as it is unless a
// new address asks for a refresh; otherwise the file is replaced by a fresh
// download. A picture that does not arrive whole, is too big or is the
// network's error page is not shown and its file is removed.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class TClock;
class THttpClient;
class TPictureFetcher;
class TfrmPM;

class TPMPictures : public QObject {
  Q_OBJECT
public:
  // Both pictures fit this box.
  static constexpr int kPictureSide = 64;

  TPMPictures(TfrmPM &window, const QString &partner, const QString &programFolder, TClock &clock);
  ~TPMPictures() override;

  // The file name of a partner's picture in the private temporary folder.
  static QString PartnerFileName(const QString &partner);

  // Downloads go through http; until it is set the partner's picture is only
  // taken from an existing file.
  void SetHttp(THttpClient &http);
  // The partner's picture address (empty: none) and kind; only PNG pictures
  // are used. The first address a window gets shows an existing file; a
  // different address downloads it again.
  void ShowPartnerPicture(const QString &address, const QString &kind);
  // The downloaded own picture (empty: none, the default picture is shown).
  void ShowOwnPicture(const QString &file);

  // Hooks of the shell (unset: the button stays disabled).
  // Asks the contact server to announce the own picture again.
  std::function<void()> RequestOwnPicture;
  // Opens the window that uploads a new own picture.
  std::function<void()> ChangePicture;
  // Enables the buttons whose hooks were set.
  void HooksChanged();

  QToolButton *btnRefreshPic = nullptr;
  QToolButton *btnChangePic = nullptr;

private:
  void Download(const QString &address);
  void SetPartnerFile(const QString &path);
  void RefreshClick();
  void ChangeClick();

  TfrmPM &window_;
  QString partner_;
  QString programFolder_;
  TClock &clock_;
  std::unique_ptr<TPictureFetcher> fetcher_;
  QString address_;
  bool addressSeen_ = false;
};
