/*
 * Checks NetworkManager's HTTP calls against a small Python server run as a child process. A test
 * sends a request with callbacks that write an "ok:" or "fail" string into the shared `outcome`,
 * then runs engine frames until that string is no longer empty. There is one slot for results, so
 * a test must clear it and let one reporting request finish before it starts the next. Error-level
 * log lines are gathered apart from it, because a failed engine GET puts its error text there
 * while its callback gets no argument.
 */
#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "net/NetworkManager.h"

namespace sprout {
namespace {

using testing::ChildProcess;

class NetworkHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    engine::Log::Instance().SetStderr(false);
    // The listener captures the fixture, so TearDown has to remove it before the fixture is
    // destroyed. It is added before the manager exists, so errors from the manager's creation
    // would be recorded too.
    logListener_ = engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel level) {
      if (level == engine::LogLevel::Error) errors.push_back(m);
    });
    manager = engine::Node::Create("Root")->AddComponent<NetworkManager>();
    auto port = server_.ReadLineStartingWith("PORT ", std::chrono::seconds(20));
    // Without a port no URL can be built. A fatal failure here in SetUp keeps the test body from
    // running.
    ASSERT_TRUE(port);
    base = "http://127.0.0.1:" + *port;
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    engine::Log::Instance().RemoveListener(logListener_);
    engine::Log::Instance().SetStderr(true);
  }

  bool FramesUntil(const std::function<bool()>& done) {
    // Replies need real time as well as frames, so a frame that did not finish the wait is
    // followed by a 1 ms sleep. The limit of 5000 frames therefore gives a request at least about
    // five seconds. `done` is called several times per round and must have no side effects.
    for (int i = 0; i < 5000 && !done(); ++i) {
      engine::Loop::Instance().RunFrames(1);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Callbacks that write what they got into `outcome`.
  NetworkManager::TextFunc Success() {
    return [this](const std::string& s) { outcome = "ok:" + s; };
  }
  NetworkManager::TextFunc Failure() {
    return [this](const std::string& s) { outcome = "fail:" + s; };
  }
  NetworkManager::NoArgFunc Failed() {
    return [this] { outcome = "fail"; };
  }
  // An empty `outcome` means still waiting, which works because each callback writes at least
  // "ok:" or "fail", even for an empty body.
  bool Done() { return FramesUntil([&] { return !outcome.empty(); }); }

  NetworkManager* manager = nullptr;
  std::string base, outcome;
  std::vector<std::string> errors;

 private:
  // As a member it starts while the fixture is constructed, before SetUp reads its port, and it is
  // killed after TearDown has reset the loop.
  ChildProcess server_{{"/usr/bin/python3", std::string(SPROUT_SOURCE_DIR) + "/tests/net/peers/http_peer.py"}};
  int logListener_ = 0;
};

TEST_F(NetworkHttpTest, AnErrorStatusFailsAnEngineGetButReachesALibraryGetAsItsBody) {
  manager->SendHttpGet(base + "/status/404", Success(), Failed());
  ASSERT_TRUE(Done());
  EXPECT_EQ(outcome, "fail");
  ASSERT_EQ(errors.size(), 1u);
  // The status line can be checked only in the log, since Failed() receives no text.
  EXPECT_NE(errors[0].find("WebRequest Error : HTTP/1.1 404 Not Found"), std::string::npos) << errors[0];

  outcome.clear();
  manager->OnGetHTTPRequest(base + "/status/404", Success(), Failure());
  ASSERT_TRUE(Done());
  EXPECT_EQ(outcome, "ok:page 404");
}

TEST_F(NetworkHttpTest, EachOperationDeliversItsOwnFormOfTheBody) {
  // The byte cases pass an explicit length of 7, three for "ok:" and four for the body. Without it
  // the string would end at the NUL right after the colon.
  struct Case {
    const char* what;
    std::function<void()> send;
    std::string expected;
  } cases[] = {
      {"engine GET, text as it came", [&] { manager->SendHttpGet(base + "/padded", Success(), Failed()); }, "ok: ok \n"},
      {"engine GET, bytes", [&] { manager->SendHttpGetBytes(base + "/bytes", Success(), Failed()); },
       std::string("ok:\x00\xff\x10\x80", 7)},
      {"engine POST, trimmed", [&] { manager->PostHttpBytes(base + "/padded", "{}", Success(), Failure()); }, "ok:ok"},
      {"library GET, trimmed", [&] { manager->OnGetHTTPRequest(base + "/padded", Success(), Failure()); }, "ok:ok"},
      {"library download, bytes", [&] { manager->OnDownloadRequest(base + "/bytes", Success(), Failure()); },
       std::string("ok:\x00\xff\x10\x80", 7)},
      {"library POST carries the text",
       [&] { manager->OnPostHTTPRequest(base + "/echo", "{\"a\":1}", Success(), Failure()); },
       "ok:{\"content_type\": [\"application/x-www-form-urlencoded\"], \"method\": \"POST\", \"body\": \"{\\\"a\\\":1}\"}"},
      {"engine POST: one Content-Type, an empty body",
       [&] { manager->PostHttpBytes(base + "/echo", "", Success(), Failure()); },
       "ok:{\"content_type\": [\"application/json;charset=utf-8\"], \"method\": \"POST\", \"body\": \"\"}"},
      {"engine POST of a server error fails with the error text",
       [&] { manager->PostHttpBytes(base + "/status/500", "{}", Success(), Failure()); },
       "fail:HTTP/1.1 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    outcome.clear();
    c.send();
    ASSERT_TRUE(Done()) << c.what;
    EXPECT_EQ(outcome, c.expected) << c.what;
  }
  // The last case is a POST answered with status 500, so this also shows that a failed POST
  // reports through its callback and not in the log.
  EXPECT_TRUE(errors.empty()) << "only a failed engine GET logs";
}

TEST_F(NetworkHttpTest, NoResponseFailsTheLibraryRequestsWithTheErrorText) {
  std::string unused;
  {
    // A second server is started just to learn a port and is killed at the end of the block, so
    // that nothing listens there when the requests go out.
    ChildProcess other{{"/usr/bin/python3", std::string(SPROUT_SOURCE_DIR) + "/tests/net/peers/http_peer.py"}};
    unused = "http://127.0.0.1:" + other.ReadLineStartingWith("PORT ").value_or("1") + "/padded";
  }
  manager->OnGetHTTPRequest(unused, Success(), Failure());
  ASSERT_TRUE(Done());
  EXPECT_EQ(outcome.rfind("fail:", 0), 0u);
  // "fail:" is five characters long, so a larger size means that some error text follows it.
  EXPECT_GT(outcome.size(), 5u) << "the failure carries the library's error text";

  outcome.clear();
  manager->SendHttpGet(unused, Success(), Failed());
  ASSERT_TRUE(Done());
  EXPECT_EQ(outcome, "fail");
}

TEST_F(NetworkHttpTest, MissingCallbacksDropTheOutcomeSilently) {
  manager->SendHttpGet(base + "/status/404", {}, {});
  manager->OnGetHTTPRequest(base + "/padded", {}, {});
  manager->PostHttpBytes(base + "/status/500", "", {}, {});
  manager->OnDownloadRequest(base + "/bytes", Success(), {});  // the last one marks the end
  ASSERT_TRUE(Done());
  // The requests run side by side, so the download may finish before the other three. These extra
  // frames, about 100 ms in total, let the rest complete before the log is counted. The comma
  // makes the sleep part of the loop body.
  for (int i = 0; i < 50; ++i) engine::Loop::Instance().RunFrames(1), std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(errors.size(), 1u) << "the GET failure is still logged";
  EXPECT_NE(errors[0].find("WebRequest Error : "), std::string::npos);
}

TEST_F(NetworkHttpTest, ALibraryRequestOfARelativeUrlFailsAtOnce) {
  for (const char* url : {"status/404", "/padded", "ftp://127.0.0.1/x", ""}) {
    // The exception comes out of the call itself, so no frames are run and `outcome` is not looked
    // at.
    EXPECT_THROW(manager->OnGetHTTPRequest(url, Success(), Failure()), std::invalid_argument) << url;
    EXPECT_THROW(manager->OnPostHTTPRequest(url, "{}", Success(), Failure()), std::invalid_argument) << url;
    EXPECT_THROW(manager->OnDownloadRequest(url, Success(), Failure()), std::invalid_argument) << url;
  }
}

}  // namespace
}  // namespace sprout
