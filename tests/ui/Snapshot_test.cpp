/*
 * Draws debug lines through the calls scripts use, saves the screen as a PNG and reads pixels back
 * to see where the lines land and when they go. The lines sit in one list shared by the whole
 * engine, so the tests check that list as well as the picture. Running frames through the loop is
 * what ages the lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "SnapshotPng.h"
#include "UiFixture.h"
#include "diagnostics/Debuger.h"
#include "engine/DebugLines.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Snapshot.h"

namespace sprout::testing {
namespace {
// The scripts' debug lines, drawn over the scene camera's view until their time is over.
class DebugLineSnapshotTest : public UiTest {
 protected:
  void TearDown() override {
    // The list belongs to the engine, not to the test, so a line with time left could show up in
    // the next test's picture.
    engine::DebugLines::Instance().Clear();
    UiTest::TearDown();
  }
  Png Snapshot(const std::string& name) {
    std::string error;
    std::string path = app / name;
    EXPECT_TRUE(engine::WriteUISnapshot(path, 750, 1500, error)) << error;
    return Png(path);
  }
  static bool IsGreen(Pixel p) { return p.g > 200 && p.r < 60 && p.b < 60; }
};

TEST_F(DebugLineSnapshotTest, LinesAndRaysAppearWhereTheCameraSeesThemUntilTheirTimeIsOver) {
  Debuger::DrawLine({100, 700, 0}, {650, 700, 0}, engine::Color{0, 1, 0, 1}, 0.5f);
  Debuger::DrawRay({200, 300, 0}, {0, 400, 0}, engine::Color{0, 1, 0, 1}, 0.5f);
  {
    Png png = Snapshot("lines.png");
    ASSERT_TRUE(png.Ok());
    EXPECT_TRUE(IsGreen(png.At(375, 700))) << "without a camera, world units are pixels";
    EXPECT_TRUE(IsGreen(png.At(200, 500))) << "the ray";
    EXPECT_FALSE(IsGreen(png.At(375, 720)));
  }
  // A camera 100 units to the right, one unit a pixel: everything shifts left by 100 pixels.
  engine::Node* eye = engine::Node::Create("Eye");
  eye->localPosition = {475, 750, -10};
  // Half the view's height: 2 × 750 units over 1500 pixels is one unit a pixel. The camera's x of
  // 475 lands on the middle column, 375, so the ray at x 200 shows at 100.
  eye->AddComponent<engine::Camera>()->orthographicSize = 750;
  {
    Png png = Snapshot("lines-camera.png");
    EXPECT_TRUE(IsGreen(png.At(100, 500)));
    EXPECT_FALSE(IsGreen(png.At(200, 500)));
  }
  engine::Loop::Instance().RunFrames(20);  // a third of a second
  EXPECT_EQ(engine::DebugLines::Instance().Lines().size(), 2u);
  // Now 40 frames, about 0.67 seconds, are over: more than the 0.5 the lines were given.
  engine::Loop::Instance().RunFrames(20);
  EXPECT_TRUE(engine::DebugLines::Instance().Lines().empty());
  EXPECT_FALSE(IsGreen(Snapshot("lines-gone.png").At(100, 500)));
}

TEST_F(DebugLineSnapshotTest, TheDepthTestedFormDrawsOnlyWhileLoggingIsOnAndRedIsTheDefault) {
  engine::Log::Instance().SetEnabled(false);
  Debuger::DrawLine({0, 0, 0}, {1, 1, 0}, engine::Color{0, 1, 0, 1}, 1.0f, true);
  EXPECT_TRUE(engine::DebugLines::Instance().Lines().empty());
  // Without the depth-test argument the line is kept even though logging is still off.
  Debuger::DrawLine({0, 0, 0}, {1, 1, 0});
  // Restored ahead of the ASSERT, which leaves the test at once when it fails.
  engine::Log::Instance().SetEnabled(true);
  ASSERT_EQ(engine::DebugLines::Instance().Lines().size(), 1u);
  EXPECT_EQ(engine::DebugLines::Instance().Lines()[0].color, (engine::Color{1, 0, 0, 1}));
  engine::Loop::Instance().RunFrames(1);  // a zero duration lasts the frame it was drawn in
  EXPECT_TRUE(engine::DebugLines::Instance().Lines().empty());
}

}  // namespace
}  // namespace sprout::testing
