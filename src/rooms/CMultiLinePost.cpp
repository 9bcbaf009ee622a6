/*
 * Posts a list of lines one at a time. Start drops blank lines, optionally numbers the rest, and
 * posts the first line at once. Each post enables the repeating timer, and its tick disables it
 * again and then either posts the next line or, once none remain, emits finished(false). Cancel
 * empties the queue and stops the timer.
 */
#include "rooms/CMultiLinePost.h"

TMultiLinePost::TMultiLinePost(TClock &clock, std::function<void(const QString &)> post,
                               QObject *parent)
    : QObject(parent), post_(std::move(post)) {
  tiNext = clock.CreateTimer(kPauseMs, [this] {
    // Disabling the timer first makes it fire once per pause. PostNext re-enables it, so Running
    // stays true through every pause, including the pause after the last line.
    tiNext->SetEnabled(false);
    if (lines_.isEmpty())
      emit finished(false);
    else
      PostNext();
  });
}

TMultiLinePost::~TMultiLinePost() = default;

bool TMultiLinePost::Start(const QStringList &lines, bool numbered) {
  if (Running())
    return false;
  QStringList kept;
  for (const QString &line : lines)
    if (!line.trimmed().isEmpty())
      kept.append(line);
  if (kept.isEmpty())
    return false;
  if (numbered)
    for (int i = 0; i < kept.size(); ++i)
      kept[i] = QString::number(i + 1) + QStringLiteral(": ") + kept[i];
  lines_ = kept;
  posted_ = 0;
  total_ = int(kept.size());
  PostNext();
  return true;
}

void TMultiLinePost::Cancel() {
  if (!Running())
    return;
  lines_.clear();
  tiNext->SetEnabled(false);
  emit finished(true);
}

void TMultiLinePost::PostNext() {
  const QString line = lines_.takeFirst();
  ++posted_;
  post_(line);
  emit progress(QStringLiteral("Posting %1 of %2...").arg(posted_).arg(total_));
  tiNext->SetEnabled(true);
}
