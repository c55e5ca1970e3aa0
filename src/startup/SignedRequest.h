#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace sprout {

// The body of a request to the maker's service: the fields in order, then "sign", the MD5 of
// "name=value&...&" + the signing key of the build settings. The key itself never leaves here.
class SignedRequest {
 public:
  using Json = nlohmann::ordered_json;
  using Fields = std::vector<std::pair<std::string, Json>>;

  // The JSON text to post.
  static std::string Body(const Fields& fields);
  static std::string Body(const Fields& fields, const std::string& signKey);
  // "channel=..&date_time=..&..&" + key: what the signature is taken over.
  static std::string SignedText(const Fields& fields, const std::string& signKey);

  // The two requests the startup screens send.
  static std::string AppInfo();
  static std::string Agreement(const std::string& step);
};

}  // namespace sprout
