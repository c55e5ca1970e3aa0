/*
 * Turns a published script's bytes into text by passing them to ScriptFileCodec with the two key
 * texts of the GameInfo singleton.
 */
#include "scripting/ScriptDecoding.h"

#include <span>

#include "core/GameInfo.h"
#include "hotupdate/ScriptFileCodec.h"

namespace sprout {

std::optional<std::string> DecodeScriptFile(const std::string& bytes) {
  const GameInfo& info = GameInfo::Single();
  auto plain = ScriptFileCodec::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                       info.GameAes_Key, info.GameCompany_Key);
  // Keeps a failed decode distinct from a script that is merely empty.
  if (!plain) return std::nullopt;
  return std::string(plain->begin(), plain->end());
}

}  // namespace sprout
