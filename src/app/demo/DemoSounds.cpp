/*
 * Synthesizes the demo's music loop and click as interleaved stereo floats, left sample then
 * right, and encodes them through libsndfile. The generators and the encoder share one sample
 * rate, so sample counts and playing times agree. A separate reader goes the other way, decoding a
 * finished mix to report its length and loudest sample.
 */
#include "app/demo/DemoSounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace sprout::app {

namespace {

constexpr int kRate = 44100;

void Write(const std::filesystem::path& file, int format, const std::vector<float>& stereo) {
  std::filesystem::create_directories(file.parent_path());
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = format;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!out) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
  // libsndfile counts in frames here, one sample per channel, so the stereo sample count is
  // halved.
  sf_writef_float(out, stereo.data(), sf_count_t(stereo.size() / 2));
  sf_close(out);
}

// Six bars of plucked arpeggios (A minor, F, C, G, A minor, E), four beats each; every note dies
// away before the next, and the loop comes round on the first. Twelve seconds: long enough to
// stream.
std::vector<float> MusicLoop() {
  const double chords[][4] = {{220.0, 261.63, 329.63, 261.63}, {174.61, 220.0, 261.63, 220.0},
                              {130.81, 164.81, 196.0, 164.81}, {196.0, 246.94, 293.66, 246.94},
                              {220.0, 261.63, 329.63, 261.63}, {164.81, 207.65, 246.94, 207.65}};
  const size_t beat = kRate / 2;
  // 6 chords x 4 notes x 22050 frames x 2 channels: 1,058,400 floats, or 529,200 frames, which
  // last 12 seconds at 44100 Hz.
  std::vector<float> out(std::size(chords) * 4 * beat * 2);
  size_t at = 0;
  for (const auto& chord : chords)
    for (double note : chord)
      for (size_t i = 0; i < beat; ++i, ++at) {
        double t = double(i) / kRate;
        double v = 0.3 * std::exp(-4.0 * t) * (std::sin(2 * M_PI * note * t) + 0.3 * std::sin(4 * M_PI * note * t));
        out[2 * at] = float(v);
        out[2 * at + 1] = float(v * 0.8);
      }
  return out;
}

std::vector<float> Click() {
  // 1764 frames, or 40 ms, by which time the decay has brought the click below one percent of its
  // starting level.
  const size_t frames = kRate / 25;
  std::vector<float> out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    double t = double(i) / kRate;
    float v = float(0.6 * std::exp(-120.0 * t) * std::sin(2 * M_PI * 1800 * t));
    out[2 * i] = out[2 * i + 1] = v;
  }
  return out;
}

}  // namespace

void WriteDemoSounds(const std::filesystem::path& resources) {
  Write(resources / "Music/loop.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, MusicLoop());
  Write(resources / "Sound/click.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Click());
}

DemoMix ReadDemoMix(const std::filesystem::path& wav) {
  SF_INFO info{};
  SNDFILE* in = sf_open(wav.c_str(), SFM_READ, &info);
  if (!in) return {};
  DemoMix mix;
  mix.seconds = double(info.frames) / info.samplerate;
  std::vector<float> block(4096 * size_t(info.channels));
  sf_count_t got;
  // The last block is usually short, so only the samples just read are scanned; the rest of the
  // buffer still holds the block before.
  while ((got = sf_readf_float(in, block.data(), 4096)) > 0)
    for (sf_count_t i = 0; i < got * info.channels; ++i) mix.peak = std::max(mix.peak, std::fabs(block[size_t(i)]));
  sf_close(in);
  return mix;
}

}  // namespace sprout::app
