/*
 * Tests the audio helpers and adapters: pure sample helpers (gain with saturation, root mean
 * square, rate clamping, chunk size), then capture and playback through fake devices driven by a
 * virtual clock, and last the real adapters against a private sound server. A capture cuts
 * whatever bytes its device delivers into 20 ms chunks and hands each one, with its level, to
 * OnChunk. It applies gain before measuring the level and can hold quiet chunks back with a
 * silence gate. A playback applies its gain to each write, drops writes while closed, and reopens
 * its device only when the rate changes.
 */
#include "platform/CAudio.h"
#include "support/CFakeAudio.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Traced through ApplyGain: 20000 × 2 = 40000 saturates at 32767 and -40000 at -32768; 16384 × 2 =
// 32768 is one past the top and saturates too; a trailing odd byte is no whole 16-bit sample and
// is dropped.
TEST(AudioSamples, GainSaturatesAndRmsReadsTheScale) {
  struct TCase {
    QByteArray in;
    double gain;
    QByteArray out;
  };
  const TCase cases[] = {
      {PcmSamples({1000, -1000, 7}), 2.0, PcmSamples({2000, -2000, 14})},
      {PcmSamples({20000, -20000, 16384}), 2.0, PcmSamples({32767, -32768, 32767})},
      {PcmSamples({1000, -3}), 0.5, PcmSamples({500, -2})}, // -1.5 rounds away from zero
      {PcmSamples({1234, -4321}), 0.0, PcmSamples({0, 0})},
      {PcmSamples({1234}) + QByteArray(1, '\x7f'), 1.0, PcmSamples({1234})}, // odd byte dropped
  };
  for (const TCase &c : cases)
    EXPECT_EQ(ApplyGain(c.in, c.gain), c.out) << c.gain;

  EXPECT_EQ(SampleRms({}), 0);
  // Every square is 90,000, so the root mean square is exactly 300; a square wave's level equals
  // its amplitude, which the capture tests below rely on.
  EXPECT_EQ(SampleRms(PcmSamples({300, -300, 300, -300})), 300);
  EXPECT_EQ(SampleRms(PcmSamples({3000, 4000})), 3536); // sqrt(12,500,000)
  // The full-scale pair stays at 32767, the top of the 16-bit range.
  EXPECT_EQ(SampleRms(PcmSamples({32767, -32768})), 32767);
}

TEST(AudioSamples, RatesAreClampedAndChunksAreTwentyMilliseconds) {
  // Rates below 4000 are raised to 4000, and rates above 16000, such as 22050, are lowered to
  // 16000.
  EXPECT_EQ(ClampAudioRate(2000), 4000);
  EXPECT_EQ(ClampAudioRate(22050), 16000);
  // A chunk is 20 ms of two-byte samples: 4000 samples/s × 0.02 s = 80 samples, which is 160
  // bytes; 8000 gives 320 and 16000 gives 640.
  EXPECT_EQ(AudioChunkBytes(4000), 160);
  EXPECT_EQ(AudioChunkBytes(8000), 320);
  EXPECT_EQ(AudioChunkBytes(16000), 640);
}

TEST(AudioCapture, CutsWhatTheDeviceGivesIntoWholeChunks) {
  TVirtualClock clock;
  TFakeAudioDevices devices(clock);
  auto capture = devices.CreateCapture(-1);
  QList<QByteArray> chunks;
  QList<int> levels;
  capture->OnChunk = [&](const QByteArray &chunk, int level) {
    chunks.append(chunk);
    levels.append(level);
  };
  ASSERT_TRUE(capture->Open(4000));
  auto *fake = devices.LastCapture();
  // 2.5 chunks of 160 bytes, then the missing half.
  const QByteArray loud = PcmSquare(1000, 2, 80);
  const QByteArray quiet = PcmSquare(10, 2, 80);
  // 400 bytes arrive in one feed: two whole chunks come out at once, and the last 80 bytes wait
  // for the rest of the third.
  fake->Feed(loud + quiet + loud.left(80));
  ASSERT_EQ(chunks.size(), 2);
  EXPECT_EQ(chunks[0], loud);
  EXPECT_EQ(chunks[1], quiet);
  fake->Feed(loud.mid(80));
  ASSERT_EQ(chunks.size(), 3);
  EXPECT_EQ(chunks[2], loud);
  EXPECT_EQ(levels, (QList<int>{1000, 10, 1000}));

  // A closed device hands out nothing, and a reopen forgets the half chunk.
  fake->Feed(loud.left(100));
  // The 100 buffered bytes are discarded by Close; had the reopen kept them, the next chunk would
  // be those bytes plus 60 new ones instead of equal to loud.
  capture->Close();
  fake->Feed(loud);
  EXPECT_EQ(chunks.size(), 3);
  ASSERT_TRUE(capture->Open(4000));
  fake->Feed(loud);
  ASSERT_EQ(chunks.size(), 4);
  EXPECT_EQ(chunks[3], loud);
}

