// Response head lines as libcurl hands them over, one at a time with their line break.
#include <gtest/gtest.h>

#include "engine/HttpHeaderLine.h"

namespace sprout::engine {
namespace {

TEST(HttpHeaderLine, LinesAreStatusLinesFieldsOrSkipped) {
  using Kind = HttpHeaderLine::Kind;
  struct Case {
    const char* line;
    Kind kind;
    long code;
    const char* text;
    const char* value;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", Kind::Status, 200, "HTTP/1.1 200 OK", ""},
      {"HTTP/2 304\r\n", Kind::Status, 304, "HTTP/2 304", ""},
      {"HTTP/1.1 -99 Odd\r\n", Kind::Status, 0, "HTTP/1.1 -99 Odd", ""},
      {"HTTP/1.1 2x0\r\n", Kind::Status, 0, "HTTP/1.1 2x0", ""},
      {"Content-Length: 16\r\n", Kind::Field, 0, "Content-Length", "16"},
      {" \tX-Version \t:  1.2.0 \r\n", Kind::Field, 0, "X-Version", "1.2.0"},
      {"X-Empty:\r\n", Kind::Field, 0, "X-Empty", ""},
      {"Location: http://127.0.0.1:81/a\r\n", Kind::Field, 0, "Location", "http://127.0.0.1:81/a"},
      {" : no name\r\n", Kind::Skipped, 0, "", ""},
      {"no colon\r\n", Kind::Skipped, 0, "", ""},
      {"\r\n", Kind::Skipped, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = HttpHeaderLine::Parse(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.code, c.code);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.value, c.value);
  }
}

}  // namespace
}  // namespace sprout::engine
