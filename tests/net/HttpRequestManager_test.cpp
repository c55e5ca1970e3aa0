/*
 * Drives the shared HTTP request manager against local servers and checks what it sends, what it
 * delivers and how it limits itself. A test sends through the fixture and, for asynchronous
 * requests, pumps the main-thread queue, which is what lets their outcomes reach `results` or
 * `faults`. Blocking requests have delivered their outcome by the time the send returns. The
 * manager is a process-wide singleton, so its pool carries over from test to test, while the
 * servers and records are new.
 */
#include "net/HttpRequestManager.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "NetTestSupport.h"
#include "core/BuildSettings.h"
#include "engine/Log.h"
#include "engine/LoopbackHttpServer.h"
#include "engine/MainThreadQueue.h"
#include "hotupdate/StaticServer.h"
#include "hotupdate/TestSupport.h"
#include "lua/GlobalText.h"
#include "lua/ScriptFaces.h"
#include "lua/State.h"
#include "net/net_lua.h"

namespace sprout {
namespace {

using Clock = std::chrono::steady_clock;
using engine::testing::LoopbackHttpServer;
using engine::testing::ReceivedRequest;
using engine::testing::Reply;
using engine::testing::SilentListener;

// The method and a space come before the body, so a POST with an empty body answers "POST " and
// can still be told from a missing answer.
Reply Echo(const ReceivedRequest& request) { return {200, "OK", {}, request.method + " " + request.body, nullptr}; }

// `text` compressed in the zlib format, or with a gzip wrapper.
std::string Compressed(const std::string& text, bool gzip) {
  z_stream z{};
  // zlib picks the wrapper from the window bits: 15 writes a zlib header and trailer, 15 + 16 = 31
  // a gzip one. HTTP's "deflate" coding means the zlib form.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size for these settings, so a single deflate call with
  // Z_FINISH can complete the stream; the string is cut to the real size afterwards.
  std::string out(deflateBound(&z, uLong(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The answer compressed the way the target's name says.
Reply Packed(const ReceivedRequest& request) {
  const std::string text = "packed " + request.target;
  const bool gzip = request.target == "/gzip";
  // Other targets go out uncompressed and without a Content-Encoding header, so the client must
  // leave them as they are.
  if (!gzip && request.target != "/deflate") return {200, "OK", {}, text, nullptr};
  return {200, "OK", {{"Content-Encoding", gzip ? "gzip" : "deflate"}}, Compressed(text, gzip), nullptr};
}

// nginx with a file and a redirect, the echoing loopback server, and a record of every outcome.
class HttpRequestManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue belongs to the test thread, which later pumps it and whose id the callbacks are
    // compared with.
    engine::MainThreadQueue::Instance().BindToCurrentThread();
    engine::Log::Instance().SetStderr(false);
    listener = engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel l) {
      // Log lines may come from another thread while a test reads `logged`, so both sides take the
      // mutex.
      std::lock_guard lock(mutex);
      logged.emplace_back(l, m);
    });
    testing::WriteText(content.path() / "file.txt", "served text");
  }
  void TearDown() override {
    // The listener captures this fixture, so it must leave the process-wide log before the members
    // are destroyed.
    engine::Log::Instance().RemoveListener(listener);
    engine::Log::Instance().SetStderr(true);
  }

  // Sends one request whose outcome lands in `results` / `faults`.
  void Send(const std::string& url, std::optional<std::string> params, const std::string& method, bool isAsync,
            URIEncodeFun encode = nullptr) {
    // The callbacks use the fixture through `this`, so a test has to let its requests finish
    // before it returns.
    http.Send(
        url, params,
        [this](const std::string& body) {
          results.push_back(body);
          callbackThreads.push_back(std::this_thread::get_id());
        },
        [this] {
          ++faults;
          callbackThreads.push_back(std::this_thread::get_id());
        },
        method, std::move(encode), isAsync);
  }
  int Logged(engine::LogLevel level, const std::string& text) {
    std::lock_guard lock(mutex);
    int n = 0;
    // The comparison adds 0 or 1; the whole message must be equal, not just contain the text.
    for (const auto& [l, m] : logged) n += l == level && m == text;
    return n;
  }
  bool AllIdle() { return http.CurrentRequestCount() == 0; }

  testing::TempFolder content;
  // Declared after `content`, whose folder it serves: members are destroyed in reverse order, so
  // the server goes first.
  testing::StaticServer nginx{content.path().string(), "    location = /moved { return 302 /file.txt; }"};
  LoopbackHttpServer echo{Echo};
  HttpRequestManager& http = HttpRequestManager::Instance();
  std::vector<std::string> results;
  int faults = 0;
  std::vector<std::thread::id> callbackThreads;
  std::mutex mutex;
  std::vector<std::pair<engine::LogLevel, std::string>> logged;
  int listener = 0;
};

TEST_F(HttpRequestManagerTest, GetAndPostDeliverOnTheMainThreadBlockingOrNot) {
  for (bool isAsync : {false, true}) {
    results.clear();
    Send(nginx.BaseUrl() + "file.txt", std::nullopt, "GET", isAsync);
    Send(nginx.BaseUrl() + "moved", std::nullopt, "GET", isAsync);  // not followed: the 302 page
    Send(echo.Url("/form"), std::string("a=1&b=2"), "POST", isAsync);
    Send(echo.Url("/form"), std::string(""), "POST", isAsync);
    if (isAsync) {
      // The queue has not been pumped since the sends, so the four are expected to count as in
      // flight however fast the servers answered.
      EXPECT_EQ(http.CurrentRequestCount(), 4);
    }
    ASSERT_TRUE(testing::PumpUntil([&] { return AllIdle() && results.size() == 4; })) << "async " << isAsync;
    // Asynchronous answers may finish in any order. After sorting, the 302 page comes first
    // because '<' is below 'P' and 's', and "POST " precedes "POST a=1&b=2" as its prefix.
    std::sort(results.begin(), results.end());
    ASSERT_EQ(results.size(), 4u);
    EXPECT_NE(results[0].find("302"), std::string::npos) << results[0];
    EXPECT_EQ(results[1], "POST ");
    EXPECT_EQ(results[2], "POST a=1&b=2");
    EXPECT_EQ(results[3], "served text");
  }
  EXPECT_EQ(faults, 0);
  for (auto id : callbackThreads) EXPECT_EQ(id, std::this_thread::get_id());
  const auto received = echo.Received();
  // Two POSTs in each of two passes make 4; the GETs went to nginx.
  ASSERT_EQ(received.size(), 4u);
  for (const auto& r : received) {
    EXPECT_EQ(r.HeaderValues("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
  }
  // The first pass blocks, so its requests arrive in the order sent and index 1 is the POST with
  // the empty string. It still declares a length of 0.
  EXPECT_EQ(received[1].body, "");
  EXPECT_EQ(received[1].HeaderValues("Content-Length"), std::vector<std::string>{"0"});
}

// What a GET asks of the server, blocking or not: an HTML content type, gzip
// and deflate answers (decoded before the result callback sees them), and no
// keep-alive. POSTs give up keep-alive too.
TEST_F(HttpRequestManagerTest, GetsAskForCompressedAnswersOnConnectionsTheyClose) {
  LoopbackHttpServer packed{Packed};
  for (bool isAsync : {false, true}) {
    for (const char* target : {"/gzip", "/deflate", "/plain"}) Send(packed.Url(target), std::nullopt, "GET", isAsync);
    Send(packed.Url("/form"), std::string("k=v"), "POST", isAsync);
    ASSERT_TRUE(testing::PumpUntil([&] { return AllIdle(); }));
  }
  std::sort(results.begin(), results.end());
  // Both modes give the same four texts, so each appears twice; a body left compressed would not
  // match.
  EXPECT_EQ(results, (std::vector<std::string>{"packed /deflate", "packed /deflate", "packed /form", "packed /form",
                                               "packed /gzip", "packed /gzip", "packed /plain", "packed /plain"}));
  EXPECT_EQ(faults, 0);
  const auto received = packed.Received();
  // Two modes times three GETs and one POST.
  ASSERT_EQ(received.size(), 8u);
  for (const auto& r : received) {
    SCOPED_TRACE(r.method + " " + r.target);
    EXPECT_EQ(r.HeaderValues("Connection"), std::vector<std::string>{"close"});
    if (r.method == "POST") continue;
    EXPECT_EQ(r.HeaderValues("Content-Type"), std::vector<std::string>{"text/html;charset=UTF-8"});
    ASSERT_EQ(r.HeaderValues("Accept-Encoding").size(), 1u);
    const std::string accepted = r.HeaderValues("Accept-Encoding")[0];
    EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
    EXPECT_NE(accepted.find("deflate"), std::string::npos) << accepted;
  }
}

TEST_F(HttpRequestManagerTest, EncodingFunctionAppliesToUrlAndParametersOnlyWhenSet) {
  // The manager hands the encoder the URL and the parameters separately. The text's start tells
  // them apart, so "k=v" becomes "k=v&signed" while the URL ends in "?signed".
  URIEncodeFun sign = [](const std::string& text) { return text + (text.find("http") == 0 ? "?signed" : "&signed"); };
  Send(echo.Url("/post"), std::string("k=v"), "POST", false, sign);
  Send(echo.Url("/post"), std::string("k=v"), "POST", false);
  // The pooled entry of the first request carries none of its values into the second.
  const auto received = echo.Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].target, "/post?signed");
  EXPECT_EQ(received[0].body, "k=v&signed");
  EXPECT_EQ(received[1].target, "/post");
  EXPECT_EQ(received[1].body, "k=v");
  EXPECT_EQ(results, (std::vector<std::string>{"POST k=v&signed", "POST k=v"}));
  // The pool may already hold entries from earlier tests, so there is an upper bound to check but
  // no exact size.
  EXPECT_LE(http.PoolSize(), size_t(HttpRequestManager::MAX_REQUEST_COUNT));
}

TEST_F(HttpRequestManagerTest, FailuresLogTheLineAndCallTheFaultOnly) {
  // `faults` is the number of fault callbacks expected: 1 for a request that was tried and failed,
  // 0 for a method refused up front.
  struct Case {
    std::string url, method;
    bool isAsync;
    int faults;
  } cases[] = {
      {nginx.BaseUrl() + "missing.txt", "GET", false, 1},
      {nginx.BaseUrl() + "missing.txt", "GET", true, 1},
      {nginx.BaseUrl() + "file.txt", "POST", true, 1},  // nginx refuses POST on a file: 405
      {"http://127.0.0.1:" + std::to_string(engine::testing::ClosedPort()) + "/", "GET", false, 1},
      {echo.Url("/put"), "PUT", false, 0},  // not sent at all
  };
  for (const auto& c : cases) {
    faults = 0;
    Send(c.url, std::nullopt, c.method, c.isAsync);
    ASSERT_TRUE(testing::PumpUntil([&] { return AllIdle(); })) << c.url;
    // The condition stays false, so this pumps for the full 50 ms and gives a second or unexpected
    // fault callback time to be counted.
    testing::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(faults, c.faults) << c.url << " " << c.method;
  }
  EXPECT_TRUE(results.empty());
  // The PUT was the one case aimed at `echo`, so an empty list shows that it did not go out.
  EXPECT_TRUE(echo.Received().empty());
  {
    std::lock_guard lock(mutex);
    int failureLines = 0;
    for (const auto& [level, m] : logged) failureLines += level == engine::LogLevel::Info && m.starts_with("[http]请求失败：");
    // Four of the five cases fail as requests; the PUT adds no such line.
    EXPECT_EQ(failureLines, 4);
  }
}

// An answer over the body limit fails the request with a line naming the limit,
// whether its length is declared (2 GiB, refused before it is read) or only
// seen while it arrives.
TEST_F(HttpRequestManagerTest, ABodyOverTheLimitIsAFault) {
  {
    std::ofstream(content.path() / "huge.bin").close();
    // Resizing typically leaves a sparse file, so it takes little disk space while nginx declares
    // the full 2147483648 bytes. The cast matters: 2 << 30 does not fit in a 32-bit int.
    std::filesystem::resize_file(content.path() / "huge.bin", uint64_t(2) << 30);
  }
  LoopbackHttpServer undeclared([](const ReceivedRequest&) {
    Reply reply{200, "OK", {}, std::string(100000, 'u'), nullptr};
    // The end of the body is marked by closing the connection, so the client has to count what
    // arrives: 100000 bytes against a limit of 65536.
    reply.closeDelimited = true;
    return reply;
  });
  // The settings are global; this copy serves the first case and is put back at the end.
  const BuildSettings usual = BuildSettings::Current();
  BuildSettings small = usual;
  small.max_http_body_bytes = 65536;
  struct Case {
    std::string url;
    const BuildSettings* settings;
    std::string line;
  } cases[] = {
      {nginx.BaseUrl() + "huge.bin", &usual, "body of 2147483648 bytes refused: the limit is 67108864 bytes"},
      {undeclared.Url("/"), &small, "body longer than allowed: the limit is 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    BuildSettings::Use(*c.settings);
    for (bool isAsync : {false, true}) {
      faults = 0;
      Send(c.url, std::nullopt, "GET", isAsync);
      ASSERT_TRUE(testing::PumpUntil([&] { return AllIdle(); }));
      EXPECT_EQ(faults, 1);
    }
    std::lock_guard lock(mutex);
    int lines = 0;
    for (const auto& [level, m] : logged) lines += m.find(c.line) != std::string::npos;
    // One line from the blocking send and one from the asynchronous one. `logged` keeps the lines
    // of both cases, but their texts differ.
    EXPECT_EQ(lines, 2);
  }
  BuildSettings::Use(usual);
  EXPECT_TRUE(results.empty());
}

// The scripts' form: an optional encoder and blocking flag, Lua functions as callbacks.
TEST_F(HttpRequestManagerTest, ScriptsSendWithLuaCallbacksAndEncoder) {
  lua::State state;
  state.OpenStandardLibraries();
  lua::RegisterEngineLua(state.L());
  RegisterNetLua(state.L());
  // The first send spells out the encoder and the blocking flag after the method; the second stops
  // at the method and has nil for both the parameters and the fault callback.
  const std::string script = R"(
    got = {}
    local http = HttpRequestManager.Instance
    local function keep(body) got[#got + 1] = body end
    http:Send(")" + echo.Url("/lua") + R"(", "k=v", keep, function() got[#got + 1] = "fault" end, "POST",
              function(text) return text .. "&lua" end, false)
    http:Send(")" + nginx.BaseUrl() + R"(file.txt", nil, keep, nil, "GET")
  )";
  ASSERT_TRUE(state.DoString(script));
  // Pumping has to finish while `state` is alive, because the callbacks are functions of that Lua
  // machine.
  ASSERT_TRUE(testing::PumpUntil([&] { return AllIdle(); }));
  ASSERT_TRUE(state.DoString("joined = table.concat(got, '|')"));
  // The first send blocks, so its answer is stored before the second request starts and the order
  // is fixed.
  EXPECT_EQ(lua::testing::GlobalText(state.L(), "joined"), "POST k=v&lua|served text");
  ASSERT_EQ(echo.Received().size(), 1u);
  // This encoder does not look at its input, so the URL gets "&lua" just like the parameters.
  EXPECT_EQ(echo.Received()[0].target, "/lua&lua");
}

// Sixteen requests to a server that never answers fill every slot; a seventeenth is dropped with
// the warning. Each of the sixteen fails after the 5 s time-out and gives its slot back.
TEST_F(HttpRequestManagerTest, SixteenInFlightAtMostAndEachTimesOutAfterFiveSeconds) {
  SilentListener silent;
  const auto start = Clock::now();
  for (int i = 0; i < HttpRequestManager::MAX_REQUEST_COUNT; ++i) Send(silent.Url("/"), std::nullopt, "GET", true);
  EXPECT_EQ(http.CurrentRequestCount(), 16);
  Send(nginx.BaseUrl() + "file.txt", std::nullopt, "GET", true);
  // Checked before any pumping, so the warning has to come from the send call itself.
  EXPECT_EQ(Logged(engine::LogLevel::Warning, "当前Web请求的连接数量已经达到设定的上限值：16"), 1);
  EXPECT_EQ(http.CurrentRequestCount(), 16);

  // The sixteen wait side by side and time out together after about 5 s; one after another they
  // would need 80 s.
  ASSERT_TRUE(testing::PumpUntil([&] { return faults == 16; }, std::chrono::seconds(15)));
  const auto took = Clock::now() - start;
  // The window from 4.9 s to 10 s tolerates timer rounding and a slow machine, yet catches an
  // immediate failure.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(results.empty());  // the dropped request never calls back
  EXPECT_EQ(http.CurrentRequestCount(), 0);
  EXPECT_EQ(http.PoolSize(), 16u);

  Send(nginx.BaseUrl() + "file.txt", std::nullopt, "GET", true);
  ASSERT_TRUE(testing::PumpUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(results[0], "served text");
  // Still sixteen: the last request reused a pooled entry instead of adding one.
  EXPECT_EQ(http.PoolSize(), 16u);
}

}  // namespace
}  // namespace sprout
