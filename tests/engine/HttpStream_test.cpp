/*
 * Runs the HTTP stream, and the fetch function that returns a whole answer at once, against a
 * server on the loopback address. Serve() answers by request target, and the server keeps the
 * requests, so a test can check both what the client got and what it sent. The cases cover bodies
 * larger than the stream's buffer, ranges, redirects, error statuses, encodings, and waits ended
 * by timeout, refusal or another thread.
 */
#include "engine/HttpStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "LoopbackHttpServer.h"
#include "engine/Log.h"

namespace sprout::engine {
namespace {

using testing::ClosedPort;
using testing::LoopbackHttpServer;
using testing::ReceivedRequest;
using testing::Reply;
using testing::SilentListener;
using Clock = std::chrono::steady_clock;

// Multiplying by 7 alone would repeat every 256 bytes, and a lost or doubled block of that size
// could go unnoticed. The second term shifts the pattern every 251 bytes: byte 0 is 0, but byte
// 256 is 1792 + 1, which is 1 as a char.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
  return bytes;
}

std::string Deflated(const std::string& text) {
  // compressBound gives the largest size the result can have. compress then sets size to the real
  // length, and the string is cut to it.
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
  out.resize(size);
  return out;
}

// More than three times the buffer limit, so the transfer cannot finish until the reader has made
// room several times.
const std::string kLarge = Pattern(3 * HttpStream::kBufferLimit + 1234);

// Runs for each request and depends on nothing but the request, so the order of requests does not
// matter. Unknown targets get a 404.
Reply Serve(const ReceivedRequest& request) {
  const auto reply = [](int status, const char* reason, std::string body, testing::HeaderList headers = {}) {
    return Reply{status, reason, std::move(headers), std::move(body), nullptr};
  };
  if (request.target == "/large") {
    auto range = request.HeaderValues("Range");
    if (!range.empty()) {
      // Skips the six characters of "bytes="; stoul then stops at the dash, so "bytes=100000-"
      // gives 100000.
      const size_t from = std::stoul(range[0].substr(6));
      return reply(206, "Partial Content", kLarge.substr(from));
    }
    return reply(200, "OK", kLarge);
  }
  if (request.target == "/moved") return reply(302, "Found", "moved", {{"Location", "/target"}});
  if (request.target == "/target") return reply(200, "OK", "target");
  if (request.target == "/broken") return reply(500, "Internal Server Error", "oops");
  if (request.target == "/packed") return reply(200, "OK", Deflated("unpacked text"), {{"Content-Encoding", "deflate"}});
  if (request.target == "/echo") return reply(200, "OK", request.method + ":" + request.body);
  return reply(404, "Not Found", "");
}

class HttpStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::Instance().SetStderr(false); }
  void TearDown() override { Log::Instance().SetStderr(true); }
  // Each test gets a server of its own, so its requests and connections are counted from zero.
  LoopbackHttpServer server{Serve};
};

// The reader pulls small chunks of a body several times larger than the stream's buffer.
TEST_F(HttpStreamTest, BodyPulledInSmallChunksArrivesWholeAndRangesAskForTheTail) {
  for (int64_t from : {int64_t(0), int64_t(100000)}) {
    HttpRequestOptions options;
    // A start of 0 means the whole body and sends no Range header, as the check of the first
    // request below shows.
    options.rangeStart = from;
    HttpStream stream(server.Url("/large"), options);
    ASSERT_TRUE(stream.Open()) << stream.Error();
    EXPECT_EQ(stream.Status(), from ? 206 : 200);
    // For a range this is the length of the part that is sent, not of the whole resource.
    EXPECT_EQ(stream.ContentLength(), int64_t(kLarge.size()) - from);
    std::string body;
    char chunk[2048];
    for (int64_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) {
      ASSERT_LE(n, 2048);
      body.append(chunk, size_t(n));
    }
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole body.
    EXPECT_TRUE(body == kLarge.substr(size_t(from))) << "from " << from << ": " << body.size() << " bytes";
  }
  const auto received = server.Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[0].HeaderValues("Range").empty());
  EXPECT_EQ(received[1].HeaderValues("Range"), std::vector<std::string>{"bytes=100000-"});
}

