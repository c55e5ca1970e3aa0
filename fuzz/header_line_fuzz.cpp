// Response header lines on arbitrary bytes: a status line, a field with a non-empty name and
// both parts free of surrounding blanks, the blank end of the head, or a skipped line; the parts
// lie inside the line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/HttpHeaderLine.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Trimmed(std::string_view part) { return part.empty() || (!Blank(part.front()) && !Blank(part.back())); }

bool Inside(std::string_view part, std::string_view line) {
  return part.empty() || (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using sprout::engine::HttpHeaderLine;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto parsed = HttpHeaderLine::Parse(line);
  if (!Inside(parsed.text, line) || !Inside(parsed.value, line)) std::abort();
  if (!Trimmed(parsed.text) || !Trimmed(parsed.value)) std::abort();
  switch (parsed.kind) {
    case HttpHeaderLine::Kind::Status:
      if (!parsed.text.starts_with("HTTP/")) std::abort();
      break;
    case HttpHeaderLine::Kind::Field:
      if (parsed.text.empty() || parsed.text.find(':') != std::string_view::npos) std::abort();
      break;
    case HttpHeaderLine::Kind::End:
      for (char c : line)
        if (!Blank(c)) std::abort();
      [[fallthrough]];
    case HttpHeaderLine::Kind::Skipped:
      if (!parsed.text.empty() || !parsed.value.empty()) std::abort();
      break;
  }
  return 0;
}
