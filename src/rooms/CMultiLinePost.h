#pragma once
// TMultiLinePost: the run behind "Multi Line Post". Its lines go to the room
// one after another, each optionally led by its number, with a pause of
// 800 ms after each while the window shows how far it is; the user may cancel
// between two lines. Blank lines are skipped.

#include "platform/CClock.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TMultiLinePost : public QObject {
  Q_OBJECT
public:
  static constexpr int kPauseMs = 800;

  // post sends one line to the room (the room's PostText).
  TMultiLinePost(TClock &clock, std::function<void(const QString &line)> post,
                 QObject *parent = nullptr);
  ~TMultiLinePost() override;

  // Posts the first line at once; false when a run is going or nothing is to
  // be posted.
  bool Start(const QStringList &lines, bool numbered);
  void Cancel();
  bool Running() const { return !lines_.isEmpty() || tiNext->Enabled(); }

  std::unique_ptr<TTimer> tiNext;

signals:
  // "Posting n of total..." after line n went.
  void progress(const QString &text);
  // The run ended: every line went, or the user cancelled.
  void finished(bool cancelled);

private:
  void PostNext();

  std::function<void(const QString &)> post_;
  QStringList lines_; // still to go
  int posted_ = 0;
  int total_ = 0;
};
