// Streamed music: the memory a 3-minute Ogg Vorbis track takes while it plays (goal: at most 4 MB
// over idle), against the same track decoded whole, and the mixer's cost for two streamed tracks
// against two whole ones, in one run with the ratio.
#include <malloc.h>
#include <sndfile.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/AppPaths.h"
#include "engine/Memory.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BuiltinAssets.h"
#include "engine/assets/BundleWriter.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/StreamedPlayback.h"

namespace fs = std::filesystem;
using namespace sprout::engine;

namespace {

constexpr int kRate = AudioMixer::kRate;
constexpr size_t kBlock = kRate / 60;
constexpr double kTrackSeconds = 180;

// A music-like track written a second at a time, so making it never holds the whole signal.
void WriteTrack(const fs::path& file, double seconds) {
  fs::create_directories(file.parent_path());
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!out) throw std::runtime_error(std::string("cannot write the track: ") + sf_strerror(nullptr));
  std::vector<float> second(size_t(kRate) * 2);
  // A little noise, as recordings have, keeps the encoder's bit rate near a real track's.
  uint32_t noise = 12345;
  auto hiss = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return float(noise >> 8) / float(1u << 24) - 0.5f;
  };
  const double notes[] = {220.0, 261.63, 329.63, 392.0, 349.23, 293.66};
  for (int s = 0; s < int(seconds); ++s) {
    for (int f = 0; f < kRate; ++f) {
      double t = double(f) / kRate;
      double note = notes[(s * 2 + f / (kRate / 2)) % 6];
      double beat = std::fmod(t, 0.5);
      double v = 0.3 * std::exp(-5.0 * beat) * std::sin(2 * M_PI * note * t) + 0.05 * std::sin(2 * M_PI * 55.0 * t);
      second[2 * size_t(f)] = float(v) + 0.03f * hiss();
      second[2 * size_t(f) + 1] = float(v * 0.8 + 0.02 * std::sin(2 * M_PI * 660.0 * t)) + 0.03f * hiss();
    }
    sf_writef_float(out, second.data(), kRate);
  }
  sf_close(out);
}

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == std::string(field) + ":") {
      status >> value;
      return value;
    }
    std::getline(status, key);
  }
  return -1;
}

