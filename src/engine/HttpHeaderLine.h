#pragma once

#include <string_view>

namespace sprout::engine {

// One line of a response head as libcurl hands it over, line break included: a status line that
// starts a new response (after a redirect or an interim "100 Continue"), a "name: value" field,
// or anything else (the blank line that ends the head), which is skipped.
struct HttpHeaderLine {
  enum class Kind { Status, Field, Skipped };
  Kind kind = Kind::Skipped;
  long code = 0;           // Status: the three digits after the version, 0 when there are none
  std::string_view text;   // Status: the line without its break; Field: the name
  std::string_view value;  // Field: the value, without surrounding blanks

  static HttpHeaderLine Parse(std::string_view line);
};

}  // namespace sprout::engine
