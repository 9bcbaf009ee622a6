#include "conversations/CCallSpeedTest.h"

#include "conversations/CDirectCall.h"

#include <algorithm>

TCallSpeedTest::TCallSpeedTest(TDirectCall &call) : call_(call) {}

void TCallSpeedTest::Reset() {
  timing_ = reverse_ = goWanted_ = false;
}

void TCallSpeedTest::Start() {
  if (!call_.Link())
    return;
  call_.StopStreaming();
  call_.Line(QStringLiteral("Performimg Speed Test. You may experience a brief sound pause "
                            "momentarily."),
             QStringLiteral("Call.png"));
  reverse_ = true;
  goWanted_ = true;
  call_.SendFrame(CallMsg::SpeedTest);
}

void TCallSpeedTest::Respond(bool reverse) {
  call_.StopStreaming();
  timing_ = true;
  reverse_ = reverse;
  start_ = call_.clock_.TickCount();
  call_.SendFrame(CallMsg::SpeedGo);
}

void TCallSpeedTest::Fill() {
  // Only a test this side asked for is filled: 150 KB for every 9-byte go
  // would let a peer fill our send buffer without end.
  if (!goWanted_)
    return;
  goWanted_ = false;
  // 150 KB of blanks: three frames, since one frame holds at most 65535 bytes.
  const QByteArray fill(TDirectCall::kSpeedFillBytes, ' ');
  for (int i = 0; i < TDirectCall::kSpeedFillFrames; ++i)
    call_.SendFrame(CallMsg::SpeedFill, fill);
  call_.SendFrame(CallMsg::SpeedEnd);
}

void TCallSpeedTest::End() {
  if (!timing_)
    return; // no test of ours is being timed
  timing_ = false;
  const std::int64_t ms = std::max<std::int64_t>(1, call_.clock_.TickCount() - start_);
  const double rate = 150.0 / (double(ms) / 1000);
  call_.Line(SpeedTestLine(call_.PartnerHtml(), rate), QStringLiteral("Call.png"));
  if (reverse_) {
    reverse_ = false;
    call_.StopStreaming();
    goWanted_ = true;
    call_.SendFrame(CallMsg::SpeedReverse);
  }
  call_.SendFrame(CallMsg::Rate, SpeedTestCode(rate).toLatin1());
  call_.tiStartStream->Restart();
}
