// Any bytes in the settings file: loading never crashes, and whatever loads is saved as a file
// that loads again without a complaint.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sprout::engine;
  static const std::string path = "/tmp/sprout-settings-fuzz-" + std::to_string(::getpid()) + ".json";
  static int complaints = 0;
  static bool once = [] {
    Log::Instance().SetStderr(false);
    Log::Instance().AddListener([](const std::string&, const std::string&, LogLevel level) {
      if (level == LogLevel::Warning) ++complaints;
    });
    return true;
  }();
  (void)once;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Settings& settings = Settings::Instance();
  settings.Load(path);
  if (!settings.Save()) std::abort();
  complaints = 0;
  settings.Load(path);
  if (complaints != 0) std::abort();
  return 0;
}
