#include "engine/audio/WavFileOutput.h"

#include <sndfile.h>

namespace sprout::engine {

std::unique_ptr<WavFileOutput> WavFileOutput::Open(const std::string& path, int rate, std::string* why) {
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
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::unique_ptr<WavFileOutput>(new WavFileOutput(file));
}

WavFileOutput::~WavFileOutput() { Close(); }

void WavFileOutput::Write(const float* frames, size_t count) {
  if (file_) sf_writef_float(file_, frames, sf_count_t(count));
}

void WavFileOutput::Close() {
  if (file_) sf_close(file_);
  file_ = nullptr;
}

}  // namespace sprout::engine
