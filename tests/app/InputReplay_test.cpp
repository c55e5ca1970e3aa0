#include "app/input/InputReplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout::app {
namespace {

std::vector<std::string> events;

// What a component sees of the replayed app, frame by frame.
class Witness : public engine::Component {
 public:
  void Update() override {
    if (engine::Input::GetKey(engine::KeyCode::Escape)) events.push_back("back@" + std::to_string(engine::Time::frameCount));
  }
  void OnApplicationPause(bool paused) override {
    events.push_back(std::string(paused ? "pause" : "resume") + "@" + std::to_string(engine::Time::frameCount));
  }
  void OnApplicationFocus(bool focused) override {
    events.push_back(std::string(focused ? "focus" : "blur") + "@" + std::to_string(engine::Time::frameCount));
  }
  void OnApplicationQuit() override { events.push_back("quit@" + std::to_string(engine::Time::frameCount)); }
};

class InputReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    engine::Device::Instance().Reset();
    auto& loop = engine::Loop::Instance();
    loop.Reset();
    loop.SetUncapped(true);
    loop.SetFixedFrameTime(1.0f / 60.0f);
    engine::Node::Create("witness")->AddComponent<Witness>();
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    engine::Device::Instance().Reset();
  }
};

TEST_F(InputReplayTest, PlaysTheEventsAtTheirFrames) {
  InputReplay replay;
  std::string error;
  ASSERT_TRUE(replay.Load(R"(# the back key over frames 2 to 4, a second hold overlapping it
{"frame": 2, "kind": "back", "frames": 3}
{"frame": 3, "kind": "back"}

{"frame": 5, "kind": "pause"}
{"frame": 6, "kind": "resume"}
{"frame": 6, "kind": "focus-lost"}
{"frame": 7, "kind": "focus-gained"}
{"frame": 9, "kind": "quit"}
)", error)) << error;
  replay.Attach();
  int64_t frames = engine::Loop::Instance().Run(100);
  replay.Detach();
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(events, (std::vector<std::string>{"back@2", "back@3", "back@4", "pause@5", "resume@6", "blur@6", "focus@7",
                                              "quit@9"}));
  EXPECT_EQ(replay.PendingFrames(), 0u);
}

TEST_F(InputReplayTest, RefusesABadFileWholeAndNamesTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"frame\": 1, \"kind\": \"quit\"}\nnot json", "line 2: not JSON"},
      {"[1]", "line 1: not a JSON object"},
      {R"({"kind": "quit"})", "line 1: \"frame\" must be a whole number"},
      {R"({"frame": 1.5, "kind": "quit"})", "line 1: \"frame\" must be a whole number"},
      {R"({"frame": 0, "kind": "quit"})", "line 1: \"frame\" counts from 1"},
      {R"({"frame": 3})", "line 1: \"kind\" must be a text"},
      {"# c\n\n{\"frame\": 3, \"kind\": \"jump\"}", "line 3: unknown kind \"jump\""},
      {R"({"frame": 3, "kind": "back", "frames": 0})", "line 1: \"frames\" must be a whole number from 1"},
      {R"({"frame": 3, "kind": "back", "frames": "2"})", "line 1: \"frames\" must be a whole number from 1"},
  };
  for (const auto& c : cases) {
    InputReplay replay;
    std::string error;
    EXPECT_FALSE(replay.Load(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(replay.PendingFrames(), 0u) << c.text;
  }
}

TEST_F(InputReplayTest, NewKindsPlugIn) {
  InputReplay::AddKind("mark", [](const nlohmann::json& event, int64_t frame, InputReplay& replay) {
    if (!event.contains("label")) return std::string("\"label\" is missing");
    std::string label = event["label"];
    replay.At(frame, [label] { events.push_back(label); });
    return std::string();
  });
  InputReplay replay;
  std::string error;
  EXPECT_FALSE(replay.Load(R"({"frame": 1, "kind": "mark"})", error));
  EXPECT_EQ(error, "line 1: \"label\" is missing");
  ASSERT_TRUE(replay.Load(R"({"frame": 2, "kind": "mark", "label": "here"})", error)) << error;
  replay.RunFrame(1);
  EXPECT_TRUE(events.empty());
  replay.RunFrame(2);
  EXPECT_EQ(events, std::vector<std::string>{"here"});
}

}  // namespace
}  // namespace sprout::app
