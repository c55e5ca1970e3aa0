// The agreement reply and its Base64 on arbitrary bytes. The first byte picks the input: a whole
// reply (a document, or a refusal with its reason), a Base64 text (decodes or is refused with
// std::invalid_argument), or plain bytes that must come back unchanged from their Base64.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "startup/AgreementDocument.h"
#include "util/HelperUtil.h"

namespace {

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(size_t(length));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::string error;
      const auto document = sprout::AgreementDocument::Read(text, error);
      if (!document && error.empty()) std::abort();
      break;
    }
    case 1:
      try {
        const std::string decoded = sprout::HelperUtil::OnGetLinks(text);
        if (decoded.size() > text.size()) std::abort();
      } catch (const std::invalid_argument&) {
      }
      break;
    default:
      if (sprout::HelperUtil::OnGetLinks(Base64(text)) != text) std::abort();
  }
  return 0;
}
