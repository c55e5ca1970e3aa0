// DecodeClip on arbitrary bytes either refuses them with a reason or gives a clip whose samples
// fill whole frames of at most two channels at the asked rate.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/audio/ClipDecoder.h"

// libsndfile 1.2.0 loses the Vorbis header state when an Ogg file ends inside its headers.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto sound = sprout::engine::DecodeClip(std::span<const uint8_t>(data, size), 48000, &error);
  if (!sound) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (sound->channels < 1 || sound->channels > 2 || sound->frequency != 48000 ||
      sound->samples.size() % size_t(sound->channels) != 0)
    __builtin_trap();
  return 0;
}
