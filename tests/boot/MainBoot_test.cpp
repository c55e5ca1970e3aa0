/*
 * Boots the client's Main component on a fresh engine loop and checks what it sets up, logs and
 * passes on. A factory installed by the fixture supplies a fake Lua manager, which writes each
 * call it receives into one shared list of strings. Tests create Main through Boot, drive it with
 * frames, key state and life events, then compare that list, the captured log or the engine's
 * static settings. The settings, factory and devices used here are shared by the whole process, so
 * whatever a test changes has to be put back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/Main.h"
#include "core/BuildSettings.h"
#include "core/CoreFixture.h"
#include "core/LuaHost.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/GameExeption.h"
#include "diagnostics/Logger.h"
#include "engine/Input.h"
#include "engine/LogCapture.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "net/NetworkManager.h"
#include "resources/LoaderManager.h"
#include "sdk/SDKListener.h"

namespace sprout {
namespace {

// Kept outside the host component, so the calls can still be read whatever happens to the node
// that carries it.
std::vector<std::string> luaCalls;

// A number would appear with six decimals, as std::to_string writes it, so 1 becomes "1.000000".
// An argument that is neither bool nor double must be a string, or std::get throws.
std::string Text(const LuaHost::Argument& argument) {
  if (auto* b = std::get_if<bool>(&argument)) return *b ? "true" : "false";
  if (auto* d = std::get_if<double>(&argument)) return std::to_string(*d);
  return std::get<std::string>(argument);
}

// Records what Main asks of the Lua manager.
class RecordingLuaHost : public engine::Component, public LuaHost {
 public:
  // Builds the text form that the expected lists use: the name, then the arguments in brackets
  // with commas between them, such as OnApplicationPause(true). Without arguments the brackets
  // stay empty.
  void CallFunction(const std::string& name, const std::vector<Argument>& args) override {
    std::string call = name + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + Text(args[i]);
    luaCalls.push_back(call + ")");
  }
  void LuaGC() override { luaCalls.push_back("LuaGC"); }
  void InitStart() override { luaCalls.push_back("InitStart"); }
  void Close() override { luaCalls.push_back("Close"); }
};

class MainBootTest : public testing::CoreTest {
 protected:
  // The factory adds the recorder to the node it is given, so the host lives and dies with that
  // node.
  void SetUp() override {
    CoreTest::SetUp();
    luaCalls.clear();
    GameInfo::Single().mReportState = 0;
    LuaHost::SetFactory([](engine::Node& node) { return node.AddComponent<RecordingLuaHost>(); });
  }
  void TearDown() override {
    LuaHost::SetFactory(nullptr);
    Logger::useLog = false;
    CoreTest::TearDown();
  }

  // The EventSystem node has to exist before Main starts, because start-up looks for it to make it
  // persistent. Running one frame completes the start.
  Main* Boot() {
    engine::Node* root = engine::Node::Create("GameRoot");
    engine::Node::Create("EventSystem");
    Main* main = root->AddComponent<Main>();
    engine::Loop::Instance().RunFrame();
    return main;
  }
};

TEST_F(MainBootTest, StartUpRunsItsStepsBeforeTheFirstFrame) {
  // Main reads this file and the build settings while booting, so both are in place before Boot.
  // ExternalServer turns up again in the log lines below, and 1.3.0 as the build version.
  WriteFile("app/Resources/Config/app_config.txt", R"(["ExternalServer","1.3.0","True","None","True"])");
  BuildSettings settings;
  settings.service_base = "http://maker.test:9";
  BuildSettings::Use(settings);
  Logger::useLog = true;
  sprout::testing::LogCapture log;

  Main* main = Boot();

  EXPECT_EQ(Main::Instance(), main);
  EXPECT_TRUE(main->node().Persistent());
  EXPECT_TRUE(engine::Scene::Active().Find("EventSystem")->Persistent());
  EXPECT_EQ(engine::Loop::Instance().TargetFrameRate(), 60);
  EXPECT_EQ(ResourcesUtil::LOCAL_RES_PATH, (root / "data").string() + "/");
  EXPECT_EQ(ResourcesUtil::STREAMING_ASSETS_URL, (root / "app/StreamingAssets").string() + "/");
  EXPECT_EQ(ResourcesUtil::ReportServerUrl, "http://maker.test:9/log/log.php");
  EXPECT_EQ(GameInfo::Single().BuildVersion(), "1.3.0");
  EXPECT_NE(main->node().GetComponent<GameExeption>(), nullptr);

  std::vector<std::string> expected = {
      "启动游戏",
      "运行环境 ： Android",
      "当前本地存储路径：" + (root / "data").string(),
      "当前游戏地址类型：ExternalServer",
      "当前游戏项目类型：Release",
  };
  std::vector<std::string> seen;
  // Only lines that end in one of the expected texts are kept, in the order they were logged.
  // Other output does not disturb the test, while a missing, repeated or misplaced line does.
  for (const auto& line : log.lines)
    for (const auto& text : expected)
      if (line.text.ends_with("] " + text)) seen.push_back(text);
  EXPECT_EQ(seen, expected);
  // The expectations above do not end the test when they fail, so the default settings are
  // restored in that case too.
  BuildSettings::Use(BuildSettings{});
}

TEST_F(MainBootTest, TheScreenIsFixedPortraitAwakeAndWindowedOnADesktop) {
  struct Case {
    const char* device;
    int width, height;
    const char* line;
  } cases[] = {
      {"windows-desktop", 450, 900,
       "screen: window 450 x 900 (windowed), orientation Portrait, autorotate portrait, sleep never"},
      {"android-phone", 0, 0, "screen: window none, orientation Portrait, autorotate portrait, sleep never"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    // The static screen settings are first set to wrong values. Otherwise the second case could
    // pass on what the first one left behind.
    engine::Screen::SetResolution(0, 0, true);
    engine::Screen::autorotateToLandscapeLeft = engine::Screen::autorotateToPortraitUpsideDown = true;
    engine::Screen::sleepTimeout = engine::Screen::kSystemSetting;
    std::string error;
    ASSERT_TRUE(engine::Device::Instance().Use(c.device, error)) << error;
    sprout::testing::LogCapture log;
    Boot();
    auto window = engine::Screen::WindowResolution();
    EXPECT_EQ(window.width, c.width);
    EXPECT_EQ(window.height, c.height);
    EXPECT_FALSE(engine::Screen::autorotateToLandscapeLeft);
    EXPECT_FALSE(engine::Screen::autorotateToLandscapeRight);
    EXPECT_FALSE(engine::Screen::autorotateToPortraitUpsideDown);
    EXPECT_TRUE(engine::Screen::autorotateToPortrait);
    EXPECT_EQ(engine::Screen::orientation, engine::ScreenOrientation::Portrait);
    EXPECT_EQ(engine::Screen::sleepTimeout, engine::Screen::kNeverSleep);
    bool logged = false;
    for (const auto& line : log.lines) logged = logged || line.text == c.line;
    EXPECT_TRUE(logged) << c.line;
    // Removes this case's Main, so the next device gets a start-up of its own.
    engine::Loop::Instance().Reset();
  }
  std::string error;
  engine::Device::Instance().Use(engine::Device::kDefaultProfile, error);
}

TEST_F(MainBootTest, ServiceComponentsAreAddedOnlyWhenMissing) {
  Main* main = Boot();
  // Boot has already run the start once. Calling it again must find each component in place and
  // leave the count at one.
  main->OnApplicationStart();
  engine::Node& node = main->node();
  EXPECT_EQ(node.GetComponents<GameExeption>().size(), 1u);
  EXPECT_EQ(node.GetComponents<NetworkManager>().size(), 1u);
  EXPECT_EQ(node.GetComponents<LoaderManager>().size(), 1u);
  EXPECT_EQ(node.GetComponents<SDKListener>().size(), 1u);

  engine::Node* develop = engine::Node::Create("develop");
  Main* developMain = develop->AddComponent<Main>();
  // Set after the component exists and right before the direct call, so the start sees Develop.
  // Such a project gets no GameExeption, but the network component is still added.
  developMain->projectType = EProjectType::Develop;
  developMain->OnApplicationStart();
  EXPECT_EQ(develop->GetComponent<GameExeption>(), nullptr);
  EXPECT_NE(develop->GetComponent<NetworkManager>(), nullptr);
}

// Steps: "frame" runs one frame; "back" holds the back key from now until "release".
TEST_F(MainBootTest, ForwardsTheLifeEventsToTheScriptsOnlyAfterTheHandOver) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    Calls expected;
  } cases[] = {
      {"back key held three frames after the hand-over", {"handover", "back", "frame", "frame", "frame", "release", "frame"},
       {"LuaGC", "InitStart", "OnKeyCodeBack()", "OnKeyCodeBack()", "OnKeyCodeBack()"}},
      {"nothing reaches the scripts during the loading screen",
       {"pause", "resume", "focus-lost", "back", "frame", "frame", "release"}, {}},
      {"pause and focus carry their flag", {"handover", "pause", "resume", "focus-lost", "focus-gained"},
       {"LuaGC", "InitStart", "OnApplicationPause(true)", "OnApplicationPause(false)", "OnApplicationFocus(false)",
        "OnApplicationFocus(true)"}},
      {"quit collects and closes the machine", {"handover", "quit"}, {"LuaGC", "InitStart", "LuaGC", "Close"}},
      {"a second hand-over reuses the Lua manager", {"handover", "handover"},
       {"LuaGC", "InitStart", "LuaGC", "InitStart"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied before Boot, so calls made while the previous case was being taken down are not
    // counted.
    luaCalls.clear();
    Main* main = Boot();
    auto& loop = engine::Loop::Instance();
    // A new step name needs a branch of its own here: a name without one does nothing.
    for (const auto& step : c.steps) {
      if (step == "frame") loop.RunFrame();
      else if (step == "handover") main->OnLoginLoaded(nullptr);
      else if (step == "back") engine::Input::SetKey(engine::KeyCode::Escape, true);
      else if (step == "release") engine::Input::SetKey(engine::KeyCode::Escape, false);
      else if (step == "pause") loop.SendPause(true);
      else if (step == "resume") loop.SendPause(false);
      else if (step == "focus-lost") loop.SendFocus(false);
      else if (step == "focus-gained") loop.SendFocus(true);
      else if (step == "quit") loop.SendQuit();
    }
    // The whole list is compared, so calls that should not happen fail the case as well. With the
    // back key held for three frames, three OnKeyCodeBack entries are due and none for the frame
    // after release.
    EXPECT_EQ(luaCalls, c.expected);
    // Checked while Main still exists, before the reset below. A second hand-over must start the
    // host again without adding another.
    EXPECT_LE(main->node().GetComponents<RecordingLuaHost>().size(), 1u);
    loop.Reset();
  }
}

TEST_F(MainBootTest, QuitAndDestroyWriteTheirLinesInOrder) {
  Main* main = Boot();
  main->OnLoginLoaded(nullptr);
  // Logging is switched on only after the hand-over, so the capture holds just the lines written
  // during shutdown.
  Logger::useLog = true;
  sprout::testing::LogCapture log;
  engine::Loop::Instance().Shutdown();
  std::vector<std::string> lines;
  // Cuts the logger's prefix, which ends in "] ". This relies on every captured line having one.
  for (const auto& line : log.lines) lines.push_back(line.text.substr(line.text.find("] ") + 2));
  EXPECT_EQ(lines, (std::vector<std::string>{"App quit!", "Main OnDestroy"}));
  EXPECT_EQ(Main::Instance(), nullptr);
}

TEST_F(MainBootTest, HandOverWithoutALuaManagerSaysSo) {
  // Takes away the factory that SetUp installed. It has to happen before the hand-over, where the
  // Lua manager is needed.
  LuaHost::SetFactory(nullptr);
  Main* main = Boot();
  sprout::testing::LogCapture log;
  main->OnLoginLoaded(nullptr);
  EXPECT_TRUE(log.Contains("no Lua manager to hand over to"));
  EXPECT_EQ(LuaHost::Instance(), nullptr);
}

}  // namespace
}  // namespace sprout
