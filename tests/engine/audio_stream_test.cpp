// Long clips decoded as they play: the mix equals the whole clip's through every channel
// operation, short clips stay whole, damaged data ends the play cleanly, bundles and folders
// stream alike.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/LogCapture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BuiltinAssets.h"
#include "engine/assets/BundleWriter.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ClipDecoder.h"
#include "engine/audio/StreamedPlayback.h"
#include "engine/audio_fixture.h"

namespace sprout::engine::testing {
namespace {

constexpr int kRate = AudioMixer::kRate;
// Counted in frames, not samples: the stereo buffers below hold two floats for each frame, hence
// the repeated factor of 2.
constexpr size_t kBlock = kRate / 60;
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Partials whose levels drift, so no stretch repeats and a misplaced frame shows; it starts
// away from zero, so a loop seam that loses the first frame is heard.
std::vector<float> Music(double seconds, int rate) {
  size_t frames = size_t(seconds * rate);
  std::vector<float> out(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    double t = double(f) / rate;
    // Moves between 0 and 1. The left channel scales its main partial by it and the right by one
    // minus it, so swapped channels would show as well. At frame 0 the sines are zero and the
    // cosines leave 0.1 on both sides.
    double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t);
    out[2 * f] = float(0.4 * swell * std::sin(2 * M_PI * 330 * t) + 0.1 * std::cos(2 * M_PI * 523 * t));
    out[2 * f + 1] = float(0.3 * (1 - swell) * std::sin(2 * M_PI * 262 * t) + 0.1 * std::cos(2 * M_PI * 440 * t));
  }
  return out;
}

// What a channel does at the start of a mix block.
struct Step {
  // Counted from 0. The action runs before that block is rendered, and actions for the same block
  // run in list order.
  size_t block;
  std::function<void(AudioChannel&)> act;
};

// Plays the same encoded bytes once as a fully decoded clip and once as a stream, then compares
// the two mixes and the channel's final state. The mixer and the streaming threshold are shared by
// the whole process, so SetUp chooses the output and TearDown restores the threshold.
class ClipStreamTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // An output that is not a device: the mix waits for the decoder, so runs compare exactly.
    AudioMixer::Instance().UseOutput(nullptr);
    AudioMixer::Instance().SetAppPaused(false);
    node = Node::Create("Speaker");
  }
  void TearDown() override {
    AudioClip::SetStreamAbove(AudioClip::kDefaultStreamAbove);
    EngineTest::TearDown();
  }

  // The same bytes twice: decoded whole, and kept encoded.
  static std::pair<std::shared_ptr<AudioClip>, std::shared_ptr<AudioClip>> WholeAndEncoded(
      const std::vector<uint8_t>& bytes) {
    std::string error;
    auto sound = DecodeClip(bytes, kRate, &error);
    EXPECT_TRUE(sound) << error;
    // A threshold of zero seconds keeps even the shortest clip here encoded. The default goes back
    // right after loading, so later loads in the same test are not affected.
    AudioClip::SetStreamAbove(0.0f);
    auto encoded = LoadClip("streamed", bytes, kRate, &error);
    AudioClip::SetStreamAbove(AudioClip::kDefaultStreamAbove);
    EXPECT_TRUE(encoded && encoded->IsEncoded()) << error;
    return {std::make_shared<AudioClip>("whole", std::move(*sound)), encoded};
  }

  // What one channel played, and where it ended up.
  struct Played {
    // Interleaved stereo, blocks * kBlock * 2 floats long.
    std::vector<float> mix;
    bool playing = false, paused = false, streamed = false;
    float time = 0;
  };

  // `blocks` frame-sized mix blocks of one channel playing `clip`, the steps applied on the way.
  Played Mix(const std::shared_ptr<AudioClip>& clip, bool streaming, size_t blocks, const std::vector<Step>& steps) {
    // A fresh channel for each run, destroyed at the end, so a second run on the same node starts
    // from default volume, pitch and loop settings.
    auto* channel = node->AddComponent<AudioChannel>();
    channel->SetStreaming(streaming);
    channel->SetClip(clip);
    channel->Play();
    // Streaming takes both a channel that asks for it and a clip that is still encoded; if either
    // is missing there must be no stream.
    EXPECT_EQ(channel->Streamed() != nullptr, streaming && clip->IsEncoded());
    Played played;
    played.mix.resize(blocks * kBlock * 2);
    for (size_t b = 0; b < blocks; ++b) {
      // Steps come before the render, so a change at block 10 is heard from the first frame of
      // block 10.
      for (const Step& step : steps)
        if (step.block == b) step.act(*channel);
      AudioMixer::Instance().Render(played.mix.data() + b * kBlock * 2, kBlock);
    }
    // The state has to be read before Stop, which would end the play and hide how the run itself
    // finished.
    played.playing = channel->IsPlaying();
    played.paused = channel->IsPaused();
    played.streamed = channel->Streamed() != nullptr;
    played.time = channel->Time();
    channel->Stop();
    channel->Destroy();
    return played;
  }

  // Runs the same steps over both forms of the clip and compares sample by sample, then compares
  // the final state. It works only while the mix waits for the decoder, as SetUp arranges; with a
  // real-time output, gaps would depend on timing.
  void ExpectSameMix(const std::vector<uint8_t>& bytes, size_t blocks, const std::vector<Step>& steps) {
    auto [whole, encoded] = WholeAndEncoded(bytes);
    Played expected = Mix(whole, false, blocks, steps);
    Played streamed = Mix(encoded, true, blocks, steps);
    // Two silent mixes would match perfectly, so the reference must have an audible level first.
    ASSERT_GT(Rms(expected.mix, 0, expected.mix.size() / 2), 0.01) << "the reference is silent";
    // Finds the largest difference and reports it once instead of failing on thousands of samples.
    // The strict comparison keeps the earliest of equal differences, and halving the index turns a
    // sample into a frame.
    size_t worst = 0;
    for (size_t i = 0; i < expected.mix.size(); ++i)
      if (std::fabs(expected.mix[i] - streamed.mix[i]) > std::fabs(expected.mix[worst] - streamed.mix[worst]))
        worst = i;
    EXPECT_NEAR(streamed.mix[worst], expected.mix[worst], 1e-5f) << "first worst at frame " << worst / 2;
    EXPECT_EQ(streamed.playing, expected.playing);
    EXPECT_EQ(streamed.paused, expected.paused);
    // The stream must last exactly as long as the play: gone once the clip has ended, still there
    // if it is playing.
    EXPECT_EQ(streamed.streamed, streamed.playing);
    EXPECT_NEAR(streamed.time, expected.time, 1e-4);
  }

  Node* node = nullptr;
};

