// Console lines in the game's own machine: values, errors with tracebacks, and
// lines that would never end.
#include "inspect/ConsoleLine.h"

#include <gtest/gtest.h>

#include "inspect/InspectorFixture.h"

namespace sprout::inspect {
namespace {

using namespace std::chrono_literals;

class ConsoleLineTest : public testing::InspectorTest {};

TEST_F(ConsoleLineTest, ShowsValuesOrTheErrorWithItsTraceback) {
  struct Case {
    const char *line;
    bool ok;
    const char *shows; // part of the text
  } cases[] = {
      {"1 + 1", true, "2"},
      {"return 'a', 3, nil", true, "a\t3\tnil"},
      {"Hot(4)", true, "10"},
      {"answer = 42", true, "(no value)"},
      {"answer", true, "42"},
      {"notDefinedAnywhere", true, "nil"},
      {"error('x')", false, "console:1: in main chunk"},
      {"return", true, "(no value)"},
      {"return 7", true, "7"},
      {"print()", true, "(no value)"},
      {"local t = {} t.a.b = 1", false, "attempt to index"},
      {"local function f() error('deep') end f()", false, "stack traceback"},
      {"1 +", false, "console:1:"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ConsoleResult result = RunConsoleLine(*manager->GetLuaState(), c.line, 1s);
    EXPECT_EQ(result.ok, c.ok) << result.text;
    EXPECT_NE(result.text.find(c.shows), std::string::npos) << result.text;
  }
  EXPECT_EQ(lua_gettop(L()), 0)
      << "the console left values on the machine's stack";
}

TEST_F(ConsoleLineTest, ALineThatNeverEndsIsStoppedAndTheGameGoesOn) {
  // Its own loop, a loop in a game function, a loop around a function
  // compiled long before, and a loop inside a coroutine.
  for (const char *line :
       {"while true do end", "Spin()", "while true do Hot(10) end",
        "repeat local x = 1 until false",
        "coroutine.wrap(function() while true do end end)()"}) {
    SCOPED_TRACE(line);
    auto started = std::chrono::steady_clock::now();
    ConsoleResult result = RunConsoleLine(*manager->GetLuaState(), line, 200ms);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.text.find("console line stopped after 200 ms"),
              std::string::npos)
        << result.text;
    EXPECT_LT(took, 5s);
  }
  // The machine still runs lines, scripts and frames, its compiler on again and
  // no hook left.
  EXPECT_EQ(RunConsoleLine(*manager->GetLuaState(), "Hot(3)", 1s).text, "6");
  ASSERT_TRUE(manager->DoString(
      "jitOn = jit.status(); hooked = debug.gethook() ~= nil"));
  EXPECT_EQ(Global(manager, "jitOn"), "true");
  EXPECT_EQ(Global(manager, "hooked"), "false");
  engine::Loop::Instance().RunFrame();
  EXPECT_TRUE(manager->DoString("for i = 1, 1e6 do end"));
}

TEST_F(ConsoleLineTest, LeavesTheCompilerOffWhenTheGameTurnedItOff) {
  ASSERT_TRUE(manager->DoString("jit.off()"));
  EXPECT_EQ(RunConsoleLine(*manager->GetLuaState(), "1", 1s).text, "1");
  ASSERT_TRUE(manager->DoString("jitOn = jit.status()"));
  EXPECT_EQ(Global(manager, "jitOn"), "false");
}

} // namespace
} // namespace sprout::inspect
