/*
 * Parses a reply into a title and decoded text, turning each expected failure into an empty result
 * with a message.
 */
#include "startup/AgreementDocument.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "util/HelperUtil.h"

namespace sprout {

std::optional<AgreementDocument> AgreementDocument::Read(const std::string& reply, std::string& error) {
  // Malformed JSON gives a discarded value, which is not an object, so the member check below
  // rejects it too.
  const auto document = nlohmann::json::parse(reply, nullptr, false);
  auto stringMember = [&](const char* name) -> const std::string* {
    if (!document.is_object()) return nullptr;
    auto it = document.find(name);
    // Points into document, which must outlive the pointer.
    return it != document.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* title = stringMember("title");
  const std::string* content = stringMember("content");
  if (!title || !content) {
    error = "agreement: the reply is not an object with string \"title\" and \"content\"";
    return std::nullopt;
  }
  try {
    // The helper reports bad Base64 by throwing invalid_argument.
    return AgreementDocument{*title, HelperUtil::OnGetLinks(*content)};
  } catch (const std::invalid_argument& e) {
    error = std::string("agreement: \"content\" is not Base64: ") + e.what();
    return std::nullopt;
  }
}

}  // namespace sprout
