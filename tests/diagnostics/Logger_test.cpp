/*
 * Checks a log front end that puts time and frame number before a line, holds back all but plain
 * errors while its own switch is off, and fills numbered placeholders. The fixture collects what
 * the engine log passes to its listeners, so the tests see both switches at work: the front end's
 * and the engine's below it.
 */
#include "diagnostics/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"

namespace sprout {
namespace {

struct CapturedLine {
  std::string message;
  engine::LogLevel level;
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::Instance().SetStderr(false);
    listener_ = engine::Log::Instance().AddListener(
        [this](const std::string& m, const std::string&, engine::LogLevel l) { lines_.push_back({m, l}); });
  }
  void TearDown() override {
    // The listener holds this, so it must be gone before the fixture is.
    engine::Log::Instance().RemoveListener(listener_);
    engine::Log::Instance().SetEnabled(true);
  }
  std::vector<CapturedLine> lines_;
  int listener_ = 0;
};

TEST_F(LoggerTest, OnlyErrorsPassWhileTheSwitchIsOff) {
  // The test relies on the switch being off from the start; a test that turns it on has to turn it
  // off again.
  ASSERT_FALSE(Logger::useLog);
  Logger::Log("info");
  Logger::LogWarning("warning");
  Logger::LogFormat("{0}", 1);
  // Held back like the info lines, despite its name. An error without a value also leaves no line.
  Logger::LogErrorFormat("{0}", 2);
  Logger::LogError(std::nullopt);
  Logger::LogError("broken");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].level, engine::LogLevel::Error);
  EXPECT_TRUE(lines_[0].message.ends_with("] broken")) << lines_[0].message;
}

TEST_F(LoggerTest, TheEngineSwitchSilencesEveryLevel) {
  engine::Log::Instance().SetEnabled(false);
  Logger::LogError("dropped");
  EXPECT_TRUE(lines_.empty());
}

// Doubled braces turn into single ones. An index without an argument, such as {2} with two given,
// stays as written, as do {x} and a lone brace.
TEST(LoggerFormat, SubstitutesPositionalPlaceholders) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"{0}/{1}", "a/b"},
      {"{1}{0}{1}", "bab"},
      {"{{0}} {0}", "{0} a"},
      {"{2} stays", "{2} stays"},
      {"{x} {", "{x} {"},
  };
  for (const auto& c : cases) EXPECT_EQ(Logger::FormatPositional(c.format, {"a", "b"}), c.expected) << c.format;
}

// The main thread advances the frame number while a worker's lines read it for their prefix.
TEST_F(LoggerTest, AWorkerLogsWhileFramesRun) {
  engine::Loop::Instance().Reset();
  engine::Loop::Instance().SetUncapped(true);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 500; ++i) Logger::LogError("from a worker");
    done = true;
  });
  int frames = 0;
  // Runs at least ten frames even if the worker finishes first.
  for (; !done || frames < 10; ++frames) engine::Loop::Instance().RunFrame();
  // The list has no lock, so it is read only after the worker has ended.
  worker.join();
  engine::Loop::Instance().Reset();

  ASSERT_EQ(lines_.size(), 500u);
  const std::regex line(R"(\[\d\d:\d\d:\d\d\.\d{3}\]\[(\d+)\] from a worker)");
  long long last = 0;
  for (const auto& [message, level] : lines_) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(message, match, line)) << message;
    const long long frame = std::stoll(match[1]);
    // Several lines may share a frame, but the number must not go back.
    EXPECT_GE(frame, last);
    EXPECT_LE(frame, frames);
    last = frame;
  }
}

}  // namespace
}  // namespace sprout
