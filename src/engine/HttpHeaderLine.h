#pragma once

#include <string_view>

namespace sprout::engine {

// One line of a response head as libcurl hands it over, line break included: a status line that
// starts a new response (after a redirect or an interim "100 Continue"), a "name: value" field,
// the blank line that ends the head, or anything else, which is skipped.
struct HttpHeaderLine {
  enum class Kind { Status, Field, End, Skipped };
  Kind kind = Kind::Skipped;
  std::string_view text;   // Status: the line without its break; Field: the name
  std::string_view value;  // Field: the value, without surrounding blanks

  static HttpHeaderLine Parse(std::string_view line);
};

}  // namespace sprout::engine
