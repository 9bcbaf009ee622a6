#pragma once
// A camera for tests: the device list the test chooses and frames on the
// virtual clock. While open, it delivers its current frame every interval, as
// a real camera reports each captured frame; the test can change the frame or
// deliver one at once.

#include "platform/CCamera.h"

class TFakeCamera : public TCamera {
public:
  TFakeCamera(TClock &clock, QStringList devices, int intervalMs = 100);
  QStringList Devices() const override { return devices_; }
  bool Open(int position) override;
  void Close() override;
  bool IsOpen() const override { return opened_ > 0; }
  QImage CurrentFrame() const override { return frame_; }

  // Test side.
  void SetFrame(const QImage &frame) { frame_ = frame; }
  void SetDevices(const QStringList &devices) { devices_ = devices; }
  // The position opened last (0 while closed).
  int Opened() const { return opened_; }
  int OpenCalls() const { return openCalls_; }
  // A frame reported now.
  void Deliver();

private:
  QStringList devices_;
  QImage frame_;
  std::unique_ptr<TTimer> timer_;
  int opened_ = 0;
  int openCalls_ = 0;
};
