// The frame clock as scripts see it: every value readable, only the time scale writable.
#include <gtest/gtest.h>

#include "LuaTestState.h"
#include "engine/Loop.h"
#include "engine/Time.h"
#include "lua/ScriptFaces.h"

namespace sprout::lua::testing {
namespace {

class TimeLuaTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    // A fixed step of 0.5 is exact in binary, so the tests can compare clock values as text.
    engine::Loop::Instance().SetFixedFrameTime(0.5f);
    RegisterEngineLua(L());
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    LuaTest::TearDown();
  }
};

TEST_F(TimeLuaTest, ScriptsReadTheClockAndSetOnlyTheTimeScale) {
  engine::Loop::Instance().RunFrames(2);
  EXPECT_EQ(Eval("Time.frameCount"), "2");
  EXPECT_EQ(Eval("Time.deltaTime"), "0.5");
  EXPECT_EQ(Eval("Time.unscaledDeltaTime"), "0.5");
  EXPECT_EQ(Eval("Time.time"), "1");
  EXPECT_EQ(Eval("Time.unscaledTime"), "1");
  // The float nearest 0.02, widened to Lua's double and printed with 14 significant digits, gives
  // this text rather than 0.02.
  EXPECT_EQ(Eval("Time.fixedDeltaTime"), "0.019999999552965");

  EXPECT_EQ(Run("Time.timeScale = 0.5"), "");
  // The third frame advances by 0.5 * 0.5 = 0.25, so scaled time goes from 1 to 1.25.
  engine::Loop::Instance().RunFrame();
  EXPECT_EQ(Eval("Time.timeScale"), "0.5");
  EXPECT_EQ(Eval("Time.deltaTime"), "0.25");
  EXPECT_EQ(Eval("Time.time"), "1.25");
  for (const char* write : {"Time.frameCount = 0", "Time.time = 0", "Time.deltaTime = 1"}) {
    EXPECT_NE(Run(write).find("read-only"), std::string::npos) << write;
  }
  // 2 + 1 frames have run, and the rejected write of 0 left the count alone.
  EXPECT_EQ(engine::Time::frameCount, 3);
}

}  // namespace
}  // namespace sprout::lua::testing
