// The mixer on rendered output: clip ends, pitch, volume ramps, mute, pause, the soft clip and
// the outputs (WAV file, the absent sound device).
#include <gtest/gtest.h>

#include <thread>

#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/SampleRing.h"
#include "engine/audio/WavFileOutput.h"
#include "engine/audio_fixture.h"

namespace sprout::engine::testing {
namespace {

// The counts below imply 48000: a tenth of a second is 4800 frames, and one 1/60 s loop frame is a
// block of exactly 800.
constexpr int kRate = AudioMixer::kRate;

class AudioMixerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Restart();
  }
  // A fresh scene and a fresh capture at time zero.
  void Restart() {
    // Reset comes first, and the uncapped loop and fixed frame time are set again after it instead
    // of being counted on to survive it.
    Loop::Instance().Reset();
    Loop::Instance().SetUncapped(true);
    Loop::Instance().SetFixedFrameTime(1.0f / 60.0f);
    auto output = std::make_unique<CapturedOutput>();
    // Taken before the move empties the local pointer. The mixer owns the output from then on, so
    // capture may be read only while that output stays installed.
    capture = output.get();
    AudioMixer::Instance().UseOutput(std::move(output));
    // The mixer is a singleton, so a pause left by an earlier test would otherwise silence this
    // one.
    AudioMixer::Instance().SetAppPaused(false);
    node = Node::Create("Speaker");
  }
  void TearDown() override {
    AudioMixer::Instance().CloseOutput();
    EngineTest::TearDown();
  }

  // Each call adds one more channel to the same node, so several calls give a mix. The channel
  // does not start until the test calls Play.
  AudioChannel* Channel(std::shared_ptr<AudioClip> clip, float volume = 1, float pitch = 1, bool loop = false) {
    auto* channel = node->AddComponent<AudioChannel>();
    channel->SetClip(std::move(clip));
    channel->SetVolume(volume);
    channel->SetPitch(pitch);
    channel->SetLoop(loop);
    return channel;
  }
  static void Frames(int count) { Loop::Instance().RunFrames(count); }
  // Samples are interleaved left, right, so frame 1000 has its left sample at 2000 and its right
  // at 2001. The frame must already have been captured.
  float Left(size_t frame) const { return capture->samples[2 * frame]; }

  CapturedOutput* capture = nullptr;
  Node* node = nullptr;
};

TEST_F(AudioMixerTest, FrameTimeBecomesSamplesAndAClipEndsAtItsLengthScaledByPitch) {
  struct Case {
    float pitch;
    bool loop;
    size_t audibleFrames;
  };
  // 0.1 s is 4800 frames; frames run 1/60 s (800 frames) each.
  const Case cases[] = {{1.0f, false, 4800}, {2.0f, false, 2400}, {0.5f, false, 9600}, {1.0f, true, 16000}};
  for (const Case& c : cases) {
    Restart();
    // One silent block goes out first, so a sound starting too early would show as a span that
    // begins before 800.
    Frames(1);
    AudioChannel* channel = Channel(LevelClip(0.1, 0.5f, kRate), 1, c.pitch, c.loop);
    channel->Play();
    Frames(20);
    EXPECT_EQ(capture->Frames(), 21u * 800);
    auto [first, last] = capture->AudibleSpan();
    // Played during the first frame: heard from that frame's end on.
    EXPECT_EQ(first, 800u) << c.pitch;
    EXPECT_EQ(last - first, c.audibleFrames) << "pitch " << c.pitch << (c.loop ? " looped" : "");
    EXPECT_EQ(channel->IsPlaying(), c.loop) << c.pitch;
  }
}

TEST_F(AudioMixerTest, VolumeIsLinearRampsWithinABlockAndMuteKeepsTheClockRunning) {
  AudioChannel* channel = Channel(LevelClip(1.0, 0.8f, kRate), 0.5f, 1, true);
  channel->Play();
  Frames(2);
  // Clip level 0.8 times volume 0.5. Frame 1000 lies in the second block, before any change of
  // volume.
  EXPECT_NEAR(Left(1000), 0.4f, 1e-3);
  channel->SetVolume(0.25f);
  Frames(1);
  // The change is spread over the next block instead of stepping.
  EXPECT_NEAR(Left(1600), 0.4f, 2e-3);
  // Halfway through the block from 1600 to 2399, so halfway between 0.8 * 0.5 = 0.4 and 0.8 * 0.25
  // = 0.2.
  EXPECT_NEAR(Left(2000), 0.3f, 2e-3);
  EXPECT_NEAR(Left(2399), 0.2f, 2e-3);
  EXPECT_GT(Left(1800), Left(2200));

  float before = channel->Time();
  channel->SetMute(true);
  Frames(3);
  // The last sample of the three muted blocks, well after any fade at their start.
  EXPECT_NEAR(Left(4799), 0.0f, 1e-6);
  EXPECT_NEAR(channel->Time() - before, 3.0 / 60.0, 1e-4);
}

