#pragma once
// TChatDisplay: the chat display of a room, a conversation or the archive
// viewer. It loads the display page into an HTML view once, then appends each
// rendered line by calling the page's functions; the page keeps the lines under
// the line limit and reports link clicks, which come back here as events.
//
// The markup renderer hands its finished lines to RenderLine; the window binds
// the link events. Page functions are called with their arguments as data
// (JSON), never as script text built from them.

#include "markup/display/UDisplayScript.h"
#include "platform/htmlview/CHtmlView.h"

#include <QColor>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <functional>

class TChatDisplay : public QObject {
  Q_OBJECT
public:
  // The display works in the given view (which it does not own) and finds its
  // page files under "Resources" in the program folder.
  TChatDisplay(THtmlView *view, QString programFolder, QObject *parent = nullptr);

  THtmlView *View() const { return view_; }

  // Loads the page. With the first flag, the background picture (if set and
  // present) is shown fixed at the top right; with the second, the body gets a
  // 10 pixel bottom margin. Lines shown before are gone.
  void LoadDisplayPage(bool backgroundWanted, bool bottomMargin);
  void SetBackgroundPicture(const QString &fileName) { backgroundPicture_ = fileName; }
  const QString &BackgroundPicture() const { return backgroundPicture_; }

  // Appends one rendered line under the given user name (queued in batch mode).
  // The line is markup as the renderer writes it; see PageMarkup.
  void RenderLine(const QString &html, const QString &user);
  // While on, lines are only queued; switching it off shows every queued line
  // once, in order, including lines queued while they are being shown.
  void SetBatch(bool on);
  bool Batch() const { return batch_; }
  int QueuedLines() const { return int(queue_.size()); }

  void RemoveUserLines(const QString &user);
  void ScrollToBottom();
  void ScrollToTop();

  // A grey notice line; the text is plain text (shown as written), with smiley
  // pictures when asked and a smiley writer is set.
  void ShowNotice(const QString &text, bool replaceSmileys, int height);
  // Embeds the video of a video page address; a refused address is reported
  // with "Invalid YouTube URL!" and nothing is shown. Returns whether it was shown.
  bool ShowVideo(const QString &address, bool withHeader);
  // The site whose player shows videos (a local stand-in in tests); its
  // frames are the one thing besides pictures the page may load.
  QString videoSite = kVideoSite;

  // The other page functions, for the windows that use them.
  void InitDisplay();
  void RemoveElements(int count);
  void RemoveElementByNumber(int number);
  void ElementIDHide(const QString &id);
  void ElementIDShow(const QString &id);
  void ShowStamps();
  void HideStamps();
  void ModifyContent(const QString &id, const QString &html);
  void ModifyBG(const QString &css);
  // The page may show pictures kept under the given folder on the network (the
  // avatar folder on the web server), and nothing else from the network.
  void AllowPicturesFrom(const QString &folderAddress);
  void StripAvatar(const QString &file);
  void ShowAvatar(const QString &file);
  void HideAllAvatars();
  void ShowAllAvatars();

  int LineLimit() const { return lineLimit_; }
  void SetLineLimit(int limit) { lineLimit_ = limit; }
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool on);
  const QColor &NoticeColour() const { return noticeColour_; }
  void SetNoticeColour(const QColor &colour) { noticeColour_ = colour; }
  int VideoCount() const { return videoCount_; }

  // Events: one receiver each, skipped when unset.
  std::function<void(const QString &address)> OnLinkClick;
  std::function<void(const QString &address)> OnLinkRightClick; // empty outside links
  // A refusal for the user; unset, it is shown in a message box.
  std::function<void(const QString &message)> OnRefusal;
  // Writes plain text as HTML with smiley pictures (the markup renderer's text writer).
  std::function<QString(const QString &text)> SmileyWriter;

private:
  struct TCall {
    QString function;
    QJsonArray args;
  };
  void Run(const QString &function, const QJsonArray &args = {});
  void PageMessage(const QString &message);
  QString ResourceFile(const QString &name) const;
  QString PageTemplate() const;

  QPointer<THtmlView> view_;
  QString programFolder_;
  QString backgroundPicture_;
  QQueue<TCall> queue_; // page calls waiting for batch mode to end
  int lineLimit_ = 400;
  int videoCount_ = 0;
  QColor noticeColour_{0xE4, 0xE4, 0xE6};
  bool batch_ = false;
  bool draining_ = false;
  bool autoScroll_ = true;
};
