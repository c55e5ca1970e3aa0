// Response head lines as libcurl hands them over, one at a time with their line break.
#include <gtest/gtest.h>

#include "engine/HttpHeaderLine.h"

namespace sprout::engine {
namespace {

// A line is split at its first colon, so the address in a Location field keeps its own colons.
// Spaces and tabs around name and value are removed: " \tX-Version \t:  1.2.0 \r\n" gives
// "X-Version" and "1.2.0".
TEST(HttpHeaderLine, LinesAreStatusLinesFieldsTheEndOrSkipped) {
  using Kind = HttpHeaderLine::Kind;
  struct Case {
    const char* line;
    Kind kind;
    // Holds the whole status line or the name of the field, and is empty for the other kinds.
    const char* text;
    const char* value;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", Kind::Status, "HTTP/1.1 200 OK", ""},
      {"HTTP/2 304\r\n", Kind::Status, "HTTP/2 304", ""},
      {"Content-Length: 16\r\n", Kind::Field, "Content-Length", "16"},
      {" \tX-Version \t:  1.2.0 \r\n", Kind::Field, "X-Version", "1.2.0"},
      {"X-Empty:\r\n", Kind::Field, "X-Empty", ""},
      {"Location: http://127.0.0.1:81/a\r\n", Kind::Field, "Location", "http://127.0.0.1:81/a"},
      {" : no name\r\n", Kind::Skipped, "", ""},
      {"no colon\r\n", Kind::Skipped, "", ""},
      {"\r\n", Kind::End, "", ""},
  };
  // A field may have an empty value, but a line without a name or without a colon is skipped. Only
  // the bare line break ends the head.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = HttpHeaderLine::Parse(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.value, c.value);
  }
}

}  // namespace
}  // namespace sprout::engine