TEST_F(AudioMixerTest, MonoFeedsBothSidesAndStereoKeepsThemApart) {
  PcmSound stereo{2, kRate, {}};
  // 16-bit samples: 16384 / 32768 = 0.5 on the left and -8192 / 32768 = -0.25 on the right. The
  // opposite signs make swapped or blended sides show.
  for (int f = 0; f < kRate; ++f) stereo.samples.insert(stereo.samples.end(), {16384, -8192});
  Channel(std::make_shared<AudioClip>("stereo", stereo))->Play();
  Channel(LevelClip(1.0, 0.125f, kRate, 1))->Play();
  Frames(2);
  // The mono clip is added to each side at its full 0.125, not split in half between them.
  EXPECT_NEAR(capture->samples[2 * 1000], 0.5f + 0.125f, 1e-3);
  EXPECT_NEAR(capture->samples[2 * 1000 + 1], -0.25f + 0.125f, 1e-3);
}

TEST_F(AudioMixerTest, LoudMixesBendBelowFullScaleWithoutWrapping) {
  // Four channels at 0.9 and one at 0.7 add up to 4.3, far beyond full scale.
  for (int i = 0; i < 4; ++i) Channel(LevelClip(1.0, 0.9f, kRate))->Play();
  Channel(LevelClip(1.0, 0.7f, kRate, 1))->Play();
  Frames(2);
  float peak = Left(1000);
  EXPECT_GT(peak, 0.95f);
  EXPECT_LE(peak, 1.0f);
  // Only the loud part is bent: a single quiet channel passes unchanged.
  for (auto* c : node->GetComponents<AudioChannel>()) c->SetMute(c->Clip()->Channels() == 2);
  // The mutes take hold in the block from 1600 to 2399; frame 3000 is read one block later, when
  // only the mono channel is left.
  Frames(2);
  EXPECT_NEAR(Left(3000), 0.7f, 1e-3);
}

TEST_F(AudioMixerTest, PausedChannelsAndAPausedAppHoldTheirPlace) {
  AudioChannel* channel = Channel(LevelClip(1.0, 0.5f, kRate));
  channel->Play();
  Frames(3);
  channel->Pause();
  // A paused channel does not count as playing, though it keeps its position, unlike one that was
  // stopped.
  EXPECT_FALSE(channel->IsPlaying());
  float held = channel->Time();
  Frames(3);
  EXPECT_FLOAT_EQ(channel->Time(), held);
  channel->UnPause();
  EXPECT_TRUE(channel->IsPlaying());

  Loop::Instance().SendPause(true);
  EXPECT_TRUE(AudioMixer::Instance().AppPaused());
  // The capture keeps growing during the pause, so the silent stretch is measured from here. An
  // RMS of exactly 0 leaves no room for a fading tail.
  size_t pausedFrom = capture->Frames();
  Frames(6);
  // Silence goes out for the paused time; the channel does not move.
  EXPECT_EQ(Rms(capture->samples, pausedFrom, capture->Frames()), 0.0);
  EXPECT_FLOAT_EQ(channel->Time(), held);
  Loop::Instance().SendPause(false);
  Frames(2);
  EXPECT_NEAR(Left(capture->Frames() - 10), 0.5f, 1e-3);
  EXPECT_NEAR(channel->Time(), held + 2.0 / 60.0, 1e-4);

  channel->Stop();
  EXPECT_EQ(channel->Time(), 0.0f);
  EXPECT_FALSE(channel->IsPlaying());
}

TEST_F(AudioMixerTest, NothingToPlayMixesNothing) {
  AudioChannel* empty = Channel(nullptr);
  empty->Play();
  EXPECT_FALSE(empty->IsPlaying());
  AudioChannel* inactive = Channel(LevelClip(1.0, 0.5f, kRate));
  inactive->Play();
  inactive->SetEnabled(false);
  Frames(3);
  // An entirely silent capture reports a span that ends at 0.
  EXPECT_EQ(capture->AudibleSpan().second, 0u);
  // A channel destroyed between frames leaves the mixer without a trace.
  inactive->Destroy();
  Frames(2);
  EXPECT_EQ(capture->Frames(), 5u * 800);
}

