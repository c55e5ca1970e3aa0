/*
 * Sorts one response header line by testing in order for blank, status and field; what fits none
 * stays Skipped. The views it returns point into the caller's buffer, so they must be copied
 * before that buffer goes away.
 */
#include "engine/HttpHeaderLine.h"

namespace sprout::engine {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

HttpHeaderLine HttpHeaderLine::Parse(std::string_view line) {
  line = Trim(line);
  HttpHeaderLine parsed;
  if (line.empty()) {
    parsed.kind = Kind::End;
    return parsed;
  }
  if (line.starts_with("HTTP/")) {
    parsed.kind = Kind::Status;
    parsed.text = line;
    return parsed;
  }
  // The first colon splits: "Host: a:80" gives the name "Host" and the value "a:80".
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return parsed;
  // A field needs a name: " : value" would be stored under the empty name.
  parsed.text = Trim(line.substr(0, colon));
  if (parsed.text.empty()) return parsed;
  parsed.kind = Kind::Field;
  parsed.value = Trim(line.substr(colon + 1));
  return parsed;
}

}  // namespace sprout::engine
