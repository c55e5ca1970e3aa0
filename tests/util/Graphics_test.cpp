// Sprites from encoded image bytes (PNG and JPEG), refusals of bad bytes, and screen points
// onto UI rectangles.
#include <gtest/gtest.h>

#include "ImageBytes.h"
#include "engine/LogCapture.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/assets/Sprite.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "ui/UIRoot.h"
#include "util/HelperUtil.h"
#include "util/ImageDecoder.h"

namespace sprout::testing {
namespace {

// Decodes each image and checks the sprite's rectangle, pivot and first pixel. The requested size
// sets the rectangle and may be smaller than the image, as in the 16 x 16 case cut from a 64 x 32
// PNG.
TEST(HelperUtilGraphics, SpritesCoverTheDecodedTextureWithACentredPivot) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int width, height;
    uint8_t red;
  };
  const Case cases[] = {
      {"png", Png(64, 32), 64, 32, 200},
      {"jpeg", Jpeg(40, 24, 10, 200, 30), 40, 24, 10},
      {"a part of the image", Png(64, 32), 16, 16, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto sprite = HelperUtil::CreateTexture(c.bytes, c.width, c.height);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Rect(), (engine::SpriteRect{0, 0, c.width, c.height}));
    EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0.5f, 0.5f}));
    ASSERT_TRUE(sprite->GetTexture());
    // Pixels are RGBA bytes, so index 0 is red and index 3 alpha. JPEG carries no alpha, so the
    // decoder has to supply 255 there.
    EXPECT_NEAR(sprite->GetTexture()->Pixels()[0], c.red, 3) << "lossy JPEG stays close";
    EXPECT_EQ(sprite->GetTexture()->Pixels()[3], 255);
  }
  auto white = HelperUtil::CreateWhiteTexture(8, 4);
  ASSERT_TRUE(white);
  EXPECT_EQ(white->GetTexture()->Width(), 8);
  // 8 x 4 pixels of 4 bytes each, 128 bytes in all.
  EXPECT_EQ(white->GetTexture()->Pixels().size(), 8u * 4u * 4u);
}

// Each bad input must give a null sprite and exactly one error line. The last two cases use a
// valid PNG, so it is the requested size that is refused there.
TEST(HelperUtilGraphics, BadBytesAndOversizedSpritesGiveNoneWithAnError) {
  auto jpeg = Jpeg(32, 32, 1, 2, 3);
  const std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + 40);
  auto png = Png(8, 8);
  // The PNG signature takes 8 bytes and the header chunk 25, so 30 bytes end inside that chunk's
  // checksum.
  const std::vector<uint8_t> cutPng(png.begin(), png.begin() + 30);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int width, height;
  };
  const Case cases[] = {
      {"nothing", {}, 4, 4},
      {"text", {'h', 'e', 'l', 'l', 'o'}, 4, 4},
      {"a cut JPEG", cutJpeg, 4, 4},
      {"a JPEG signature only", {0xFF, 0xD8, 0xFF, 0xE0}, 4, 4},
      {"a cut PNG", cutPng, 4, 4},
      {"wider than the image", png, 9, 8},
      {"no size", png, 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Created anew for each case, so the count of one belongs to that case alone.
    LogCapture log;
    EXPECT_EQ(HelperUtil::CreateTexture(c.bytes, c.width, c.height), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  }
}

// Sets up a 1080 x 1920 canvas with a 200 x 200 panel on it. The canvas node sits at half its
// size, which puts the canvas's lower-left corner at the origin and makes canvas units equal
// screen pixels.
class ScreenPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    // The screen size is global state, so it is put back to the device's own before and after each
    // test.
    engine::Screen::UseDeviceSize();
    canvasNode = engine::Node::Create("Canvas");
    canvasNode->AddComponent<engine::RectTransform>()->SetSizeDelta({1080, 1920});
    canvasNode->localPosition = {540, 960, 0};
    canvas = canvasNode->AddComponent<engine::Canvas>();
    panelNode = engine::Node::Create("panel", canvasNode);
    panel = panelNode->AddComponent<engine::RectTransform>();
    panel->SetSizeDelta({200, 200});
    panel->SetAnchoredPosition({100, -200});  // centre at (640, 760) on screen
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    engine::Screen::UseDeviceSize();
  }

  engine::Node *canvasNode, *panelNode;
  engine::Canvas* canvas;
  engine::RectTransform* panel;
};

