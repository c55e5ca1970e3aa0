// Any bytes as a device profile file: a clear refusal or a usable profile, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/Device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sprout::engine;
  static const std::string path = "/tmp/sprout-device-fuzz-" + std::to_string(::getpid()) + ".json";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  std::string error;
  auto profile = Device::ReadProfileFile(path, error);
  if (profile) {
    if (profile->screenWidth <= 0 || profile->screenHeight <= 0 || PlatformName(profile->platform).empty())
      std::abort();
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }
  return 0;
}
