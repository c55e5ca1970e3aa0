// Script-file decoding on arbitrary bytes: a clear refusal or the source; and any bytes encoded
// as a script file decode back to themselves.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/Log.h"
#include "hotupdate/ScriptFileCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using sprout::ScriptFileCodec;
  static bool once = (sprout::engine::Log::Instance().SetStderr(false), true);
  (void)once;
  const std::span<const uint8_t> bytes(data, size);
  ScriptFileCodec::Decode(bytes, "Plomb_Ridge_Fox", "qubel");
  const auto file = ScriptFileCodec::Encode(bytes, "Plomb_Ridge_Fox", "qubel");
  const auto source = ScriptFileCodec::Decode(file, "Plomb_Ridge_Fox", "qubel");
  if (!source || !std::equal(source->begin(), source->end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