TEST_F(ScreenPointTest, ScreenSpaceCanvasMapsPixelsOneToOne) {
  engine::Vector3 world = HelperUtil::ScreenPointToWorldPoint(panel, {650, 790});
  EXPECT_NEAR(world.x, 650, 1e-3);
  EXPECT_NEAR(world.y, 790, 1e-3);
  // Local points are measured from the panel's centre: (650 - 640, 790 - 760) = (10, 30).
  engine::Vector2 local = HelperUtil::ScreenPointToLocalPoint(panel, {650, 790});
  EXPECT_NEAR(local.x, 10, 1e-3);
  EXPECT_NEAR(local.y, 30, 1e-3);
}

TEST_F(ScreenPointTest, ACameraSeesTheScreenThroughItsOrthographicSize) {
  engine::Node* cameraNode = engine::Node::Create("camera");
  // In front of the canvas centre, so the middle of the screen looks at (540, 960).
  cameraNode->localPosition = {540, 960, -100};
  auto* camera = cameraNode->AddComponent<engine::Camera>();
  camera->orthographicSize = 1170;  // half of the default phone's 2340-pixel height: one unit per pixel
  canvas->worldCamera = camera;
  // The point is 110 right of and 190 below the screen's middle. At one unit per pixel that is
  // world (650, 770), which is (10, 10) from the panel's centre.
  engine::Vector2 local = HelperUtil::ScreenPointToLocalPoint(panel, {540 + 110, 1170 - 190});
  EXPECT_NEAR(local.x, 10, 1e-2);
  EXPECT_NEAR(local.y, 10, 1e-2);

  // Half the height now spans 585 units instead of 1170, so 220 pixels are 110 units: x is 540 +
  // 110 - 640 = 10. The y is mid-screen: 960 - 760 = 200.
  camera->orthographicSize = 585;  // two pixels per unit
  local = HelperUtil::GetScreenPointToLocalPointInRectangle(panel, {540 + 220, 1170}, camera);
  EXPECT_NEAR(local.x, 10, 1e-2);
  EXPECT_NEAR(local.y, 200, 1e-2);

  cameraNode->localRotation = engine::Quaternion::Euler(0, 90, 0);  // looking along the panel
  // A ray that runs parallel to the panel's plane never meets it; the helper then answers (0, 0),
  // the same as for a null rectangle. Callers can't tell this from a hit on the centre.
  local = HelperUtil::GetScreenPointToLocalPointInRectangle(panel, {100, 100}, camera);
  EXPECT_EQ(local, (engine::Vector2{0, 0}));
  EXPECT_EQ(HelperUtil::GetScreenPointToLocalPointInRectangle(nullptr, {1, 1}, camera), (engine::Vector2{0, 0}));
}

TEST_F(ScreenPointTest, InTheAppsUiAPointerLandsOnTheRectangleItPointsAt) {
  // Pointer positions are where the UI's hit test finds its rectangles; the UI nodes' cameras
  // must turn them back into the same places.
  engine::Node* root = BuildUIRoot(nullptr);
  engine::Node* box = engine::Node::Create("box", root->Find("PopupLayer/Layers"));
  auto* rect = box->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta({100, 100});
  rect->SetAnchoredPosition({-200, 300});
  engine::Vector2 pointer;
  ASSERT_TRUE(engine::EventSystem::ScreenPointOf(*box, pointer));
  // The centre, an inner point and a corner of the 100 x 100 box. Since the pointer starts at the
  // centre, each offset should come back unchanged as the local point.
  const engine::Vector2 offsets[] = {{0, 0}, {30, -40}, {-50, 50}};
  for (engine::Vector2 offset : offsets) {
    engine::Vector2 local = HelperUtil::ScreenPointToLocalPoint(rect, pointer + offset);
    EXPECT_NEAR(local.x, offset.x, 1e-2) << offset.x << "," << offset.y;
    EXPECT_NEAR(local.y, offset.y, 1e-2) << offset.x << "," << offset.y;
  }
}

}  // namespace
}  // namespace sprout::testing