// A row is one fetch with its options. An error status is a normal result with a body unless
// failOnErrorStatus is set; then the fetch fails, but the status is still reported.
TEST_F(HttpStreamTest, OptionsShapeTheRequestAndItsOutcome) {
  struct Case {
    const char* name;
    std::string target;
    HttpRequestOptions options;
    bool ok;
    long status;
    std::string body;
  };
  HttpRequestOptions follow, failOnError, encoded, post, emptyPost;
  follow.followRedirects = true;
  failOnError.failOnErrorStatus = true;
  encoded.acceptEncoding = "gzip, deflate";
  encoded.contentType = "text/html;charset=UTF-8";
  post.method = "POST";
  post.body = "a=1&b=2";
  post.contentType = "application/x-www-form-urlencoded";
  // A POST without a body must still go out as a POST and arrive with an empty body.
  emptyPost.method = "POST";
  const Case cases[] = {
      {"redirect kept", "/moved", {}, true, 302, "moved"},
      {"redirect followed", "/moved", follow, true, 200, "target"},
      {"error page delivered", "/broken", {}, true, 500, "oops"},
      {"error status fails", "/broken", failOnError, false, 500, ""},
      {"encoded answer decoded", "/packed", encoded, true, 200, "unpacked text"},
      {"post with body", "/echo", post, true, 200, "POST:a=1&b=2"},
      {"post without body", "/echo", emptyPost, true, 200, "POST:"},
  };
  for (const Case& c : cases) {
    const HttpFetchResult result = HttpFetch(server.Url(c.target), c.options);
    EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error;
    EXPECT_EQ(result.status, c.status) << c.name;
    if (c.ok) {
      EXPECT_EQ(result.body, c.body) << c.name;
    } else {
      EXPECT_FALSE(result.error.empty()) << c.name;
    }
  }
  const auto received = server.Received();
  auto find = [&](const std::string& target, const std::string& method) {
    for (const auto& r : received)
      if (r.target == target && r.method == method) return r;
    // With no match an empty request is returned, and the header checks on it then fail.
    return ReceivedRequest{};
  };
  const auto packed = find("/packed", "GET");
  EXPECT_EQ(packed.HeaderValues("Content-Type"), std::vector<std::string>{"text/html;charset=UTF-8"});
  ASSERT_EQ(packed.HeaderValues("Accept-Encoding").size(), 1u);
  EXPECT_NE(packed.HeaderValues("Accept-Encoding")[0].find("deflate"), std::string::npos);
  // Redirects are followed only when asked: one request for /target.
  int targets = 0;
  // The comparison adds 1 for a match and 0 otherwise. /moved is requested by two cases, but only
  // one of them follows the redirect.
  for (const auto& r : received) targets += r.target == "/target";
  EXPECT_EQ(targets, 1);
  // Every stream opens a connection of its own (a followed redirect reuses it).
  EXPECT_EQ(server.ConnectionsAccepted(), int(std::size(cases)));
}

TEST_F(HttpStreamTest, FailuresByTimeRefusalAndAbortEndTheWait) {
  SilentListener silent;
  HttpRequestOptions quick;
  // The limit of 3 seconds below leaves a slow machine ample time beyond these 300 ms.
  quick.timeoutMs = 300;
  auto start = Clock::now();
  HttpFetchResult timedOut = HttpFetch(silent.Url("/"), quick);
  EXPECT_FALSE(timedOut.ok);
  EXPECT_FALSE(timedOut.error.empty());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));

  EXPECT_FALSE(HttpFetch("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", {}).ok);

  // Another thread's Abort wakes a reader that waits on a server that never answers.
  HttpStream waiting(silent.Url("/"), {});
  // The delay lets the main thread get into Open() first, so that Abort() meets a reader that is
  // already waiting.
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    waiting.Abort();
  });
  start = Clock::now();
  EXPECT_FALSE(waiting.Open());
  aborter.join();
  // The abort comes after about 200 ms, so Open() has to return soon after it to stay below one
  // second.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(waiting.Aborted());
  char byte;
  // After an abort a read reports failure with -1, so it cannot be mistaken for received data.
  EXPECT_EQ(waiting.Read(&byte, 1), -1);
}

}  // namespace
}  // namespace sprout::engine
