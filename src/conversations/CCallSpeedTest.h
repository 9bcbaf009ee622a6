#pragma once
// TCallSpeedTest: the speed test of one direct call, which picks the audio
// rate. The side that asks sends SpeedTest; the other side pauses its
// streaming, asks for the fill with SpeedGo and times it up to SpeedEnd, shows
// the rate and sends the quality code it calls for; with SpeedReverse it then
// asks for the other direction too. Only a test this side asked for is
// filled. Owned by its TDirectCall, whose link it sends on.

#include <cstdint>

class TDirectCall;

class TCallSpeedTest {
public:
  explicit TCallSpeedTest(TDirectCall &call);

  // "Optimal Quality Calibration": this side asks for a test.
  void Start();
  // SpeedTest (reverse: then test the other way too) or SpeedReverse came.
  void Respond(bool reverse);
  // SpeedGo came: the fill, if this side asked for it.
  void Fill();
  // SpeedEnd came: the test this side timed is over.
  void End();
  // A new link or the end of the call: no test under way.
  void Reset();

private:
  TDirectCall &call_;
  bool timing_ = false;
  bool reverse_ = false;
  bool goWanted_ = false; // this side asked for a test and waits for the go
  std::int64_t start_ = 0;
};