// Starts a new peak: the kernel forgets the highest resident size so far.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Mb(long kb) { return double(kb) / 1024.0; }
double Mb(uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::shared_ptr<AudioClip> LoadTrack() {
  BuiltinAssets::Clear();
  return BuiltinAssets::Load<AudioClip>("Music/track");
}

// Loads the track one way; `holds` says what stays in memory besides the clip.
struct Road {
  const char* holds;
  std::function<std::shared_ptr<AudioClip>()> load;
};

// Plays the track to its end as music, mixing block by block as fast as the decoder allows; the
// highest resident size and heap in use on the way. The clip is handed back, still loaded.
std::shared_ptr<AudioClip> MeasureMemory(const Road& road) {
  Node* node = Node::Create("Music");
  const long idle = StatusKb("VmRSS");
  const uint64_t idleHeap = ReadAllocatorStats().allocated;

  auto clip = road.load();
  if (!clip || !clip->IsEncoded()) throw std::runtime_error("the track did not load encoded");
  const long loaded = StatusKb("VmRSS");
  const uint64_t loadedHeap = ReadAllocatorStats().allocated;

  ResetPeak();
  auto* channel = node->AddComponent<AudioChannel>();
  channel->SetStreaming(true);
  channel->SetClip(clip);
  channel->Play();
  std::vector<float> out(kBlock * 2);
  uint64_t peakHeap = 0;
  size_t blocks = 0;
  while (channel->IsPlaying()) {
    AudioMixer::Instance().Render(out.data(), kBlock);
    if (++blocks % 30 == 0) peakHeap = std::max(peakHeap, ReadAllocatorStats().allocated);
  }
  const long playingPeak = StatusKb("VmHWM");
  channel->Destroy();
  Scene::Active().DestroyAllNow();

  std::printf("  %s; %.1f s played:\n", road.holds, double(blocks * kBlock) / kRate);
  std::printf("    resident peak while playing: %.2f MB over idle (goal <= 4), %.2f MB over the loaded clip\n",
              Mb(playingPeak - idle), Mb(playingPeak - loaded));
  std::printf("    heap in use, highest sample while playing: %.2f MB over idle, %.2f MB over the loaded clip\n",
              Mb(peakHeap - idleHeap), Mb(peakHeap - loadedHeap));
  return clip;
}

void MeasureMemoryOnEveryRoad(const fs::path& bundleFile) {
  std::printf("3-minute Ogg Vorbis track (%.2f MB file) played as streamed music, loaded from\n",
              Mb(uint64_t(fs::file_size(AppPaths::resourcesFolder + "/Music/track.ogg"))));
  std::shared_ptr<AssetBundle> bundle;
  const Road roads[] = {
      {"a folder (the clip keeps the file's bytes)", [] { return LoadTrack(); }},
      {"a bundle, unloaded once the clip is taken",
       [&] {
         auto opened = AssetBundle::LoadFromFile(bundleFile.string());
         auto clip = opened->LoadAsset<AudioClip>("Music/track.ogg");
         opened->Unload(false);
         return clip;
       }},
      {"a bundle kept loaded (the clip shares its bytes)",
       [&] {
         bundle = AssetBundle::LoadFromFile(bundleFile.string());
         return bundle->LoadAsset<AudioClip>("Music/track.ogg");
       }},
  };
  for (const Road& road : roads) MeasureMemory(road);
  bundle.reset();
  BuiltinAssets::Clear();

  const long idle = StatusKb("VmRSS");
  auto clip = LoadTrack();
  ResetPeak();
  clip->DecodeWhole();
  std::printf("  the same track decoded whole: %.2f MB of samples, resident peak %.2f MB over idle\n",
              Mb(uint64_t(clip->Samples().size() * sizeof(int16_t))), Mb(StatusKb("VmHWM") - idle));
  BuiltinAssets::Clear();
}

// Mixer time (the main thread's share) for `seconds` of two tracks; between blocks the decoders are
// given time to stay ahead, as they have in real time, and that wait is not counted.
struct MixCost {
  double mixMs = 0;     // main-thread CPU per second of audio
  double decodeMs = 0;  // the other threads' CPU per second of audio
};

MixCost TwoTracks(const std::shared_ptr<AudioClip>& a, const std::shared_ptr<AudioClip>& b, bool streaming,
                  double seconds) {
  Node* node = Node::Create("Tracks");
  std::vector<AudioChannel*> channels;
  for (const auto& clip : {a, b}) {
    auto* channel = node->AddComponent<AudioChannel>();
    channel->SetStreaming(streaming);
    channel->SetClip(clip);
    channel->SetLoop(true);
    channel->SetVolume(0.5f);
    channel->Play();
    channels.push_back(channel);
  }
  std::vector<float> out(kBlock * 2);
  const size_t blocks = size_t(seconds * 60);
  double mixing = 0;
  const double processStart = ProcessCpuSeconds();
  const double threadStart = ThreadCpuSeconds();
  for (size_t i = 0; i < blocks; ++i) {
    for (AudioChannel* channel : channels)
      while (channel->Streamed() && channel->Streamed()->Stream().BufferedFrames() < kBlock + 4)
        std::this_thread::yield();
    const double before = ThreadCpuSeconds();
    AudioMixer::Instance().Render(out.data(), kBlock);
    mixing += ThreadCpuSeconds() - before;
  }
  const double others = (ProcessCpuSeconds() - processStart) - (ThreadCpuSeconds() - threadStart);
  Scene::Active().DestroyAllNow();
  return {mixing * 1000 / seconds, std::max(others, 0.0) * 1000 / seconds};
}

// A device-like output: the mixer never waits for a stream, as on a phone.
struct RealTimeSink : AudioOutput {
  void Write(const float*, size_t) override {}
  bool RealTime() const override { return true; }
};

void MeasureMixing() {
  auto streamedA = LoadTrack();
  auto streamedB = LoadTrack();
  auto wholeA = LoadTrack();
  auto wholeB = LoadTrack();
  wholeA->DecodeWhole();
  wholeB->DecodeWhole();
  AudioMixer::Instance().UseOutput(std::make_unique<RealTimeSink>());
  const double seconds = 60;
  MixCost whole{1e300, 0}, streamed{1e300, 0};
  for (int run = 0; run < 3; ++run) {
    MixCost w = TwoTracks(wholeA, wholeB, false, seconds);
    MixCost s = TwoTracks(streamedA, streamedB, true, seconds);
    if (w.mixMs < whole.mixMs) whole = w;
    if (s.mixMs < streamed.mixMs) streamed = s;
  }
  AudioMixer::Instance().CloseOutput();
  std::printf("mixing two looping stereo tracks at 48 kHz, best of 3 runs of %.0f s:\n", seconds);
  std::printf("  whole clips:    %.3f ms of mixer time per second of audio\n", whole.mixMs);
  std::printf(
      "  streamed clips: %.3f ms of mixer time per second of audio (ratio %.2fx whole), "
      "and %.2f ms on the decoder threads\n",
      streamed.mixMs, streamed.mixMs / whole.mixMs, streamed.decodeMs);
}

}  // namespace

int main() {
  // A fixed threshold: large blocks are always mapped on their own and go back to the system when
  // freed, so the resident size follows what is live rather than what the heap kept from before.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  fs::path app = fs::temp_directory_path() / ("sprout-stream-bench-" + std::to_string(::getpid()));
  const fs::path track = app / "Resources/Music/track.ogg";
  const fs::path bundleFile = app / "ab-music";
  WriteTrack(track, kTrackSeconds);
  {
    std::ifstream in(track, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    WriteBundle(bundleFile.string(), "ab/music", {{"Music/track.ogg", AssetType::AudioClip, std::move(bytes), {}}});
  }
  AppPaths::Set(app.string(), (app / "data").string(), (app / "settings.json").string());
  int code = 0;
  try {
    MeasureMemoryOnEveryRoad(bundleFile);
    MeasureMixing();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio_stream_bench: %s\n", e.what());
    code = 1;
  }
  fs::remove_all(app);
  return code;
}
