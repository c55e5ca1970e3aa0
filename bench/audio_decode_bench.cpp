// Decoding a 3-minute Ogg Vorbis clip into a mixer-ready clip, against oggdec and sndfile-convert
// turning the same file into WAV, in the same run (goal: ours / peer at most 1.2).
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/ClipDecoder.h"

namespace fs = std::filesystem;

namespace {

double BestOf(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Three minutes of a chord with a slow tremolo, something like music for the encoder.
void WriteOgg(const fs::path& file, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!out) {
    std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), sf_strerror(nullptr));
    std::exit(1);
  }
  std::vector<float> block(2 * 4096);
  const long total = 180L * rate;
  for (long at = 0; at < total; at += 4096) {
    for (int i = 0; i < 4096; ++i) {
      double t = double(at + i) / rate;
      double v = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                 0.1 * std::sin(2 * M_PI * 329.6 * t);
      v *= 0.75 + 0.25 * std::sin(2 * M_PI * 0.5 * t);
      block[2 * i] = float(v);
      block[2 * i + 1] = float(v * 0.9);
    }
    sf_writef_float(out, block.data(), 4096);
  }
  sf_close(out);
}

std::vector<uint8_t> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

void Figures(const fs::path& work, int rate) {
  const fs::path ogg = work / ("music-" + std::to_string(rate) + ".ogg");
  if (!fs::exists(ogg)) WriteOgg(ogg, rate);
  const auto bytes = ReadAll(ogg);
  // Reading the file is part of our side too, as it is of the peers'.
  double ours = BestOf(5, [&] {
    auto file = ReadAll(ogg);
    auto clip = sprout::engine::DecodeClip(file, sprout::engine::AudioMixer::kRate);
    if (!clip) std::exit(1);
  });
  std::printf("decode 3-minute Ogg at %d Hz (%zu KiB) to a %d Hz clip: %.3f s\n", rate, bytes.size() / 1024,
              sprout::engine::AudioMixer::kRate, ours);
  const fs::path wav = work / "out.wav";
  struct Peer {
    const char* tool;
    std::string command;
  };
  const Peer peers[] = {
      {"oggdec", "oggdec -Q -o '" + wav.string() + "' '" + ogg.string() + "'"},
      {"sndfile-convert", "sndfile-convert -pcm16 '" + ogg.string() + "' '" + wav.string() + "'"},
  };
  for (const Peer& peer : peers) {
    if (!Have(peer.tool)) {
      std::printf("  %s: not installed, skipped\n", peer.tool);
      continue;
    }
    double theirs = BestOf(5, [&] { Run(peer.command); });
    std::printf("  %-16s %.3f s to WAV; ours / %s = %.2f\n", peer.tool, theirs, peer.tool, ours / theirs);
  }
}

}  // namespace

int main() {
  const char* dir = std::getenv("SPROUT_BENCH_DIR");
  const fs::path work = fs::path(dir ? dir : fs::temp_directory_path().string()) / "sprout-audio-bench";
  fs::create_directories(work);
  // At the mixer's rate nothing is resampled; at 44.1 kHz the resampler's share shows.
  Figures(work, 48000);
  Figures(work, 44100);
  fs::remove_all(work);
  return 0;
}
