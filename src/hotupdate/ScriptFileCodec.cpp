/*
 * Packs script source by encrypting and then compressing it, and unpacks in the reverse order,
 * inflating before decrypting. Both directions need the same key and IV texts.
 */
#include "hotupdate/ScriptFileCodec.h"

#include "diagnostics/Logger.h"
#include "hotupdate/AESHelper.h"
#include "hotupdate/ZlibHelper.h"

namespace sprout {

std::vector<uint8_t> ScriptFileCodec::Encode(std::span<const uint8_t> source, const std::string& keyText,
                                             const std::string& ivText) {
  // Encrypting in memory cannot fail with the padded key and IV.
  return ZlibHelper::Compress(*AESHelper::AesByte(source, keyText, ivText));
}

std::optional<std::vector<uint8_t>> ScriptFileCodec::Decode(std::span<const uint8_t> file, const std::string& keyText,
                                                            const std::string& ivText) {
  std::vector<uint8_t> cipher;
  // Uncompress reports a bad stream by throwing; turning that into none gives callers one form of
  // failure for both stages.
  try {
    cipher = ZlibHelper::Uncompress(file);
  } catch (const ZlibError& e) {
    Logger::LogError(std::string("script file is not a zlib stream: ") + e.what());
    return std::nullopt;
  }
  auto plain = AESHelper::UnAesByte(cipher, keyText, ivText);
  // An empty result is only logged here and then returned as it is.
  if (!plain) Logger::LogError("script file does not decrypt with the game's key texts");
  return plain;
}

}  // namespace sprout