TEST_F(ClipStreamTest, TheStreamedMixEqualsTheWholeClipsThroughEveryOperation) {
  auto pause = [](AudioChannel& c) { c.Pause(); };
  auto resume = [](AudioChannel& c) { c.UnPause(); };
  auto pitch = [](float p) { return [p](AudioChannel& c) { c.SetPitch(p); }; };
  auto loop = [](bool on) { return [on](AudioChannel& c) { c.SetLoop(on); }; };
  // Volume falls from 1 at block 0 to 0.025 at block 39, is 0 at block 40, and climbs back to 0.95
  // at block 59.
  std::vector<Step> fade;
  for (size_t b = 0; b < 40; ++b) fade.push_back({b, [b](AudioChannel& c) { c.SetVolume(1.0f - float(b) / 40); }});
  for (size_t b = 40; b < 60; ++b) fade.push_back({b, [b](AudioChannel& c) { c.SetVolume(float(b - 40) / 20); }});
  struct Case {
    const char* name;
    int format;
    int rate;
    double seconds;
    size_t blocks;
    std::vector<Step> steps;
  };
  // Block counts are chosen against 60 blocks a second. The 1.5 s clip ends at block 90 of 120,
  // leaving silence to compare. The 0.7 s loop at pitch 1.1 covers about 3.67 s of clip in 200
  // blocks and so wraps five times. The 0.9 s loop is 54 blocks long, so turning looping off at
  // block 70 falls in the second pass, which ends near block 108.
  const std::vector<Case> cases = {
      {"plays out and stops at its end", kWav, kRate, 1.5, 120, {}},
      {"pause and resume", kOgg, kRate, 2.0, 100, {{10, pause}, {30, resume}, {50, pause}, {51, resume}}},
      {"pitch up, then down", kOgg, kRate, 3.0, 150, {{0, pitch(1.37f)}, {40, pitch(0.8f)}}},
      {"a fade out and in", kFlac, kRate, 2.0, 80, fade},
      {"loop wraps at a fractional pitch", kWav, kRate, 0.7, 200, {{0, loop(true)}, {0, pitch(1.1f)}}},
      {"loop turned off ends the pass", kOgg, kRate, 0.9, 200, {{0, loop(true)}, {70, loop(false)}}},
      {"stop, then play again",
       kOgg,
       kRate,
       2.0,
       60,
       {{20, [](AudioChannel& c) { c.Stop(); }}, {25, [](AudioChannel& c) { c.Play(); }}}},
      {"a moved time starts the decoder there",
       kFlac,
       kRate,
       3.0,
       60,
       {{10, [](AudioChannel& c) { c.SetTime(2.0f); }}}},
      {"a resampled file, looping", kOgg, 44100, 1.2, 150, {{0, loop(true)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameMix(Encode(c.format, c.rate, 2, Music(c.seconds, c.rate)), c.blocks, c.steps);
  }
}

// Renders one second in a single call, faster than the decoder can supply it, lets the decoder
// catch up, then renders a tenth of a second more. The result is checked against an uninterrupted
// mix of the decoded clip.
TEST_F(ClipStreamTest, ForADeviceAShortfallIsSilenceAndThePlayGoesOnWhereItStopped) {
  struct Device : AudioOutput {
    void Write(const float*, size_t) override {}
    // Marks the output as a device, so the mixer fills a shortfall with silence instead of waiting
    // for the decoder.
    bool RealTime() const override { return true; }
  };
  auto [whole, encoded] = WholeAndEncoded(Encode(kOgg, kRate, 2, Music(4.0, kRate)));
  const size_t first = kRate, second = kRate / 10;
  // Made before the device output is installed. The extra block makes up for the rounded-down
  // division, so the reference covers every frame compared below. At pitch 2 the 4 s clip lasts 2
  // s, so it does not end within the 1.1 s rendered.
  Played expected = Mix(whole, false, (first + second) / kBlock + 1, {{0, [](AudioChannel& c) { c.SetPitch(2); }}});

  AudioMixer::Instance().UseOutput(std::make_unique<Device>());
  auto* channel = node->AddComponent<AudioChannel>();
  channel->SetStreaming(true);
  channel->SetClip(encoded);
  channel->SetPitch(2);
  channel->Play();
  // At pitch 2 one second of mix needs two of clip, more than the decoder keeps ahead.
  std::vector<float> mix(2 * (first + second));
  AudioMixer::Instance().Render(mix.data(), first);
  // The channel's time is in clip seconds, and at pitch 2 a mix frame uses up two clip frames. A
  // time of 0.5 s would therefore mean a quarter of a second was heard.
  const size_t heard = size_t(std::lround(channel->Time() * kRate / 2));
  ASSERT_GT(heard, 0u);
  // Without a shortfall in the first render the rest of the test would prove nothing.
  ASSERT_LT(heard, first);
  // The second render needs 2 * second clip frames; waiting for those and four more keeps it from
  // running short too.
  while (channel->Streamed()->Stream().BufferedFrames() < 2 * second + 4)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  AudioMixer::Instance().Render(mix.data() + 2 * first, second);

  // The first frame after the gap, f == first, is compared with reference frame `heard`, so the
  // silent stretch must not have used up any of the clip.
  for (size_t f = 0; f < first + second; ++f) {
    // Until the shortfall the clip, then silence, then the clip again from where it stopped.
    float want = f < heard ? expected.mix[2 * f] : f < first ? 0.0f : expected.mix[2 * (f - first + heard)];
    ASSERT_NEAR(mix[2 * f], want, 1e-5f) << "frame " << f << " of " << heard << " heard in the first second";
  }
}

TEST_F(ClipStreamTest, OnlyClipsOverTheThresholdLoadEncodedAndOthersPlayWhole) {
  struct Case {
    double seconds;
    float threshold;
    bool encoded;
  };
  // The 2 s clip appears on both sides of the limit, so the threshold decides and not the length
  // alone.
  for (Case c : {Case{2.0, 10.0f, false}, Case{11.0, 10.0f, true}, Case{2.0, 1.5f, true}, Case{2.0, 2.5f, false}}) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s against " << c.threshold << " s");
    AudioClip::SetStreamAbove(c.threshold);
    std::string error;
    auto clip = LoadClip("clip", Encode(kOgg, kRate, 2, Music(c.seconds, kRate)), kRate, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->IsEncoded(), c.encoded);
    EXPECT_NEAR(clip->Length(), c.seconds, 0.01);
  }

  // A channel not set to stream (a one-shot) decodes an encoded clip whole when it starts.
  AudioClip::SetStreamAbove(1.0f);
  // Two seconds against a threshold of one, so the clip loads encoded and Play has something to
  // decode.
  auto clip = LoadClip("clip", Encode(kOgg, kRate, 2, Music(2.0, kRate)), kRate);
  auto* channel = node->AddComponent<AudioChannel>();
  channel->SetClip(clip);
  channel->Play();
  EXPECT_FALSE(channel->Streamed());
  // Decoding changes the shared clip itself, not just this channel: it now holds 2 s of samples
  // for two channels.
  EXPECT_FALSE(clip->IsEncoded());
  EXPECT_EQ(clip->Samples().size(), size_t(2 * kRate * 2));
  EXPECT_TRUE(channel->IsPlaying());
}

TEST_F(ClipStreamTest, DamagedDataMidStreamEndsThePlayWithALogLine) {
  const std::vector<uint8_t> good = Encode(kFlac, kRate, 2, Music(3.0, kRate));
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"garbled in the middle",
       [](std::vector<uint8_t>& b) {
         // Overwrites 4000 bytes from the midpoint with a fixed pattern, so the damage is the same
         // on every run.
         for (size_t i = b.size() / 2; i < b.size() / 2 + 4000; ++i) b[i] = uint8_t(i * 7);
       }},
      {"cut off half way", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    AudioClip::SetStreamAbove(1.0f);
    std::string error;
    auto clip = LoadClip("broken", bytes, kRate, &error);
    ASSERT_TRUE(clip && clip->IsEncoded()) << "the damage is past what opening reads: " << error;
    sprout::testing::LogCapture log;
    // 240 blocks are 4 s, longer than the undamaged 3 s clip. Having stopped is therefore no proof
    // by itself; the log line and the audible span below show that the damage ended the play.
    Played played = Mix(clip, true, 240, {});
    EXPECT_FALSE(played.playing);
    EXPECT_FALSE(played.streamed);
    EXPECT_TRUE(log.Contains("audio: broken: the stream stopped on damaged data (corrupt audio data"))
        << (log.lines.empty() ? "no log line" : log.lines.back().text);
    // Rendering goes on for many blocks after the stop, yet the damage is reported once.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    // What decoded before the damage was heard.
    CapturedOutput heard;
    heard.samples = played.mix;
    auto [first, last] = heard.AudibleSpan();
    EXPECT_LT(first, 10u);
    // The damage starts at half the bytes, around the middle of the 3 s clip, so sound must last
    // beyond 1 s but end before 3 s.
    EXPECT_GT(last, size_t(kRate));
    EXPECT_LT(last, size_t(3 * kRate));
  }
}

TEST_F(ClipStreamTest, BundlesAndFoldersStreamTheirLongClips) {
  // The threshold is left at its default in this test, so 11 s has to be long enough to load
  // encoded from both places.
  const std::vector<uint8_t> bytes = Encode(kOgg, kRate, 2, Music(11.0, kRate));
  TempFolder folder;
  AppPaths::Set(folder.Path().string(), (folder.Path() / "data").string(), (folder.Path() / "settings").string());
  BuiltinAssets::Clear();
  folder.Write("Resources/Music/long.ogg", std::string(bytes.begin(), bytes.end()));
  const std::string bundlePath = (folder.Path() / "ab-music").string();
  WriteBundle(bundlePath, "ab/music", {{"Music/long.ogg", AssetType::AudioClip, bytes, {}}});
  auto bundle = AssetBundle::LoadFromFile(bundlePath);
  ASSERT_TRUE(bundle);

  auto [whole, unused] = WholeAndEncoded(bytes);
  // Only the first 90 blocks, 1.5 s, are compared; that is enough to show that both sources stream
  // the same sound.
  const std::vector<float> expected = Mix(whole, false, 90, {}).mix;
  struct Case {
    const char* from;
    std::shared_ptr<AudioClip> clip;
  };
  // The folder clip is asked for without its extension, the bundled one by its full entry name.
  const Case cases[] = {{"a folder", BuiltinAssets::Load<AudioClip>("Music/long")},
                        {"a bundle", bundle->LoadAsset<AudioClip>("Music/long.ogg")}};
  // The bundle's clip streams from the bundle's own bytes, which it keeps once the file data goes.
  bundle->Unload(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ASSERT_TRUE(c.clip);
    EXPECT_TRUE(c.clip->IsEncoded());
    std::vector<float> streamed = Mix(c.clip, true, 90, {}).mix;
    ASSERT_EQ(streamed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(streamed[i], expected[i], 1e-5f) << "sample " << i;
  }
  BuiltinAssets::Clear();
  // The paths are shared by the process and point into the temporary folder, so they are reset
  // before that folder goes.
  AppPaths::Set("", "", "");
}

TEST_F(ClipStreamTest, ABundledClipWhoseBytesChangedIsRefusedOnLoad) {
  TempFolder folder;
  const std::string path = (folder.Path() / "ab-music").string();
  WriteBundle(path, "ab/music",
              {{"Music/long.ogg", AssetType::AudioClip, Encode(kOgg, kRate, 2, Music(11.0, kRate)), {}}});
  std::string bytes = ReadWholeFile(path);
  // Flips one bit in the middle of the file. The 11 s clip makes up nearly all of the bundle, so
  // the change lands in its data.
  bytes[bytes.size() / 2] ^= 0x20;
  folder.Write("ab-music", bytes);
  auto bundle = AssetBundle::LoadFromFile(path);
  // Opening the bundle still succeeds; the changed bytes are noticed only when the entry is
  // loaded.
  ASSERT_TRUE(bundle);
  try {
    bundle->LoadAsset<AudioClip>("Music/long.ogg");
    ADD_FAILURE() << "a changed entry loaded";
  } catch (const AssetError& e) {
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace sprout::engine::testing