TEST_F(AudioMixerTest, WavFileIsWholeWhileWrittenAndAnAbsentDeviceFallsBackToSilence) {
  TempFolder folder;
  std::string error;
  auto wav = WavFileOutput::Open(folder / "mix.wav", kRate, &error);
  ASSERT_TRUE(wav) << error;
  AudioMixer::Instance().UseOutput(std::move(wav));
  Channel(LevelClip(1.0, 0.5f, kRate))->Play();
  Frames(6);
  // Readable before it is closed: the header already counts what was written.
  SF_INFO info{};
  // The mixer still holds this file open for writing, so the reader sees just what the header and
  // data say at this moment.
  SNDFILE* file = sf_open((folder / "mix.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(file);
  EXPECT_EQ(info.frames, 6 * 800);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, kRate);
  std::vector<float> frames(size_t(info.frames) * 2);
  // The count is in frames, not floats, so the buffer needs two floats for each frame.
  sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  EXPECT_NEAR(frames[2 * 2000], 0.5f, 1e-3);
  // Open does not create missing folders; it returns null and names the path in the error text.
  EXPECT_FALSE(WavFileOutput::Open(folder / "no/such/folder/mix.wav", kRate, &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;

  // A file that waits for the first sound leaves out the silence before it, not after it.
  AudioMixer::Instance().UseOutput(
      WavFileOutput::Open(folder / "late.wav", kRate, &error, WavFileOutput::Start::AtFirstSound));
  // The one-second clip is only 0.1 s in. Left playing, it would be the first sound and the four
  // frames of silence would not exist.
  for (auto* c : node->GetComponents<AudioChannel>()) c->Stop();
  Frames(4);
  Channel(LevelClip(0.05, 0.5f, kRate))->Play();
  Frames(5);
  AudioMixer::Instance().CloseOutput();
  file = sf_open((folder / "late.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(file);
  // Nine blocks were mixed, but the four before the sound are left out. The clip lasts only 2400
  // frames, three blocks, so two blocks of silence after it are kept.
  EXPECT_EQ(info.frames, 5 * 800);
  sf_readf_float(file, frames.data(), 2);
  sf_close(file);
  EXPECT_NEAR(frames[0], 0.5f, 1e-3);

  std::vector<std::string> warnings;
  int listener = Log::Instance().AddListener([&](const std::string& m, const std::string&, LogLevel level) {
    if (level == LogLevel::Warning) warnings.push_back(m);
  });
  AudioMixer::Instance().UseDevice("no device is called this");
  // Removed before the assertions, since ASSERT_EQ can return early and the listener refers to the
  // local vector.
  Log::Instance().RemoveListener(listener);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no sound device"), std::string::npos) << warnings[0];
  EXPECT_TRUE(dynamic_cast<const NullAudioOutput*>(&AudioMixer::Instance().Output()));
  int64_t before = AudioMixer::Instance().FramesRendered();
  Frames(3);
  // The silent output still takes blocks at the normal pace, so the mixer's clock goes on without
  // a device.
  EXPECT_EQ(AudioMixer::Instance().FramesRendered() - before, 3 * 800);
}

TEST(SampleRingTest, OneWriterOneReaderKeepOrderAndDropOnlyWhatDoesNotFit) {
  SampleRing ring(8);
  float in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The ring uses its full capacity of 8. The values that do not fit, 9 and 10, are dropped, and
  // the stored ones are not overwritten.
  EXPECT_EQ(ring.Push(in, 10), 8u);
  float out[4];
  EXPECT_EQ(ring.Pop(out, 4), 4u);
  EXPECT_EQ(out[3], 4.0f);
  EXPECT_EQ(ring.Pop(out, 4), 4u);
  EXPECT_EQ(ring.Pop(out, 4), 0u);
  // An empty ring returns 0 but still clears the buffer: out[0] held 5 from the Pop before.
  EXPECT_EQ(out[0], 0.0f);

  // Threads: every value the reader sees comes in order, nothing invented.
  SampleRing shared(64);
  constexpr int kCount = 20000;
  std::thread writer([&] {
    // A full ring makes Push return 0 and the same value is tried again, so a gap at the reader
    // can only come from the ring. Whole numbers up to 20000 are exact as floats.
    for (int next = 1; next <= kCount;) {
      float v = float(next);
      if (shared.Push(&v, 1) == 1) ++next;
    }
  });
  float last = 0;
  bool ordered = true;
  while (last < kCount) {
    float v;
    if (shared.Pop(&v, 1) == 1) {
      ordered = ordered && v == last + 1;
      last = v;
    }
  }
  // Joined before the check, because destroying a thread that is still joinable ends the program.
  writer.join();
  EXPECT_TRUE(ordered);
}

}  // namespace
}  // namespace sprout::engine::testing
