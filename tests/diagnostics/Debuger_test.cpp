/*
 * Checks that the static logging calls share one on/off switch with the engine log, can keep lines
 * in an in-memory list, and put a node's path beside a line. Tests write through Debuger and read
 * the outcome from a LogCapture member. The switch, the cache and the loop are process-wide, so
 * TearDown puts them back for the next test.
 */
#include "diagnostics/Debuger.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/LogCapture.h"
#include "engine/Loop.h"
#include "engine/Node.h"

namespace sprout {
namespace {

class DebugerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine::Log::Instance().SetEnabled(true);
    Debuger::EnableCache = false;
    Debuger::ClearCache();
    engine::Loop::Instance().Reset();
  }
  sprout::testing::LogCapture log;
};

TEST_F(DebugerTest, EnableLogIsTheEngineSwitch) {
  Debuger::SetEnableLog(false);
  EXPECT_FALSE(engine::Log::Instance().Enabled());
  Debuger::Log("script line");
  Debuger::LogError("script error");
  engine::LogInfo("engine line");
  // The line sent straight to the engine log is dropped as well, and so are errors.
  EXPECT_TRUE(log.lines.empty());

  engine::Log::Instance().SetEnabled(true);
  EXPECT_TRUE(Debuger::EnableLog());
  Debuger::Log("script line");
  Debuger::LogWarning("script warning");
  Debuger::LogError("script error");
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0].level, engine::LogLevel::Info);
  EXPECT_EQ(log.lines[1].level, engine::LogLevel::Warning);
  EXPECT_EQ(log.lines[2].level, engine::LogLevel::Error);
}

TEST_F(DebugerTest, CacheKeepsLinesOnlyWhileEnabled) {
  Debuger::LogCache("first");
  EXPECT_TRUE(Debuger::CacheLogList.empty());
  Debuger::EnableCache = true;
  Debuger::LogCache("second");
  Debuger::LogCache("third");
  EXPECT_EQ(Debuger::CacheLogList, (std::vector<std::string>{"second", "third"}));
  // Three lines against two cached ones: "first" came while the cache was off but still reached
  // the log.
  EXPECT_EQ(log.lines.size(), 3u);
  Debuger::ClearCache();
  EXPECT_TRUE(Debuger::CacheLogList.empty());
}

TEST_F(DebugerTest, ContextNodeGoesBesideTheLine) {
  engine::Node* root = engine::Node::Create("Root");
  engine::Node* child = engine::Node::Create("Panel", root);
  Debuger::LogError("ab assetbundle not find", child);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, "ab assetbundle not find (Root/Panel)");
}

}  // namespace
}  // namespace sprout
