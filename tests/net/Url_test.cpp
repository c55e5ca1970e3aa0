// Absolute URLs for the game-server connection and the pooled HTTP client.
#include <gtest/gtest.h>

#include <string>

#include "net/Url.h"

namespace sprout {
namespace {

TEST(ParseAbsoluteUrl, SplitsHttpAndWebSocketUrlsIntoTheirParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    uint16_t port;
    const char* target;
    const char* hostHeader;
  } cases[] = {
      {"http://127.0.0.1:8700/a/b?c=d#frag", "http", "127.0.0.1", 8700, "/a/b?c=d", "127.0.0.1:8700"},
      {"HTTPS://Example.test", "https", "Example.test", 443, "/", "Example.test"},
      {"ws://[::1]:9000/socket", "ws", "::1", 9000, "/socket", "[::1]:9000"},
      {"wss://user:pw@host.test/", "wss", "host.test", 443, "/", "host.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = ParseAbsoluteUrl(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->HostHeader(), c.hostHeader);
  }
}

// A host is given in the spelling it keeps, so a URL put back together from the parts names the
// same host again; one still holding an escape once libcurl has read it is refused.
TEST(ParseAbsoluteUrl, HostsComeBackTheSameAfterARoundTrip) {
  const std::pair<const char*, const char*> settled[] = {
      {"ws://%30/", "0.0.0.0"},
      {"http://0x7f.1:8080/", "127.0.0.1"},
      {"http://%41b.test/", "Ab.test"},
      {"http://[fe80::1%25eth0]/", "fe80::1"},
  };
  for (const auto& [text, host] : settled) {
    SCOPED_TRACE(text);
    const auto url = ParseAbsoluteUrl(text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, host);
    const auto again = ParseAbsoluteUrl(url->scheme + "://" + url->HostHeader() + url->target);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->host, url->host);
  }
  // Escapes within escapes: each reading would give another host.
  for (const char* text : {"ws:/%3%30", "http://%2530/", "http://%25%34%31/"})
    EXPECT_FALSE(ParseAbsoluteUrl(text)) << text;
}

TEST(ParseAbsoluteUrl, RefusesAnythingElse) {
  using namespace std::string_literals;
  const std::string refused[] = {
      "", "/relative/path", "127.0.0.1:8700/x", "ftp://host.test/", "http://", "http://host.test:0/",
      "http://host.test:70000/",
      // Taken only up to the NUL, this would name another host than the whole text.
      "http://127.0.0.1\0.evil.test/"s, "ws://host.test/a\0b"s,
  };
  for (const auto& text : refused) EXPECT_FALSE(ParseAbsoluteUrl(text)) << text;
}

}  // namespace
}  // namespace sprout
