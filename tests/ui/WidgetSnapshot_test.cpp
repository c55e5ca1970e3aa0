/*
 * Renders widgets to PNG files and checks the pixels, so shaders, meshes and clipping are tested
 * together. Each test builds a widget on the fixture's canvas, runs a frame, writes a snapshot and
 * samples it at positions worked out from the widget's rectangle. Coordinates have their origin at
 * the bottom-left, as in the UI, so world rectangles index the picture directly. Colours are
 * compared with a tolerance, because edges are blended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ScrollViewLoopFixture.h"
#include "SnapshotPng.h"
#include "engine/ui/Text.h"
#include "ui/widgets/Outline.h"
#include "ui/widgets/UIFivePolygon.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::Rect;
using engine::Vector2;

const Pixel kBackground{33, 33, 38};  // the snapshot's empty screen

// All three channels must be within the tolerance: at 24, a red of 57 still matches the
// background's 33, but 58 does not.
bool Near(Pixel p, Pixel want, int tolerance = 24) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance && std::abs(p.b - want.b) <= tolerance;
}
// Counts over a half-open range: x = 10 with width 4 covers columns 10 to 13. The wide tolerance
// of 60 lets partly blended edge pixels count.
int Count(const Png& png, const Rect& r, Pixel want) {
  int n = 0;
  for (int y = int(r.y); y < int(r.yMax()); ++y)
    for (int x = int(r.x); x < int(r.xMax()); ++x) n += Near(png.At(float(x), float(y)), want, 60);
  return n;
}
Rect WorldRect(Node* n) { return n->GetComponent<engine::RectTransform>()->Frame().WorldRect(); }

class WidgetSnapshotTest : public ScrollViewLoopTest {};

TEST_F(WidgetSnapshotTest, OutlineSurroundsTheGlyphsOnAllSides) {
  Node* title = Node::Create("Title", canvas);
  auto* rt = title->AddComponent<engine::RectTransform>();
  rt->SetSizeDelta({400, 120});
  rt->SetAnchoredPosition({0, 300});
  auto* text = title->AddComponent<engine::Text>();
  text->SetText("HI");
  text->fontSize = 80;
  text->alignment = engine::TextAnchor::MiddleCenter;
  auto* outline = title->AddComponent<Outline>();
  outline->SetOutlineWidth(4);
  outline->SetOutlineColor({1, 0, 0, 1});
  engine::Loop::Instance().RunFrames(1);

  const Pixel white{255, 255, 255}, red{255, 0, 0};
  Rect area = WorldRect(title);
  Png png(WriteSnapshot(app.Path().string(), "outline.png"));
  ASSERT_TRUE(png.Ok());
  // The ink's bounds, then outline colour in a band just beyond each side of them.
  Rect ink{1e9f, 1e9f, 0, 0};
  // The bounds start inverted, so the first white pixel sets all four. If none is found, ink.x
  // stays at 1e9 and the assertion after the loop fails.
  float maxX = -1e9f, maxY = -1e9f;
  for (int y = int(area.y); y < int(area.yMax()); ++y)
    for (int x = int(area.x); x < int(area.xMax()); ++x)
      if (Near(png.At(float(x), float(y)), white, 40)) {
        ink.x = std::min(ink.x, float(x)), ink.y = std::min(ink.y, float(y));
        maxX = std::max(maxX, float(x)), maxY = std::max(maxY, float(y));
      }
  ASSERT_LT(ink.x, maxX) << "the glyphs are drawn";
  // Both extremes are pixels that belong to the ink, hence the + 1: columns 100 to 109 are 10
  // wide.
  ink.width = maxX - ink.x + 1, ink.height = maxY - ink.y + 1;
  EXPECT_GT(Count(png, {ink.x - 4, ink.y, 4, ink.height}, red), 20) << "left";
  EXPECT_GT(Count(png, {ink.xMax(), ink.y, 4, ink.height}, red), 20) << "right";
  EXPECT_GT(Count(png, {ink.x, ink.yMax(), ink.width, 4}, red), 20) << "above";
  EXPECT_GT(Count(png, {ink.x, ink.y - 4, ink.width, 4}, red), 20) << "below";
  // Covers the columns from 20 to 9 left of the ink. The outline takes the nearest 4, and the 4
  // between are left out as a margin for blending.
  EXPECT_EQ(Count(png, {ink.x - 20, ink.y, 12, ink.height}, red), 0) << "no wider than its width";

  // Without the effect the text is drawn as such, with no outline; without the canvas's extra
  // channels the outline shader sees no picture bounds and draws nothing.
  outline->SetEnabled(false);
  Png plain(WriteSnapshot(app.Path().string(), "outline-off.png"));
  EXPECT_EQ(Count(plain, area, red), 0);
  EXPECT_GT(Count(plain, area, white), 100);
  outline->SetEnabled(true);
  canvas->GetComponent<engine::Canvas>()->additionalShaderChannels = engine::kChannelNone;
  Png stripped(WriteSnapshot(app.Path().string(), "outline-no-channels.png"));
  EXPECT_EQ(Count(stripped, area, red) + Count(stripped, area, white), 0);
}

TEST_F(WidgetSnapshotTest, ChartCornersLandOnTheirRadius) {
  struct Case {
    const char* what;
    bool fill;
    float factor;
  };
  for (const Case& c : {Case{"filled", true, 1}, Case{"ring", false, 1}, Case{"half size", true, 0.5f}}) {
    Node* node = Node::Create("Chart", canvas);
    auto* rt = node->AddComponent<engine::RectTransform>();
    rt->SetSizeDelta({300, 300});
    rt->SetAnchoredPosition({0, -200});
    auto* chart = node->AddComponent<UIFivePolygon>();
    chart->SetColor({0, 1, 0, 1});
    chart->sides = 5;
    chart->fill = c.fill;
    chart->thickness = 20;
    // Equal factors put every corner at the same distance, so one radius serves all five checks.
    chart->VerticesDistances.assign(6, c.factor);
    engine::Loop::Instance().RunFrames(1);
    Png png(WriteSnapshot(app.Path().string(), "chart.png"));
    ASSERT_TRUE(png.Ok());

    const Pixel green{0, 255, 0};
    // The canvas centre (375, 750) moved by the anchored position (0, -200). Half of the 300 side
    // gives a radius of 150, or 75 at half size.
    Vector2 centre{375, 550};
    float radius = 150 * c.factor;
    auto at = [&](double degrees, float distance) {
      double a = degrees * std::numbers::pi / 180;
      // Corner k lies opposite its angle: −r × (cos, sin).
      return png.At(centre.x - float(std::cos(a)) * distance, centre.y - float(std::sin(a)) * distance);
    };
    for (int k = 0; k < 5; ++k) {
      // At radius 150 the samples lie at 139.5 and 160.5, about 10 on either side of the corner.
      // The inner one is still within the ring's thickness of 20.
      EXPECT_TRUE(Near(at(72.0 * k, radius * 0.93f), green)) << c.what << ": inside corner " << k;
      EXPECT_TRUE(Near(at(72.0 * k, radius * 1.07f), kBackground)) << c.what << ": beyond corner " << k;
      // Between two corners the side runs at r × cos 36°: a point at 0.9 r is already outside.
      EXPECT_TRUE(Near(at(72.0 * k + 36, radius * 0.9f), kBackground)) << c.what << ": past side " << k;
    }
    EXPECT_TRUE(Near(png.At(centre.x, centre.y), c.fill ? green : kBackground)) << c.what << ": centre";
    node->Destroy();
    // The old chart must be gone before the next case is drawn in the same place; a filled one
    // would cover the ring's empty centre.
    engine::Loop::Instance().RunFrames(1);
  }
}

// Entry i in a colour of its own.
Pixel Palette(int i) { return {(i * 53) % 200 + 40, (i * 97 + 60) % 200 + 40, 220}; }

TEST_F(WidgetSnapshotTest, ADraggedListShowsTheEntriesItsSlotsStandFor) {
  ListShape shape;
  shape.movement = "Clamped";
  Build(shape, 7);  // 500 high, lines of 110: at most six lines show at once
  // Paints an item for the entry it currently shows, so a reused item that was not updated keeps a
  // wrong colour.
  loop->AddUpdateListener([](UILayer* item, int, int index) {
    Pixel p = Palette(index);
    item->node().GetComponent<engine::Image>()->SetColor({p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, 1});
  });
  loop->SetMaxCount(1000, false);
  engine::EventSystem::Current().Drag({375, 700}, {375, 700 + 377}, 8);
  engine::Loop::Instance().RunFrames(1);
  float offset = content->AnchoredPosition().y;
  ASSERT_GT(offset, 300) << "the drag scrolled the list";
  // More than 300 of scroll takes at least two lines of 110 out of view, so the first entry shown
  // must have moved on.
  EXPECT_GT(loop->mCurrStartIndex, 1);

  Png png(WriteSnapshot(app.Path().string(), "list.png"));
  ASSERT_TRUE(png.Ok());
  Rect view = WorldRect(content->node().Parent());
  Rect whole = WorldRect(&content->node());
  int checked = 0;
  for (int i = 0; i < 1000; ++i) {
    Vector2 slot = loop->SlotPosition(i);
    // Slot positions count from the content's top-left corner with y negative downwards, so they
    // are added to the left and top edges.
    Vector2 screen{whole.x + slot.x, whole.yMax() + slot.y};
    // Entries whose sample point is outside the viewport, or within 2 of its edge, would hit the
    // background or a blended row.
    if (screen.y > view.yMax() - 2 || screen.y < view.y + 2) continue;  // outside the window
    // Neighbouring entries differ by at least 53 in red and 97 in green, so being off by one entry
    // exceeds the tolerance of 24.
    EXPECT_TRUE(Near(png.At(screen.x, screen.y), Palette(i))) << "entry " << i << " at y " << screen.y;
    ++checked;
  }
  // Without this the test would pass when no entry was in view. A 500 high window holds at least
  // four centres spaced 110 apart.
  EXPECT_GE(checked, 4);
  // The viewport clips: above it the screen is empty.
  EXPECT_TRUE(Near(png.At(375, view.yMax() + 3), kBackground));
}

}  // namespace
}  // namespace sprout::testing
