// Mixer throughput: 64 looping stereo channels at 48 kHz, as milliseconds of mixing per second
// of audio and the real-time factor (goal: at least 200x on one core).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/AudioMixer.h"

using sprout::engine::AudioChannel;
using sprout::engine::AudioClip;
using sprout::engine::AudioMixer;
using sprout::engine::Node;
using sprout::engine::PcmSound;

namespace {

std::shared_ptr<AudioClip> StereoTone(double seconds, double hz) {
  PcmSound sound{2, AudioMixer::kRate, {}};
  size_t frames = size_t(seconds * AudioMixer::kRate);
  sound.samples.resize(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    auto v = int16_t(2000 * std::sin(2 * M_PI * hz * double(f) / AudioMixer::kRate));
    sound.samples[2 * f] = v;
    sound.samples[2 * f + 1] = int16_t(-v);
  }
  return std::make_shared<AudioClip>("tone", std::move(sound));
}

// Best of five runs of `seconds` of audio mixed in frame-sized blocks; milliseconds per second.
double MixMillisecondsPerSecond(float pitch, double seconds) {
  Node* node = Node::Create("Speakers");
  // No frame loop here: the mix is driven block by block, as the frame hook would.
  for (int i = 0; i < 64; ++i) {
    auto* channel = node->AddComponent<AudioChannel>();
    // Clip lengths differ so the loops wrap at different moments, as real ones do.
    channel->SetClip(StereoTone(1.0 + 0.013 * i, 110.0 + 7 * i));
    channel->SetLoop(true);
    channel->SetVolume(0.5f);
    channel->SetPitch(pitch);
    channel->Play();
  }
  const size_t block = AudioMixer::kRate / 60;
  std::vector<float> out(block * 2);
  const size_t blocks = size_t(seconds * 60);
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (size_t b = 0; b < blocks; ++b) AudioMixer::Instance().Render(out.data(), block);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  sprout::engine::Scene::Active().DestroyAllNow();
  return best * 1000.0 / seconds;
}

}  // namespace

int main() {
  const double seconds = 20;
  for (float pitch : {1.0f, 1.1f}) {
    double ms = MixMillisecondsPerSecond(pitch, seconds);
    std::printf("mix 64 looping stereo channels at 48 kHz, pitch %.1f: %.2f ms per second of audio, %.0fx real time\n",
                pitch, ms, 1000.0 / ms);
  }
  return 0;
}
