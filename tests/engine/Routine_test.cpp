/*
 * Checks when coroutines started on a component resume and what brings them to an end. The
 * routines note their progress in a list or a counter, some with the frame number, and the tests
 * run frames and compare. A routine belongs to the component that started it, so the fixture
 * creates a new host for each test.
 */
#include "engine/Routine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout::engine {
namespace {

class Host : public Component {};

class RoutineTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    host = Node::Create("host")->AddComponent<Host>();
  }
  Host* host = nullptr;
  std::vector<std::string> steps;
};

Routine Frames(std::vector<std::string>& steps) {
  steps.push_back("start@" + std::to_string(Time::frameCount));
  co_await NextFrame{};
  steps.push_back("next@" + std::to_string(Time::frameCount));
  co_await EndOfFrame{};
  steps.push_back("end@" + std::to_string(Time::frameCount));
}

TEST_F(RoutineTest, RunsToTheFirstWaitAtOnceThenOnePhasePerAwait) {
  auto handle = host->StartRoutine(Frames(steps));
  EXPECT_EQ(steps, (std::vector<std::string>{"start@0"}));
  Loop::Instance().RunFrame();
  // Both later steps carry frame 1: NextFrame resumes during the following frame, and EndOfFrame
  // at the end of that same frame.
  EXPECT_EQ(steps, (std::vector<std::string>{"start@0", "next@1", "end@1"}));
  EXPECT_TRUE(handle.Done());
  EXPECT_EQ(Routines::Instance().Count(), 0u);
}

Routine Sleeper(std::vector<std::string>& steps, float seconds) {
  co_await WaitSeconds{seconds};
  steps.push_back("woke@" + std::to_string(Time::frameCount));
}

TEST_F(RoutineTest, SecondsAreScaledTime) {
  Time::timeScale = 0.5f;
  host->StartRoutine(Sleeper(steps, 0.5f));
  // At half speed a 1/60 s frame adds 1/120 s, so 0.5 s takes 60 frames, and 59 reach only about
  // 0.49 s. Two more frames run below, but the recorded number pins the wake-up to frame 60.
  Loop::Instance().RunFrames(59);
  EXPECT_TRUE(steps.empty());
  Loop::Instance().RunFrames(2);
  EXPECT_EQ(steps, (std::vector<std::string>{"woke@60"}));
}

// The flag is taken by reference so that each poll sees the caller's current value; it must
// outlive the routine.
Routine Waiter(std::vector<std::string>& steps, const bool& flag) {
  co_await WaitUntil{[&] { return flag; }};
  steps.push_back("flag");
}

TEST_F(RoutineTest, ConditionIsPolledEveryFrame) {
  bool flag = false;
  host->StartRoutine(Waiter(steps, flag));
  Loop::Instance().RunFrames(3);
  EXPECT_TRUE(steps.empty());
  flag = true;
  Loop::Instance().RunFrame();
  EXPECT_EQ(steps, (std::vector<std::string>{"flag"}));
}

Routine Child(std::vector<std::string>& steps) {
  steps.push_back("child-in");
  co_await NextFrame{};
  steps.push_back("child-out");
}

Routine Parent(std::vector<std::string>& steps) {
  steps.push_back("parent-in");
  co_await Child(steps);
  steps.push_back("parent-out");
}

TEST_F(RoutineTest, AwaitingARoutineRunsItAsAChild) {
  host->StartRoutine(Parent(steps));
  EXPECT_EQ(steps, (std::vector<std::string>{"parent-in", "child-in"}));
  Loop::Instance().RunFrame();
  // "parent-out" falls in the same frame as "child-out": the parent resumes when its child ends,
  // without waiting for another frame.
  EXPECT_EQ(steps, (std::vector<std::string>{"parent-in", "child-in", "child-out", "parent-out"}));
}

Routine Forever(int& ticks) {
  for (;;) {
    ++ticks;
    co_await NextFrame{};
  }
}

TEST_F(RoutineTest, StopsWithItsComponentOrNodeOrHandle) {
  struct Case {
    const char* how;
  } cases[] = {{"destroy"}, {"deactivate"}, {"handle"}};
  for (const auto& c : cases) {
    // The routine keeps a reference to this local, so it must have ended before the pass does; the
    // Done check below confirms it.
    int ticks = 0;
    auto handle = host->StartRoutine(Forever(ticks));
    Loop::Instance().RunFrame();
    // The first tick comes from StartRoutine, which runs to the first wait, and the second from
    // the frame.
    EXPECT_EQ(ticks, 2) << c.how;
    std::string how = c.how;
    if (how == "destroy") host->Destroy();
    if (how == "deactivate") host->node().SetActive(false);
    if (how == "handle") handle.Stop();
    // A destroyed component lives out the frame it was destroyed in.
    Loop::Instance().RunFrame();
    int stoppedAt = ticks;
    // The frame after the stop may add one last tick, from 2 to 3, as a destroyed component still
    // lives through it. After that the count must stand still.
    EXPECT_LE(stoppedAt, 3) << c.how;
    Loop::Instance().RunFrames(3);
    EXPECT_EQ(ticks, stoppedAt) << c.how;
    EXPECT_TRUE(handle.Done()) << c.how;
    // Destroying used up the host and deactivating left its node off, so both are made good for
    // the next case.
    if (how == "destroy") host = Node::Create("host")->AddComponent<Host>();
    if (how == "deactivate") host->node().SetActive(true);
  }
  EXPECT_EQ(Routines::Instance().Count(), 0u);
}

Routine Throws() {
  // Waiting first makes the exception surface while a frame resumes the routine, not inside
  // StartRoutine.
  co_await NextFrame{};
  throw std::runtime_error("routine broke");
}

TEST_F(RoutineTest, AThrowingRoutineIsLoggedAndEnds) {
  auto handle = host->StartRoutine(Throws());
  Loop::Instance().RunFrames(2);
  EXPECT_TRUE(handle.Done());
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].find("routine broke"), std::string::npos);
}

TEST_F(RoutineTest, InactiveComponentCannotStartRoutines) {
  host->node().SetActive(false);
  int ticks = 0;
  auto handle = host->StartRoutine(Forever(ticks));
  // The body does not even run to its first wait, and the handle comes back empty.
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace sprout::engine