TEST(AudioCapture, SilenceGateKeepsAHundredMillisecondsAfterSpeech) {
  TVirtualClock clock;
  TFakeAudioDevices devices(clock);
  auto capture = devices.CreateCapture(-1);
  // Threshold 300 and 100 ms kept after speech: at 8000 Hz a chunk is 20 ms (320 bytes), so five
  // quiet chunks follow speech.
  capture->SetSilenceGate(300, 100);
  QList<int> passed;
  capture->OnChunk = [&](const QByteArray &, int level) { passed.append(level); };
  ASSERT_TRUE(capture->Open(8000));
  // Levels of consecutive chunks: quiet before speech stays out; five quiet
  // chunks (100 ms) after speech pass, the sixth not; 300 itself passes.
  const int levels[] = {100, 400, 1, 2, 3, 4, 5, 6, 7, 300, 299, 8};
  for (int level : levels)
    devices.LastCapture()->Feed(PcmSquare(level, 2, 160));
  // 100 comes before any speech and is dropped; 6 and 7 are the sixth and seventh quiet chunks;
  // 300 counts as speech, and 299 and 8 pass inside its 100 ms.
  EXPECT_EQ(passed, (QList<int>{400, 1, 2, 3, 4, 5, 300, 299, 8}));
}

TEST(AudioCapture, FakePlaysItsSignalOnTheClockAndGainComesBeforeLevel) {
  TVirtualClock clock;
  TFakeAudioDevices devices(clock);
  devices.signal = PcmSquare(2000, 4, 200); // 2.5 chunks at 4000 per second
  auto capture = devices.CreateCapture(1);
  EXPECT_EQ(devices.LastCapture()->position, 1);
  QList<QByteArray> chunks;
  QList<int> levels;
  capture->OnChunk = [&](const QByteArray &chunk, int level) {
    chunks.append(chunk);
    levels.append(level);
  };
  // Gain 0.5 turns amplitude 2000 into 1000 before measuring, so the levels read 1000.
  capture->SetGain(0.5);
  ASSERT_TRUE(capture->Open(4000));
  // At 19 ms the first 20 ms chunk is not yet due; by 60 ms three are.
  clock.Advance(19);
  EXPECT_TRUE(chunks.isEmpty());
  clock.Advance(41);
  ASSERT_EQ(chunks.size(), 3);
  EXPECT_EQ(chunks[0], PcmSquare(1000, 4, 80));
  // The signal holds only 200 samples, so the third chunk gets the last 40 (80 bytes) and is
  // padded with 80 zero bytes.
  EXPECT_EQ(chunks[2], PcmSquare(1000, 4, 40) + QByteArray(80, '\0'));
  EXPECT_EQ(levels[0], 1000);
  EXPECT_EQ(capture->Level(), levels[2]);

  // A new rate reopens the device; chunks follow the new rate.
  capture->SetSampleRate(8000);
  // Changing the rate of an open capture reopens its device at 8000, so the next 20 ms yields a
  // 320-byte chunk.
  EXPECT_EQ(devices.LastCapture()->openedRates, (QList<int>{4000, 8000}));
  clock.Advance(20);
  ASSERT_EQ(chunks.size(), 4);
  EXPECT_EQ(chunks[3].size(), 320);
}

