// The confirm dialog and the loading bar as a snapshot draws them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutInstantiator.h"
#include "engine/ui/Snapshot.h"
#include "ConfirmDialogFixture.h"
#include "ui/SnapshotPng.h"
#include "ui/UIManager.h"

namespace sprout::testing {
namespace {

using Type = LoginConfirmLayer::EComfirmType;

class SnapshotTest : public ConfirmDialogTest {
 protected:
  // Hides the base Open, hence the qualified call. The text is filled in before the dialog joins
  // the layer, and the frame afterwards lets it start and be laid out before a snapshot reads it.
  LoginConfirmLayer* Open(Type type, const std::string& title, const std::string& message) {
    LoginConfirmLayer* dialog =
        ConfirmDialogTest::Open([&](LoginConfirmLayer& d) { d.SetConfirmStr(title, message, type); });
    engine::Loop::Instance().RunFrames(1);
    return dialog;
  }
  std::string Write(const std::string& name) { return WriteSnapshot(app.Path().string(), name); }
  // The tests use this rectangle directly as pixel positions in the picture.
  static engine::Rect WorldRect(engine::Node* n) {
    return n->GetComponent<engine::RectTransform>()->Frame().WorldRect();
  }
};

const Pixel kBackground{33, 33, 38};    // the snapshot's empty screen
// Black at alpha 160/255 leaves about 37% of what is beneath: 33 becomes 12 and 38 becomes 14.
const Pixel kDimmed{12, 12, 14};        // the same under the dialog's #000000A0 backdrop
const Pixel kAcknowledge{92, 184, 92};  // #5CB85C
const Pixel kLeft{91, 155, 213};        // #5B9BD5
const Pixel kRight{217, 83, 79};        // #D9534F
const Pixel kBox{244, 238, 226};        // #F4EEE2

// Colours are sampled 8 pixels inside a button's corner to stay clear of its label. At the hidden
// left button's place the box colour must show, so an inactive button leaves no trace. Text is
// checked by counting pixels that differ from the surface behind it, which doesn't depend on exact
// glyph shapes.
TEST_F(SnapshotTest, OneButtonDialogDrawsBackdropBoxButtonAndText) {
  LoginConfirmLayer* d =
      Open(Type::OneButton, "提示", "网络连接失败，无法获取游戏信息，请检查网络设置后重新启动游戏。");
  Png png(Write("confirm-one-button.png"));
  ASSERT_TRUE(png.Ok());
  EXPECT_EQ(png.Width(), 750);
  EXPECT_EQ(png.Height(), 1500);
  ExpectNear(png.At(20, 20), kDimmed, 3, "backdrop");
  engine::Rect know = WorldRect(&d->KnowBtn()->node());
  ExpectNear(png.At(know.x + 8, know.y + 8), kAcknowledge, 2, "acknowledge button");
  engine::Rect left = WorldRect(&d->LeftBtn()->node());
  ExpectNear(png.At(left.x + 8, left.y + 8), kBox, 2, "hidden left button leaves the box");
  EXPECT_GT(png.CountDifferent(WorldRect(&d->mContentText->node()), kBox), 300) << "message glyphs";
  EXPECT_GT(png.CountDifferent(know, kAcknowledge), 50) << "label glyphs";
}

TEST_F(SnapshotTest, TwoButtonDialogAndCanvasGroupAlpha) {
  LoginConfirmLayer* d = Open(Type::TowButton, "提示", "版本检测失败，请重新检测。");
  d->SetButtonStr("重新检测", "");
  Png png(Write("confirm-two-buttons.png"));
  ASSERT_TRUE(png.Ok());
  engine::Rect left = WorldRect(&d->LeftBtn()->node()), right = WorldRect(&d->RightBtn()->node());
  ExpectNear(png.At(left.x + 8, left.y + 8), kLeft, 2, "left button");
  ExpectNear(png.At(right.x + 8, right.y + 8), kRight, 2, "right button");
  engine::Rect know = WorldRect(&d->KnowBtn()->node());
  ExpectNear(png.At(know.x + know.width / 2, know.y + 4), kBox, 2, "hidden acknowledge button");

  // Half transparent: each graphic (backdrop, box, button) is drawn at half its alpha over what is
  // beneath.
  d->node().AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
  Png faded(Write("faded.png"));
  ASSERT_TRUE(faded.Ok());
  // Ordinary blending of one channel: the part not covered by the colour lets the value beneath
  // through.
  auto over = [](double below, double colour, double alpha) { return below * (1 - alpha) + colour * alpha; };
  // Stacks the three graphics in drawing order. For the left button's red, the backdrop takes 33
  // to about 22.6, half of the box's 244 brings it to 133.3, and half of the button's 91 gives
  // 112. Fading the finished dialog as one picture would give another value, because the box would
  // not show through the button.
  auto channel = [&](int background, int box, int button) {
    return int(std::lround(over(over(over(background, 0, 0.5 * 160 / 255), box, 0.5), button, 0.5)));
  };
  ExpectNear(faded.At(left.x + 8, left.y + 8),
             {channel(kBackground.r, kBox.r, kLeft.r), channel(kBackground.g, kBox.g, kLeft.g),
              channel(kBackground.b, kBox.b, kLeft.b)},
             3, "faded left button");
}

// The upper dialog has the two-button form, so its own acknowledge button is hidden. At this point
// the lower dialog would show its green button, so the box colour can only come from the dialog
// opened later.
TEST_F(SnapshotTest, LaterLayersDrawOverEarlierOnes) {
  LoginConfirmLayer* under = Open(Type::OneButton, "A", "under");
  Open(Type::TowButton, "B", "over");
  Png png(Write("stacked.png"));
  ASSERT_TRUE(png.Ok());
  engine::Rect know = WorldRect(&under->KnowBtn()->node());
  ExpectNear(png.At(know.x + know.width / 2, know.y + 4), kBox, 2, "the upper dialog's box covers the lower button");
}

TEST_F(SnapshotTest, TheDemoLoadingBarIsDrawnAsFarAsItsProgress) {
  // The demo's loading-screen layout without its screen component, which would start the update.
  auto document = nlohmann::json::parse(engine::testing::ReadWholeFile(
      std::string(SPROUT_SOURCE_DIR) + "/examples/demo/app/Resources/Layout/GameLoadLayer.json"));
  nlohmann::json kept = nlohmann::json::array();
  // Copies every component but the screen's own, so the rest of the layout is drawn just as the
  // demo defines it.
  for (const auto& c : document["components"])
    if (c["type"] != "GameLoadLayer") kept.push_back(c);
  document["components"] = kept;
  std::string error;
  engine::Node* screen =
      engine::LayoutInstantiator::InstantiateText(document.dump(), UIManager::Single->TipsLayer->UIParent.Get(), error);
  ASSERT_NE(screen, nullptr) << error;
  // With the screen component left out, the test has to put the nodes into their loading state
  // itself.
  screen->Find("BarGroup")->SetActive(true);
  screen->Find("BlackAni")->SetActive(false);  // faded out by then
  engine::Node* fill = screen->Find("BarGroup/Fill");
  fill->GetComponent<engine::Image>()->SetFillAmount(0.25f);
  engine::Loop::Instance().RunFrames(1);
  Png png(Write("loading-bar.png"));
  ASSERT_TRUE(png.Ok());
  engine::Rect bar = WorldRect(fill);
  const Pixel kFill{242, 179, 61};  // #F2B33D
  int drawn = 0;
  // Walks the middle row of the whole bar and counts the columns close to the fill colour. The
  // comparison binds tighter than +=, so each column adds 1 or 0. A bar 400 pixels wide should
  // count about 100, with 3 pixels of tolerance for the edge.
  for (int x = int(bar.x); x < int(bar.xMax()); ++x) {
    Pixel p = png.At(float(x), bar.y + bar.height / 2);
    drawn += std::abs(p.r - kFill.r) + std::abs(p.g - kFill.g) + std::abs(p.b - kFill.b) < 12;
  }
  EXPECT_NEAR(drawn, bar.width * 0.25f, 3.0f) << "of a bar " << bar.width << " pixels wide";
}

// The last two calls name a file in a folder that exists, so it is the size that makes them fail:
// a width of zero and one of 100000.
TEST_F(SnapshotTest, UnwritablePathsAndSizesAreErrors) {
  std::string error;
  EXPECT_FALSE(engine::WriteUISnapshot(app / "missing-folder/x.png", 10, 10, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_FALSE(engine::WriteUISnapshot(app / "x.png", 0, 10, error));
  EXPECT_FALSE(engine::WriteUISnapshot(app / "x.png", 100000, 10, error));
}

}  // namespace
}  // namespace sprout::testing
