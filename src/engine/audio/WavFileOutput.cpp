/*
 * Writes the mix to a WAV file through libsndfile, optionally dropping the silence before the
 * first sound. Open creates the file, Write appends blocks, and Close, also run by the destructor,
 * clears file_ so that later calls do nothing.
 */
#include "engine/audio/WavFileOutput.h"

#include <sndfile.h>

#include <algorithm>

namespace sprout::engine {

std::unique_ptr<WavFileOutput> WavFileOutput::Open(const std::string& path, int rate, std::string* why, Start start) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    if (why) *why = "cannot write " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  // Samples beyond full scale are held at the 16-bit limit instead of wrapping round.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::unique_ptr<WavFileOutput>(new WavFileOutput(file, start == Start::AtFirstSound));
}

WavFileOutput::~WavFileOutput() { Close(); }

void WavFileOutput::Write(const float* frames, size_t count) {
  if (!file_) return;
  if (waitingForSound_) {
    const float* first = std::find_if(frames, frames + 2 * count, [](float s) { return s != 0.0f; });
    if (first == frames + 2 * count) return;
    waitingForSound_ = false;
    // From the frame that holds the first sound.
    size_t skipped = size_t(first - frames) / 2;
    frames += 2 * skipped;
    count -= skipped;
  }
  sf_writef_float(file_, frames, sf_count_t(count));
}

void WavFileOutput::Close() {
  if (file_) sf_close(file_);
  file_ = nullptr;
}

}  // namespace sprout::engine
