/*
 * Checks the on-screen statistics overlay: its frame rate text, memory lines, cached log lines,
 * reload error, background size and native memory query. The fixture gives it a temporary app
 * folder holding the demo's layout template and a canvas to open on. Tests then step the engine
 * loop, whose frames last 1/60 second, and read the overlay's fields, its text or a rendered
 * picture. The overlay shares static state with the rest of the program, namely its own m_instance
 * and Debuger's cache and switches, so the fixture resets Debuger around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <regex>
#include <string>

#include "diagnostics/Debuger.h"
#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "overlay/FPSDisplay.h"
#include "scripting/LuaManager.h"
#include "scripting/ScriptReloader.h"
#include "sdk/NativeClasses.h"
#include "ui/SnapshotPng.h"

namespace sprout::testing {
namespace {

class FPSDisplayTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The paths must point at the temporary folder before Create looks for the template, which is
    // copied to the place it has in a real app folder.
    engine::AppPaths::Set(app.Path().string(), (app.Path() / "data").string(), (app.Path() / "settings.json").string());
    app.Write("Resources/Layout/FPSDisplay.json",
              engine::testing::ReadWholeFile(std::string(SPROUT_SOURCE_DIR) + "/examples/demo/app/Resources/Layout/FPSDisplay.json"));
    Debuger::CacheLogList.clear();
    Debuger::EnableCache = false;
    canvas = engine::Node::Create("Canvas");
    // Half of the 750 by 1500 size, so with a centred pivot the canvas spans 0 to 750 and 0 to
    // 1500. The snapshot test relies on these world coordinates.
    canvas->localPosition = {375, 750, 0};
    canvas->AddComponent<engine::RectTransform>()->SetSizeDelta({750, 1500});
    canvas->AddComponent<engine::Canvas>();
  }
  // Debuger's members are static and outlive the fixture, so a test that ends early must not pass
  // its log lines or switches on to the next.
  void TearDown() override {
    Debuger::CacheLogList.clear();
    Debuger::EnableCache = false;
    Debuger::SetEnableLog(true);
    EngineTest::TearDown();
  }
  FPSDisplay* Open() {
    FPSDisplay* overlay = FPSDisplay::Create(canvas);
    EXPECT_NE(overlay, nullptr);
    return overlay;
  }
  // Keeps the newline, so the size of the result is also the offset of the second line. For text
  // without a newline, npos + 1 wraps to 0 and the result is empty.
  static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

  engine::testing::TempFolder app;
  engine::Node* canvas = nullptr;
};

TEST_F(FPSDisplayTest, OpensFromItsTemplateAndTurnsLogCachingOn) {
  FPSDisplay* overlay = Open();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(FPSDisplay::m_instance, overlay);
  EXPECT_NE(overlay->mText.Get(), nullptr);
  EXPECT_NE(overlay->mBackground.Get(), nullptr);
  EXPECT_FLOAT_EQ(overlay->deltaStats, 10);
  // Create alone leaves caching off; the overlay's first frame switches it on.
  EXPECT_FALSE(Debuger::EnableCache);
  engine::Loop::Instance().RunFrames(1);
  EXPECT_TRUE(Debuger::EnableCache);
  EXPECT_TRUE(overlay->Enabled());
  // A frame runs after Destroy before the test expects m_instance to be null again.
  overlay->node().Destroy();
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(FPSDisplay::m_instance, nullptr);

  std::filesystem::remove(app.Path() / "Resources/Layout/FPSDisplay.json");
  EXPECT_EQ(FPSDisplay::Create(canvas), nullptr);
}

TEST_F(FPSDisplayTest, TheFirstFrameShowsTenTimesTheRateWhichThenSettles) {
  FPSDisplay* overlay = Open();
  EXPECT_TRUE(overlay->DisplayData().starts_with("0.0 fps (0.0 ms)")) << "no frame yet: no rate rather than an infinite one";
  engine::Loop::Instance().RunFrames(1);
  // The smoothed time starts at 0 and moves a tenth of the way to the real frame time. Frame one
  // gives 0.00167 s, or 600 fps; frame two gives 0.00167 + 0.1 * 0.015 = 0.00317 s, or 315.8 fps.
  // After 200 more the remaining gap no longer shows in the rounded text. The deltaTime printed at
  // the end of the line is the unsmoothed one.
  EXPECT_FLOAT_EQ(overlay->deltaTime, (1.0f / 60) * 0.1f);
  EXPECT_EQ(FirstLine(overlay->mText->GetText()), "600.0 fps (1.7 ms) deltaTime=0.016666668\n");
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(FirstLine(overlay->mText->GetText()), "315.8 fps (3.2 ms) deltaTime=0.016666668\n");
  engine::Loop::Instance().RunFrames(200);
  EXPECT_EQ(FirstLine(overlay->mText->GetText()), "60.0 fps (16.7 ms) deltaTime=0.016666668\n");
}

TEST_F(FPSDisplayTest, ReportsMemoryTheLuaHeapAndTheCachedLinesWhenLoggingIsOn) {
  FPSDisplay* overlay = Open();
  engine::Loop::Instance().RunFrames(1);
  Debuger::CacheLogList = {"first line", "second line"};
  std::string report = overlay->DisplayData();
  std::regex memory("TotalAllocatedMemory:[0-9]+\\.[0-9] MB ; TotalReservedMemory:[0-9]+\\.[0-9] MB ; "
                    "TotalUnusedReservedMemory:[0-9]+\\.[0-9] MB  \n");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(report, found, memory)) << report;
  // A match that starts exactly where the first line ends has nothing in between.
  EXPECT_EQ(found.position(0), long(FirstLine(report).size())) << "memory is the second line";
  EXPECT_EQ(report.find("Lua Used Total"), std::string::npos) << "no Lua manager, no Lua line";
  EXPECT_TRUE(report.ends_with("MB  \nfirst line\nsecond line\n")) << report;

  // The memory line ends the report here although the list still holds its two lines, so the
  // switch affects what is shown and not what is stored.
  Debuger::SetEnableLog(false);
  EXPECT_TRUE(overlay->DisplayData().ends_with("MB  \n")) << "with logging off the lines stay out";
  Debuger::SetEnableLog(true);

  LuaManager* lua = engine::Node::Create("LuaHost")->AddComponent<LuaManager>();
  // The script function answers in kilobytes: 2565 / 1024 = 2.505, shown as 2.50 MB. The line goes
  // between the memory figures and the cached lines.
  ASSERT_TRUE(lua->DoString("function LuaUsedTotal() return 2565 end"));
  report = overlay->DisplayData();
  EXPECT_NE(report.find("MB  \nLua Used Total: 2.50 MB\nfirst line\n"), std::string::npos) << report;
}

TEST_F(FPSDisplayTest, ALongLogShrinksByOneLinePerFrameToThirtyTwo) {
  Open();
  engine::Loop::Instance().RunFrames(1);
  // Drops whatever the opening frame may have logged, so that the count starts at exactly 40.
  Debuger::CacheLogList.clear();
  for (int i = 0; i < 40; ++i) Debuger::CacheLogList.push_back("line " + std::to_string(i));
  for (size_t expected = 39; expected >= 32; --expected) {
    engine::Loop::Instance().RunFrames(1);
    EXPECT_EQ(Debuger::CacheLogList.size(), expected);
  }
  engine::Loop::Instance().RunFrames(3);
  EXPECT_EQ(Debuger::CacheLogList.size(), 32u);
  EXPECT_EQ(Debuger::CacheLogList.front(), "line 8") << "the oldest lines go first";
}

TEST_F(FPSDisplayTest, AFailedScriptReloadShowsUntilAReloadGoesThrough) {
  FPSDisplay* overlay = Open();
  const std::string src = std::filesystem::weakly_canonical(app.Path()).string() + "/src";
  const std::string file = app.Write("src/m.lua", "return {}");
  LuaManager* lua = engine::Node::Create("LuaHost")->AddComponent<LuaManager>();
  lua->GetLuaState()->Loader().AddSearchPath(src);
  ASSERT_TRUE(lua->DoString("require('m')"));
  ScriptReloader reloader(*lua->GetLuaState(), src);
  Debuger::CacheLogList = {"cached line"};

  // The missing brace keeps the chunk from compiling, so Reload returns no module names and the
  // overlay has an error to show.
  app.Write("src/m.lua", "return {");
  EXPECT_TRUE(reloader.Reload({file}).empty());
  // Stops before the end of Lua's message, so the test depends on the file, the line number and
  // the kind of error but not on the remaining wording.
  const std::string shown = "Reload error: " + file + ":1: unexpected symbol";
  EXPECT_NE(overlay->DisplayData().find(shown), std::string::npos) << overlay->DisplayData();
  // However much the log scrolls, the error stays in sight.
  for (int i = 0; i < 40; ++i) Debuger::CacheLogList.push_back("line " + std::to_string(i));
  engine::Loop::Instance().RunFrames(10);
  ASSERT_NE(overlay->mText.Get(), nullptr);
  // Reads the text on the label, not a fresh DisplayData(), to prove that the frames which trimmed
  // the log also kept the error on screen.
  EXPECT_NE(overlay->mText->GetText().find(shown), std::string::npos);

  app.Write("src/m.lua", "return { fixed = true }");
  // The returned list names the module that was reloaded, and the error must be gone from the next
  // report without a frame in between.
  EXPECT_EQ(reloader.Reload({file}), std::vector<std::string>{"m"});
  EXPECT_EQ(overlay->DisplayData().find("Reload error"), std::string::npos);
}

TEST_F(FPSDisplayTest, TheCountRestartsEachPeriod) {
  FPSDisplay* overlay = Open();
  // At 1/60 second per frame the count reaches 0.0167, then 0.0333, and the third frame takes it
  // to 0.05, past 0.04. It goes back to exactly 0 and doesn't carry the extra 0.01 into the next
  // period.
  overlay->deltaStats = 0.04f;
  engine::Loop::Instance().RunFrames(2);
  EXPECT_NEAR(overlay->countTime, 2.0f / 60, 1e-6);
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(overlay->countTime, 0);
  engine::Loop::Instance().RunFrames(1);
  EXPECT_NEAR(overlay->countTime, 1.0f / 60, 1e-6);
}

TEST_F(FPSDisplayTest, TheBackgroundIs480WideAndAsTallAsTheText) {
  FPSDisplay* overlay = Open();
  engine::Loop::Instance().RunFrames(1);
  auto* background = overlay->mBackground->rectTransform();
  EXPECT_FLOAT_EQ(background->Size().x, 480);
  float shortHeight = background->Size().y;
  EXPECT_FLOAT_EQ(shortHeight, overlay->mText->PreferredHeight());
  for (int i = 0; i < 10; ++i) Debuger::CacheLogList.push_back("a cached line " + std::to_string(i));
  engine::Loop::Instance().RunFrames(1);
  // Ten more lines must make the box clearly taller, and the next check ties the new height to the
  // text again, so a background sized once at opening would fail.
  EXPECT_GT(background->Size().y, shortHeight + 100);
  EXPECT_FLOAT_EQ(background->Size().y, overlay->mText->PreferredHeight());
}

TEST_F(FPSDisplayTest, SnapshotShowsTheReportOnItsBackground) {
  FPSDisplay* overlay = Open();
  engine::Loop::Instance().RunFrames(3);
  Png png(WriteSnapshot(app.Path().string(), "fps.png"));
  ASSERT_TRUE(png.Ok());
  // The box sits 10 units from the left and top edges of the canvas, so with its width of 480 it
  // spans x from 10 to 490.
  engine::Rect box = overlay->mBackground->rectTransform()->Frame().WorldRect();
  EXPECT_NEAR(box.x, 10, 0.5);
  EXPECT_NEAR(box.yMax(), 1490, 0.5);
  // A point 3 units inside a corner away from the text gives the backdrop's colour; pixels in the
  // box that differ from it are counted as glyphs.
  Pixel background = png.At(box.xMax() - 3, box.y + 3);
  EXPECT_LT(background.r + background.g + background.b, 60) << "the dark backdrop";
  int glyphs = png.CountDifferent({box.x, box.y, box.width, box.height}, background);
  EXPECT_GT(glyphs, 200) << "the report's text is drawn";
  // The strip runs from x = 495 to 695 beside the box and is compared with a point at x = 700,
  // outside both.
  EXPECT_EQ(png.CountDifferent({box.xMax() + 5, box.y, 200, box.height}, png.At(700, 100)), 0) << "nothing beside it";
}

TEST_F(FPSDisplayTest, GetMemoryReleasesBothHandlesAlsoWhenThePlatformLacksTheMethod) {
  FPSDisplay* overlay = Open();
  auto& native = NativeClasses::Instance();
  // The counter belongs to a shared instance and keeps growing, so the test compares against its
  // value at the start.
  int released = native.ReleasedHandles();
  // No answer is set for the method yet, so the call throws. The two handles it took must be given
  // back on that path too, just as on the successful one below.
  EXPECT_THROW(overlay->getMemory(), NativeCallError);
  EXPECT_EQ(native.OpenHandles(), 0);
  EXPECT_EQ(native.ReleasedHandles(), released + 2);

  native.SetMethodAnswer(NativeClasses::kActivityClass, "getMemoryInfo", "pss=123MB");
  EXPECT_EQ(overlay->getMemory(), "pss=123MB");
  EXPECT_EQ(native.OpenHandles(), 0);
  EXPECT_EQ(native.ReleasedHandles(), released + 4);

  LuaManager* lua = engine::Node::Create("LuaHost")->AddComponent<LuaManager>();
  ASSERT_TRUE(lua->DoString(R"(
    local overlay = FPSDisplay.Instance
    assert(overlay.deltaStats == 10)
    overlay.deltaStats = 5
    memory = overlay:getMemory()
    report = overlay:DisplayData()
  )"));
  EXPECT_EQ(overlay->deltaStats, 5);
  // With the answer removed, the C++ exception has to arrive in the script as an error that pcall
  // can catch and that names the method.
  native.RemoveMethodAnswer(NativeClasses::kActivityClass, "getMemoryInfo");
  ASSERT_TRUE(lua->DoString(R"(
    ok, problem = pcall(function() return FPSDisplay.Instance:getMemory() end)
    assert(not ok and tostring(problem):find("getMemoryInfo"), tostring(problem))
  )"));
  EXPECT_EQ(native.OpenHandles(), 0);
}

}  // namespace
}  // namespace sprout::testing
