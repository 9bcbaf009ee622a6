#pragma once
// "View Display Picture" (TfrmViewDisplayPic): a user's name, "Get", and the
// user's display picture from the web server. The download runs on the event
// loop through the picture fetcher (size-capped, checked before decoding);
// "Get" rests for a while after each request so that it cannot be hammered.

#include "shell/CPictureFetcher.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TClock;
class TTimer;
class THttpClient;

class TfrmViewDisplayPic : public QWidget {
public:
  static constexpr int kGetRestMs = 3000;
  static constexpr int kPictureBox = 200;

  // pictureUrl gives the web server's address of a user's picture.
  TfrmViewDisplayPic(THttpClient &http, TClock &clock,
                     std::function<QString(const QString &name)> pictureUrl,
                     QWidget *parent = nullptr);
  ~TfrmViewDisplayPic() override;

  // Shows the window with the name filled in and asks for its picture.
  void ShowFor(const QString &name);
  // "Get": asks for the picture of the name in the field. While "Get" rests, a
  // request for the name asked last is ignored.
  void Get();

  QLineEdit *edName = nullptr;
  QPushButton *btnGet = nullptr;
  QLabel *imgPicture = nullptr;
  QLabel *lblMessage = nullptr;
  QProgressBar *aniConnecting = nullptr;

private:
  void Arrived(bool success, const QString &path);
  void ShowMessageText(const QString &text);

  std::function<QString(const QString &)> pictureUrl_;
  TPictureFetcher fetcher_;
  std::unique_ptr<TTimer> tiGet_;
  QString lastName_;
};
