/*
 * Fetches from a real HTTP server with libcurl, so that status, body and transfer result are
 * checked as a client sees them. The fixture writes one ten-byte file to a temporary folder, puts
 * the content handler behind an HttpServer and builds the base address from the port it got. A
 * request goes from Get through the server to that handler, while the tests set faults and read
 * counters on the handler object directly.
 */
#include "app/serve/ContentServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/serve/HttpServer.h"

namespace sprout::serve {
namespace {

namespace fs = std::filesystem;

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// libcurl may deliver a body in several pieces, so each is appended. Returning anything but the
// full byte count would make curl abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Fetched Get(const std::string& url, const std::string& range = "") {
  Fetched f;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  // By default curl resolves "/../" itself before sending, and the escape paths below would reach
  // the server already shortened.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  // curl takes the range without its unit: "4-" goes out as "bytes=4-". An empty string sends no
  // Range header.
  if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  f.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_cleanup(curl);
  return f;
}

class ContentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("content-" + std::to_string(::getpid()));
    fs::create_directories(root / "android/1.0.1");
    std::ofstream(root / "android/1.0.1/a.bytes", std::ios::binary) << "0123456789";
    fs::create_directories(root / "secret");
    content = std::make_unique<ContentServer>(root.string());
    // The handler reads content through the fixture on each request, so content has to stay alive
    // until the server has stopped.
    server = std::make_unique<HttpServer>([this](const HttpRequest& r) { return content->Handle(r); });
    // Port 0 lets the system pick a free port, so the address can only be built after Start has
    // returned it.
    port = server->Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    base = "http://127.0.0.1:" + std::to_string(port);
  }
  void TearDown() override {
    // The server stops first, so no request can be reading the folder while it is removed.
    server->Stop();
    fs::remove_all(root);
  }
  fs::path root;
  std::unique_ptr<ContentServer> content;
  std::unique_ptr<HttpServer> server;
  int port = 0;
  std::string base;
};

TEST_F(ContentServerTest, ServesFilesAndByteRanges) {
  struct Case {
    const char* range;
    long status;
    const char* body;
  } cases[] = {{"", 200, "0123456789"}, {"4-", 206, "456789"}, {"2-3", 206, "23"}, {"20-", 416, ""}};
  // Offsets run from 0 to 9 and both ends are inclusive: "2-3" is two bytes, "4-" the last six.
  // "20-" starts past the end, which gives 416 and no body.
  for (const auto& c : cases) {
    Fetched f = Get(base + "/android/1.0.1/a.bytes", c.range);
    EXPECT_EQ(f.status, c.status) << c.range;
    EXPECT_EQ(f.body, c.body) << c.range;
  }
  EXPECT_EQ(Get(base + "/android/1.0.1/missing.bytes").status, 404);
  for (const char* escape : {"/../etc/passwd", "/%2e%2e/etc/passwd", "/android/../../etc/passwd"})
    EXPECT_EQ(Get(base + escape).status, 404) << escape;
}

TEST_F(ContentServerTest, InjectedFaultsHitOnlyTheChosenRequests) {
  const std::string path = "/android/1.0.1/a.bytes";
  // The last argument is how many requests the fault hits. With 1, the first fetch gets the 500
  // and the second the file again.
  content->AddFault(path, ContentServer::Fault::ServerError, 1);
  EXPECT_EQ(Get(base + path).status, 500);
  EXPECT_EQ(Get(base + path).body, "0123456789");

  content->AddFault(path, ContentServer::Fault::Reset, 1);
  EXPECT_NE(Get(base + path).code, CURLE_OK);

  content->AddFault(path, ContentServer::Fault::Truncate, 1);
  Fetched cut = Get(base + path);
  EXPECT_NE(cut.code, CURLE_OK);  // declared 10 bytes, sent 5
  EXPECT_EQ(cut.body, "01234");

  content->AddFault(path, ContentServer::Fault::WrongBody, 1);
  Fetched wrong = Get(base + path);
  EXPECT_EQ(wrong.status, 200);
  EXPECT_NE(wrong.body, "0123456789");
  EXPECT_EQ(wrong.body.size(), 10u);

  content->AddFault(path, ContentServer::Fault::IgnoreRange, 1);
  Fetched whole = Get(base + path, "4-");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "0123456789");
  // Faulted requests count too: error, normal, reset, truncated, wrong body and ignored range make
  // six.
  EXPECT_EQ(content->RequestCount(path), 6);
  // 10 + 5 truncated + 10 wrong + 10 whole; the error and the reset carried no file bytes.
  EXPECT_EQ(content->BytesServed(), 35u);
}

}  // namespace
}  // namespace sprout::serve