TEST(AudioPlayback, GainRateChangesAndClosedDevices) {
  TVirtualClock clock;
  TFakeAudioDevices devices(clock);
  auto playback = devices.CreatePlayback(-1);
  auto *fake = devices.LastPlayback();
  playback->Write(PcmSamples({5})); // closed: dropped
  ASSERT_TRUE(playback->Open(8000));
  playback->SetGain(3.0);
  // Gain 3 makes 100 into 300 and -20000 into -60000, which saturates at -32768.
  playback->Write(PcmSamples({100, -20000}));
  playback->SetSampleRate(8000); // same rate: no reopen
  playback->SetSampleRate(6000);
  playback->SetGain(0.0);
  playback->Write(PcmSamples({100}));
  // Only a changed rate reopens the device, and each block is recorded with the rate it was
  // written at.
  EXPECT_EQ(fake->openedRates, (QList<int>{8000, 6000}));
  ASSERT_EQ(fake->blocks.size(), 2);
  EXPECT_EQ(fake->blocks[0].pcm, PcmSamples({300, -32768}));
  EXPECT_EQ(fake->blocks[0].rate, 8000);
  EXPECT_EQ(fake->blocks[1].pcm, PcmSamples({0}));
  EXPECT_EQ(fake->blocks[1].rate, 6000);

  // With the fake set to fail opening, Open reports false and the playback stays closed.
  devices.failPlaybackOpen = true;
  auto broken = devices.CreatePlayback(-1);
  EXPECT_FALSE(broken->Open(8000));
  EXPECT_FALSE(broken->IsOpen());
}

// The real adapters through a private sound server whose only sink is a null
// sink: a tone played to it comes back from the sink's monitor (remapped as a
// plain source, as device lists leave monitors out).
TEST(AudioDevices, ToneThroughNullSinkReturnsFromItsMonitor) {
  const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  // Without a pulseaudio program the test is skipped, not failed.
  if (server.isEmpty())
    GTEST_SKIP() << "no sound server installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString socket = dir.filePath(QStringLiteral("native"));
  QFile config(dir.filePath(QStringLiteral("server.pa")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(QStringLiteral("load-module module-null-sink sink_name=testnull\n"
                              "load-module module-native-protocol-unix auth-anonymous=1 "
                              "socket=%1\n"
                              "load-module module-remap-source master=testnull.monitor "
                              "source_name=testmonitor\n"
                              "set-default-sink testnull\n"
                              "set-default-source testmonitor\n")
                   .arg(socket)
                   .toUtf8());
  config.close();
  QProcess daemon;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // HOME and XDG_RUNTIME_DIR point into the temporary folder, so the private server keeps its
  // runtime files there.
  env.insert(QStringLiteral("HOME"), dir.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  daemon.setProcessEnvironment(env);
  // -n skips the default configuration and -F loads the one written above; staying in the
  // foreground with no idle exit keeps the server under this QProcess.
  daemon.start(server, {"-n", "-F", config.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                        "--use-pid-file=no", "--disable-shm=yes"});
  ASSERT_TRUE(daemon.waitForStarted());
  QElapsedTimer waited;
  waited.start();
  // The server is ready once its socket file exists; wait up to five seconds for it.
  while (!QFile::exists(socket) && waited.elapsed() < 5000)
    QTest::qWait(50);
  ASSERT_TRUE(QFile::exists(socket));
  // PULSE_SERVER sends the adapters' connections to the private socket; it is set before any
  // device is created.
  qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());

  TAudioDevices &devices = SystemAudioDevices();
  auto capture = devices.CreateCapture(-1);
  auto playback = devices.CreatePlayback(-1);
  int loudest = 0;
  capture->OnChunk = [&](const QByteArray &, int level) { loudest = std::max(loudest, level); };
  ASSERT_TRUE(capture->Open(8000));
  ASSERT_TRUE(playback->Open(8000));
  // Half a second of a 500 Hz square wave, root mean square 8000.
  playback->Write(PcmSquare(8000, 16, 4000));
  waited.restart();
  // Half the played level of 8000 is enough to show the tone came back.
  while (loudest < 4000 && waited.elapsed() < 5000)
    QTest::qWait(50);
  // The devices close before the server they are connected to is killed.
  capture->Close();
  playback->Close();
  daemon.kill();
  daemon.waitForFinished();
  EXPECT_GE(loudest, 4000);
}
