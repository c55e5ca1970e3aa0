#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "core/ResourcesUtil.h"
#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "engine/assets/BuiltinAssets.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/WavFileOutput.h"
#include "engine/audio_fixture.h"
#include "hotupdate/JsonResTool.h"
#include "resources/LoaderManager.h"

namespace sprout::testing {

// An app package whose built-in resources the test fills with clips, a running loader, an
// AudioManager on its own node, and the mix written to a WAV file that the test reads back.
class AudioTest : public engine::testing::EngineTest {
 protected:
  static constexpr int kRate = engine::AudioMixer::kRate;
  // Frames run 1/60 s: 800 sample frames each.
  static constexpr size_t kFrame = kRate / 60;

  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(root.Path() / "app" / "StreamingAssets");
    std::filesystem::create_directories(Builtin());
    std::filesystem::create_directories(Data());
    engine::AppPaths::Set((root.Path() / "app").string(), Data().string(), (root.Path() / "settings.json").string());
    ResourcesUtil::STREAMING_ASSETS_URL = (root.Path() / "app" / "StreamingAssets").string() + "/";
    ResourcesUtil::LOCAL_RES_PATH = Data().string() + "/";
    JsonResTool::cacheData.clear();
    engine::BuiltinAssets::Clear();
    listener_ = engine::Log::Instance().AddListener(
        [this](const std::string& m, const std::string&, engine::LogLevel level) { lines.emplace_back(level, m); });
    std::string error;
    auto wav = engine::WavFileOutput::Open(MixFile(), kRate, &error);
    ASSERT_TRUE(wav) << error;
    engine::AudioMixer::Instance().UseOutput(std::move(wav));
    engine::AudioMixer::Instance().SetAppPaused(false);
    loader = engine::Node::Create("Root")->AddComponent<LoaderManager>();
    manager = engine::Node::Create("Audio")->AddComponent<AudioManager>();
  }
  void TearDown() override {
    engine::AudioMixer::Instance().CloseOutput();
    engine::Log::Instance().RemoveListener(listener_);
    EngineTest::TearDown();
    engine::BuiltinAssets::Clear();
    engine::AppPaths::Set("", "", "");
  }

  std::filesystem::path Builtin() const { return root.Path() / "app" / "Resources"; }
  std::filesystem::path Data() const { return root.Path() / "data"; }
  std::string MixFile() const { return root / "mix.wav"; }

  void WriteResource(const std::string& path, const std::vector<uint8_t>& bytes) {
    root.Write("app/Resources/" + path, std::string(bytes.begin(), bytes.end()));
  }
  // A built-in WAV clip of a steady 440 Hz tone at `amplitude`.
  void WriteTone(const std::string& path, double seconds, float amplitude = 0.5f) {
    WriteResource(path, engine::testing::EncodeWav(kRate, 2, engine::testing::Tone(seconds, kRate, 2, 440, amplitude)));
  }

  static void Frames(int count) { engine::Loop::Instance().RunFrames(count); }

  // Closes the WAV output and reads the whole mix back (interleaved stereo).
  std::vector<float> Mix() {
    engine::AudioMixer::Instance().CloseOutput();
    SF_INFO info{};
    SNDFILE* file = sf_open(MixFile().c_str(), SFM_READ, &info);
    EXPECT_TRUE(file) << sf_strerror(nullptr);
    if (!file) return {};
    std::vector<float> frames(size_t(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    return frames;
  }
  // RMS of the left channel in each 50 ms window of frames [from, to).
  static std::vector<double> WindowRms(const std::vector<float>& mix, size_t from, size_t to) {
    std::vector<double> out;
    const size_t window = kRate / 20;
    for (size_t at = from; at + window <= to; at += window) out.push_back(engine::testing::Rms(mix, at, at + window));
    return out;
  }
  // Frame index after the last audible frame of the mix (0 when silent).
  static size_t AudibleEnd(const std::vector<float>& mix) {
    for (size_t f = mix.size() / 2; f > 0; --f)
      if (std::fabs(mix[2 * (f - 1)]) > 1e-3f) return f;
    return 0;
  }
  static size_t AudibleStart(const std::vector<float>& mix) {
    for (size_t f = 0; f < mix.size() / 2; ++f)
      if (std::fabs(mix[2 * f]) > 1e-3f) return f;
    return mix.size() / 2;
  }

  size_t Channels() const { return manager->node().GetComponents<engine::AudioChannel>().size(); }
  int CountLines(engine::LogLevel level, const std::string& text) const {
    int count = 0;
    for (auto& [l, message] : lines)
      if (l == level && message.find(text) != std::string::npos) ++count;
    return count;
  }

  engine::testing::TempFolder root;
  LoaderManager* loader = nullptr;
  AudioManager* manager = nullptr;
  std::vector<std::pair<engine::LogLevel, std::string>> lines;

 private:
  int listener_ = 0;
};

}  // namespace sprout::testing
