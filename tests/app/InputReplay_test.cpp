/*
 * Plays input scripts, one JSON event per line, through InputReplay and checks the loop frame on
 * which each takes effect. Components and callbacks add texts such as "back@2" to one shared list,
 * which the fixture clears before each test and the tests compare with what they expect. Most
 * tests load a script, attach the replay, run the loop and detach again; the last one plays frames
 * by hand. Bad scripts are checked by the error text that Load hands back.
 */
#include "app/input/InputReplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace sprout::app {
namespace {

std::vector<std::string> events;

// What a component sees of the replayed app, frame by frame.
class Witness : public engine::Component {
 public:
  void Update() override {
    // GetKey tells whether the key is held, so a long hold adds an entry for each frame it lasts.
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
  // Also called by hand by the click test, so it has to bring a used loop and list back to a fresh
  // start. The fixed frame time keeps game time the same however fast the machine runs.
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

// The first hold covers frames 2, 3 and 4. The second starts inside it on frame 3, and must
// neither add another back@3 nor lift the key before frame 4 is over. The two events of frame 6
// take effect in the order of their lines.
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
  // The 100 is an upper limit: the quit event ends the run on frame 9, and that count is returned.
  int64_t frames = engine::Loop::Instance().Run(100);
  replay.Detach();
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(events, (std::vector<std::string>{"back@2", "back@3", "back@4", "pause@5", "resume@6", "blur@6", "focus@7",
                                              "quit@9"}));
  EXPECT_EQ(replay.PendingFrames(), 0u);
}

TEST_F(InputReplayTest, TheScreenTurnsAndResizesAtItsFrames) {
  std::string error;
  ASSERT_TRUE(engine::Device::Instance().Use("android-tall", error)) << error;
  std::vector<std::string> screens;
  // Notes the size, the top of the safe area and the frame at each change, so a refused resize
  // shows up as a missing entry.
  const int listener = engine::Screen::AddChangeListener([&] {
    const auto& device = engine::Device::Instance();
    screens.push_back(std::to_string(device.ScreenWidth()) + "x" + std::to_string(device.ScreenHeight()) + " top " +
                      std::to_string(device.SafeArea().top) + "@" + std::to_string(engine::Time::frameCount));
  });
  InputReplay replay;
  ASSERT_TRUE(replay.Load(R"({"frame": 2, "kind": "turn", "orientation": "LandscapeLeft"}
{"frame": 3, "kind": "resize", "width": 3200, "height": 1440}
{"frame": 4, "kind": "turn", "orientation": "Portrait"}
{"frame": 5, "kind": "resize", "width": 100, "height": 100}
)",
                          error))
      << error;
  std::vector<std::string> errors;
  const int log =
      engine::Log::Instance().AddListener([&](const std::string& m, const std::string&, engine::LogLevel level) {
        if (level == engine::LogLevel::Error) errors.push_back(m);
      });
  replay.Attach();
  // One frame more than the last event, which leaves room for a late screen change to be noticed.
  engine::Loop::Instance().Run(6);
  replay.Detach();
  engine::Log::Instance().RemoveListener(log);
  engine::Screen::RemoveChangeListener(listener);
  // This is static state that would outlast the test, so it is set back by hand.
  engine::Screen::orientation = engine::ScreenOrientation::AutoRotation;
  // Frame 2 turns the screen to 2400x1080, frame 3 enlarges it and frame 4 turns it upright, where
  // the top inset of 120 appears. Frame 5 adds no entry: its resize is refused with one logged
  // error.
  EXPECT_EQ(screens, (std::vector<std::string>{"2400x1080 top 0@2", "3200x1440 top 0@3", "1440x3200 top 120@4"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("resize refused: the safe-area insets leave none of the 100 x 100 screen"),
            std::string::npos)
      << errors[0];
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
      {R"({"frame": 3, "kind": "click", "path": "a", "wait_seconds": -1})",
       "line 1: \"wait_seconds\" must be a number of seconds from 0 to 86400"},
      {R"({"frame": 3, "kind": "click", "path": "a", "wait": 5, "wait_seconds": 1})",
       "line 1: \"wait\" and \"wait_seconds\" cannot be combined"},
      {R"({"frame": 3, "kind": "turn", "orientation": "Sideways"})",
       "line 1: \"orientation\" must be Portrait, PortraitUpsideDown, LandscapeLeft or LandscapeRight"},
      {R"({"frame": 3, "kind": "turn"})",
       "line 1: \"orientation\" must be Portrait, PortraitUpsideDown, LandscapeLeft or LandscapeRight"},
      {R"({"frame": 3, "kind": "resize", "width": 1440})",
       "line 1: \"height\" must be a whole number of pixels from 1 to 100000"},
      {R"({"frame": 3, "kind": "resize", "width": 0, "height": 3200})",
       "line 1: \"width\" must be a whole number of pixels from 1 to 100000"},
  };
  for (const auto& c : cases) {
    InputReplay replay;
    std::string error;
    EXPECT_FALSE(replay.Load(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(replay.PendingFrames(), 0u) << c.text;
  }
}

// A button over the whole screen, made on a chosen frame.
class LateButton : public engine::Component {
 public:
  int64_t madeAt = 0;
  void Update() override {
    // Equality rather than "from this frame on", so that one button is made and not one per frame.
    if (engine::Time::frameCount != madeAt) return;
    engine::Node* canvas = engine::Node::Create("Canvas");
    // The position is half the size, so with a centred pivot the canvas spans 0 to 750 and 0 to
    // 1500. The button itself takes up 200 by 100 of it.
    canvas->localPosition = {375, 750, 0};
    canvas->AddComponent<engine::RectTransform>()->SetSizeDelta({750, 1500});
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::GraphicRaycaster>();
    engine::Node* button = engine::Node::Create("Button", canvas);
    button->AddComponent<engine::RectTransform>()->SetSizeDelta({200, 100});
    button->AddComponent<engine::Image>();
    button->AddComponent<engine::Button>()->onClick.AddListener(
        [] { events.push_back("click@" + std::to_string(engine::Time::frameCount)); });
  }
};

// Slows every frame down by a number of wall-clock milliseconds.
struct SlowFrames : engine::Component {
  int milliseconds = 0;
  // Sleeping stretches the wall clock only; game time still moves on by the fixed 1/60 s per
  // frame.
  void Update() override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

TEST_F(InputReplayTest, ClicksWaitForTheirNodeForFramesOrWallClockSeconds) {
  // Frames last 1/60 s of game time; the button shows up on frame 20. Seconds are the wall
  // clock's, whatever the frames say: a wait on a server must outlast its answer.
  struct Case {
    // A piece of JSON pasted into the click event as it stands.
    const char* wait;
    int frameMilliseconds;
    bool clicked;
  } cases[] = {{R"("wait": 30)", 0, true},          {R"("wait": 10)", 0, false},
               {R"("wait_seconds": 0.5)", 0, true}, {R"("wait_seconds": 0.1)", 0, true},
               {R"("wait_seconds": 0.1)", 20, false}, {R"("wait": 0)", 0, false}};
  for (const auto& c : cases) {
    // The fixture runs this once per test, not per case; without it the clicks of earlier cases
    // would stay in the list and frame 20 would not be counted from a new start.
    SetUp();
    engine::Node::Create("maker")->AddComponent<LateButton>()->madeAt = 20;
    engine::Node::Create("clock")->AddComponent<SlowFrames>()->milliseconds = c.frameMilliseconds;
    InputReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Load(std::string(R"({"frame": 2, "kind": "click", "path": "Canvas/Button", )") + c.wait + "}",
                            error))
        << error;
    replay.Attach();
    // Well past frame 32, where the longest wait counted in frames ends.
    engine::Loop::Instance().RunFrames(60);
    replay.Detach();
    // Found on frame 21 (the input phase runs before updates), clicked the frame after.
    EXPECT_EQ(events, c.clicked ? std::vector<std::string>{"click@22"} : std::vector<std::string>{})
        << c.wait << " with frames of " << c.frameMilliseconds << " ms";
  }
}

TEST_F(InputReplayTest, SnapshotsCanWaitForANodeToShowUp) {
  engine::Node::Create("maker")->AddComponent<LateButton>()->madeAt = 20;
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("sprout-wait-" + std::to_string(::getpid()) + ".png");
  // The file's existence is what gets checked, so one left by an earlier run would spoil the
  // result.
  std::filesystem::remove(file);
  InputReplay replay;
  std::string error;
  ASSERT_TRUE(replay.Load(R"({"frame": 2, "kind": "snapshot", "path": "Canvas/Button", "wait": 30, "file": ")" +
                              file.string() + "\"}",
                          error))
      << error;
  replay.Attach();
  engine::Loop::Instance().RunFrames(21);
  EXPECT_FALSE(std::filesystem::exists(file));  // the button is not found before frame 21
  // Frame 22: as with clicks, the snapshot is taken the frame after its node is found.
  engine::Loop::Instance().RunFrames(1);
  EXPECT_TRUE(std::filesystem::exists(file));
  replay.Detach();
  std::filesystem::remove(file);
  // An empty path is refused while loading, before any frame is played.
  EXPECT_FALSE(replay.Load(R"({"frame": 2, "kind": "snapshot", "path": "", "file": "x.png"})", error));
}

TEST_F(InputReplayTest, NewKindsPlugIn) {
  // The handler runs during Load, once for an event of its kind. It returns an empty text to
  // accept the event, or an error, which Load prefixes with the line number. Scheduling goes
  // through At.
  InputReplay::AddKind("mark", [](const nlohmann::json& event, int64_t frame, InputReplay& replay) {
    if (!event.contains("label")) return std::string("\"label\" is missing");
    std::string label = event["label"];
    // The label is captured by value because the action runs in a later RunFrame, when the event
    // passed by reference may be gone.
    replay.At(frame, [label] { events.push_back(label); });
    return std::string();
  });
  InputReplay replay;
  std::string error;
  EXPECT_FALSE(replay.Load(R"({"frame": 1, "kind": "mark"})", error));
  EXPECT_EQ(error, "line 1: \"label\" is missing");
  // The same replay takes a good script after refusing a bad one.
  ASSERT_TRUE(replay.Load(R"({"frame": 2, "kind": "mark", "label": "here"})", error)) << error;
  // No loop is needed here: frame 1 has nothing to play, and the mark appears on frame 2.
  replay.RunFrame(1);
  EXPECT_TRUE(events.empty());
  replay.RunFrame(2);
  EXPECT_EQ(events, std::vector<std::string>{"here"});
}

}  // namespace
}  // namespace sprout::app
