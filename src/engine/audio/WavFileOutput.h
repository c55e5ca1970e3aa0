#pragma once

#include <memory>
#include <string>

#include "engine/audio/AudioOutput.h"

typedef struct sf_private_tag SNDFILE;

namespace sprout::engine {

// The mix as a 16-bit stereo WAV file. Its header is kept up to date after every write, so the
// file is whole even when the process ends without closing it.
class WavFileOutput : public AudioOutput {
 public:
  // None, and why, when the file cannot be created.
  static std::unique_ptr<WavFileOutput> Open(const std::string& path, int rate, std::string* why);
  ~WavFileOutput() override;

  void Write(const float* frames, size_t count) override;
  void Close() override;

 private:
  explicit WavFileOutput(SNDFILE* file) : file_(file) {}
  SNDFILE* file_;
};

}  // namespace sprout::engine
