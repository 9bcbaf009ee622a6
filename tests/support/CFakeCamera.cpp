/*
 * Fakes a camera with a solid 640 by 480 frame and a clock timer that reports it each interval,
 * only while a position from 1 to the device count is open.
 */
#include "support/CFakeCamera.h"

TFakeCamera::TFakeCamera(TClock &clock, QStringList devices, int intervalMs)
    : devices_(std::move(devices)), frame_(640, 480, QImage::Format_RGB32) {
  frame_.fill(QColor(0x40, 0x80, 0xC0));
  timer_ = clock.CreateTimer(intervalMs, [this] { Deliver(); });
}

bool TFakeCamera::Open(int position) {
  ++openCalls_;
  Close();
  if (position < 1 || position > devices_.size())
    return false;
  opened_ = position;
  timer_->SetEnabled(true);
  return true;
}

void TFakeCamera::Close() {
  opened_ = 0;
  timer_->SetEnabled(false);
}

void TFakeCamera::Deliver() {
  if (OnFrame)
    OnFrame();
}
