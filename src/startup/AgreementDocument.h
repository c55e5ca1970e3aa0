#pragma once

#include <optional>
#include <string>

namespace sprout {

// One privacy document as the maker's service sends it: a JSON object with the string "title" and
// the string "content", which is Base64 of the UTF-8 text.
struct AgreementDocument {
  std::string title;
  std::string text;

  // None, with the reason in `error`, for a reply that is not such an object or whose content is
  // not Base64.
  static std::optional<AgreementDocument> Read(const std::string& reply, std::string& error);
};

}  // namespace sprout
