// The screen adapters against the screen's safe area, and again after the screen changes.
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "UiScriptState.h"
#include "engine/Device.h"
#include "engine/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "ui/UILayer.h"
#include "ui/adapters/UIBGAdapter.h"
#include "ui/adapters/UISpineAdapter.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::RectTransform;
using engine::Screen;
using engine::ScreenOrientation;
using engine::Vector2;
using engine::Vector3;

// 1080 x 2400 with an inset on every edge: the safe area is 960 x 2220 pixels, which at 0.625 UI
// units a pixel (the screen is 1500 high) is 600 x 1387.5, its centre (-12.5, -18.75) off the
// screen's.
engine::DeviceProfile NotchedPhone() {
  // Works on a copy, so the built-in profile keeps its own insets for the tests that ask for it by
  // name. The insets are left, top, right, bottom: 1080 - 40 - 80 = 960 and 2400 - 120 - 60 =
  // 2220.
  engine::DeviceProfile phone = *engine::Device::BuiltinProfile("android-tall");
  phone.safeAreaInsets = {40, 120, 80, 60};
  return phone;
}

// One adapter as a layout would set it up: rule 1 to 4 of the background adapter, or the
// character stretch (rule 0 here).
struct AdapterSetup {
  // Since 0 picks the character adapter, the background adapter's own rule 0 can't be asked for
  // through this struct.
  int bgRule;  // 0: the character adapter
  bool keep;
  Vector2 size;  // the rectangle's, before
  // Extra size for the background rules; the character adapter isn't given it.
  Vector2 expand;
};

// What an adapter leaves behind.
struct Adapted {
  // The three things an adapter may change, read together so that one comparison also catches a
  // change to something the rule should have left alone.
  Vector2 size;
  Vector3 scale;
  Vector3 position;
  bool operator==(const Adapted&) const = default;
};

// Lets a failed EXPECT_EQ print the numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Adapted& a) {
  return out << "size " << a.size.x << " x " << a.size.y << ", scale " << a.scale.x << " " << a.scale.y << ", at "
             << a.position.x << " " << a.position.y;
}

// Runs the adapters on the notched phone, held upright, under a canvas of 750 × 1500. Build makes
// and starts an adapter, Read takes its result, and Fresh gives the result of a new adapter on the
// current screen. Comparing an old adapter with Fresh checks that it has adapted again without
// working out the numbers for each screen.
class SafeAreaAdaptersTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    engine::Device::Instance().Use(NotchedPhone());
    Screen::orientation = ScreenOrientation::Portrait;
    canvas = MakeCanvas("Canvas");
  }
  void TearDown() override {
    // The orientation is static and the device is shared, so both go back to their defaults here,
    // or later tests would run on this phone.
    Screen::orientation = ScreenOrientation::AutoRotation;
    engine::Device::Instance().Reset();
    UiTest::TearDown();
  }
  // The adapter's node, started.
  Node* Build(const AdapterSetup& s) {
    Node* n = Node::Create("Adapted", canvas);
    auto* rt = n->AddComponent<RectTransform>();
    rt->SetSizeDelta(s.size);
    // Away from the centre on purpose: a safe-area shift has to be added to this position, giving
    // 5 - 12.5 = -7.5 and 7 - 18.75 = -11.75, not put in its place.
    rt->SetAnchoredPosition({5, 7});
    n->localScale = {1, 1, 1};
    if (s.bgRule) {
      auto* bg = n->AddComponent<UIBGAdapter>();
      bg->adapterType = s.bgRule;
      bg->expandSize = s.expand;
      bg->SetKeepInSafeArea(s.keep);
    } else {
      n->AddComponent<engine::SpriteRenderer>();
      auto* spine = n->AddComponent<UISpineAdapter>();
      spine->adapterType = 1;
      spine->SetKeepInSafeArea(s.keep);
    }
    // The adapter starts in this frame and reads its rule, size and safe-area setting then, so
    // they have to be set before it.
    engine::Loop::Instance().RunFrames(1);
    return n;
  }
  static Adapted Read(Node* n) { return {n->GetComponent<RectTransform>()->Size(), n->localScale, n->localPosition}; }
  // What a new adapter makes of the same setup on the screen as it is now.
  Adapted Fresh(const AdapterSetup& s) {
    // Build runs a frame, so the adapters already in the scene go through one as well.
    Node* n = Build(s);
    Adapted a = Read(n);
    n->Destroy();
    return a;
  }
  Node* canvas = nullptr;
};

std::string Name(const AdapterSetup& s) {
  return (s.bgRule ? "background rule " + std::to_string(s.bgRule) : std::string("character")) +
         (s.keep ? ", in the safe area" : ", whole screen");
}

// Checks the numbers of each rule on the notched phone, with the safe area and without. The whole
// screen is 675 × 1500 units (1080 × 0.625 wide), the safe area 600 × 1387.5. Rule 1 in the safe
// area takes the height 1387.5 and half of it, 693.75, as the width; rule 3 on the whole screen
// makes 200 × 100 into 675 × 337.5.
TEST_F(SafeAreaAdaptersTest, EachAdapterKeepsItsContentInTheSafeAreaOnlyWhenAsked) {
  struct Case {
    AdapterSetup setup;
    Adapted expected;  // the rectangle starts at (5, 7)
  };
  const Case cases[] = {
      // Covers the safe area with the design's shape: its full height, wider than its 600.
      {{1, true, {100, 100}, {0, 0}}, {{693.75f, 1387.5f}, {1, 1, 1}, {-7.5f, -11.75f, 0}}},
      {{1, false, {100, 100}, {0, 0}}, {{750, 1500}, {1, 1, 1}, {5, 7, 0}}},
      // Fills the safe width and keeps its height, plus the extra size.
      {{2, true, {100, 300}, {10, 5}}, {{610, 305}, {1, 1, 1}, {-7.5f, -11.75f, 0}}},
      {{2, false, {100, 300}, {10, 5}}, {{685, 305}, {1, 1, 1}, {5, 7, 0}}},
      // Fills the safe width and keeps its shape.
      {{3, true, {200, 100}, {0, 0}}, {{600, 300}, {1, 1, 1}, {-7.5f, -11.75f, 0}}},
      {{3, false, {200, 100}, {0, 0}}, {{675, 337.5f}, {1, 1, 1}, {5, 7, 0}}},
      // Stretches to the safe area's shape (960 / 2220 against the design's 0.5).
      {{4, true, {100, 100}, {0, 0}}, {{100, 100}, {1, 0.5f * 2220 / 960, 1}, {-7.5f, -11.75f, 0}}},
      {{4, false, {100, 100}, {0, 0}}, {{100, 100}, {1, 0.5f / 0.45f, 1}, {5, 7, 0}}},
      {{0, true, {100, 100}, {0, 0}}, {{100, 100}, {1, (960.0f / 2220) / 0.5f, 1}, {-7.5f, -11.75f, 0}}},
      {{0, false, {100, 100}, {0, 0}}, {{100, 100}, {1, 0.9f, 1}, {5, 7, 0}}},
      // A rule that does nothing moves nothing either.
      {{5, true, {100, 100}, {0, 0}}, {{100, 100}, {1, 1, 1}, {5, 7, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.setup));
    Node* n = Build(c.setup);
    Adapted a = Read(n);
    EXPECT_NEAR(a.size.x, c.expected.size.x, 1e-3);
    EXPECT_NEAR(a.size.y, c.expected.size.y, 1e-3);
    EXPECT_NEAR(a.scale.x, c.expected.scale.x, 1e-5);
    EXPECT_NEAR(a.scale.y, c.expected.scale.y, 1e-5);
    EXPECT_NEAR(a.position.x, c.expected.position.x, 1e-4);
    EXPECT_NEAR(a.position.y, c.expected.position.y, 1e-4);
    // Removed before the next case, so the canvas doesn't fill up with adapters from earlier ones.
    n->Destroy();
  }
}

// Adapters that live through screen changes have to end up where a new one would. Many setups have
// an extra size, which shows up a rerun that starts from its own last result: rule 2 makes 300 + 5
// = 305 once, but 310 if it began again at 305.
TEST_F(SafeAreaAdaptersTest, AfterEachScreenChangeEveryAdapterMatchesANewOneOnThatScreen) {
  const AdapterSetup setups[] = {
      {1, false, {100, 100}, {20, 40}}, {1, true, {100, 100}, {20, 40}}, {2, false, {100, 300}, {10, 5}},
      {2, true, {100, 300}, {10, 5}},   {3, false, {200, 100}, {4, 6}},  {3, true, {200, 100}, {4, 6}},
      {4, false, {100, 100}, {0, 0}},   {4, true, {100, 100}, {0, 0}},   {0, false, {100, 100}, {0, 0}},
      {0, true, {100, 100}, {0, 0}},
  };
  std::vector<Node*> adapted;
  // The results on the first screen, kept for the check after the round trip.
  std::vector<Adapted> upright;
  for (const AdapterSetup& s : setups) {
    adapted.push_back(Build(s));
    upright.push_back(Read(adapted.back()));
  }
  auto expectFresh = [&](const char* after) {
    for (size_t i = 0; i < std::size(setups); ++i) {
      SCOPED_TRACE(Name(setups[i]) + " after " + after);
      EXPECT_EQ(Read(adapted[i]), Fresh(setups[i]));
    }
  };
  std::string error;
  // This screen's shape is 1536 / 2048 = 0.75, wider than the design's 0.5 where the phone's 0.45
  // is narrower, so the rules that choose an axis by shape have to switch axes.
  ASSERT_TRUE(Screen::SetDeviceResolution(1536, 2048, error)) << error;
  expectFresh("a new resolution");
  Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
  expectFresh("turning to landscape");
  Screen::SetOrientation(ScreenOrientation::Portrait);
  ASSERT_TRUE(Screen::SetDeviceResolution(1080, 2400, error)) << error;
  // After two other screens the first results must return, with no size, scale or shift left over
  // from the way.
  for (size_t i = 0; i < std::size(setups); ++i) {
    SCOPED_TRACE(Name(setups[i]) + " back on the first screen");
    EXPECT_EQ(Read(adapted[i]), upright[i]);
  }
}

// Rule 3 goes from 675 × 337.5 at (5, 7) to 600 × 300 at the safe area's centre and back.
// Switching off must undo the shift as well as the size, or the position would stay at (-7.5,
// -11.75).
TEST_F(SafeAreaAdaptersTest, SwitchingTheSafeAreaOnAfterStartAdaptsAgain) {
  const AdapterSetup off{3, false, {200, 100}, {0, 0}};
  Node* n = Build(off);
  n->GetComponent<UIBGAdapter>()->SetKeepInSafeArea(true);
  EXPECT_EQ(Read(n), Fresh({3, true, {200, 100}, {0, 0}}));
  n->GetComponent<UIBGAdapter>()->SetKeepInSafeArea(false);
  EXPECT_EQ(Read(n), Fresh(off));
}

TEST_F(SafeAreaAdaptersTest, ADestroyedAdapterIsNotRunByAScreenChange) {
  const AdapterSetup bg{2, false, {100, 300}, {0, 0}};
  Node* going = Build(bg);     // destroyed this frame: gone at its end
  Node* stripped = Build(bg);  // its adapter destroyed a frame ago
  Node* character = Build({0, false, {100, 100}, {0, 0}});
  stripped->GetComponent<UIBGAdapter>()->Destroy();
  character->GetComponent<UISpineAdapter>()->Destroy();
  engine::Loop::Instance().RunFrames(1);
  // Makes sure the component has really gone, so that the rest of the test covers a removed
  // adapter and not one still waiting for the end of its frame.
  ASSERT_EQ(stripped->GetComponent<UIBGAdapter>(), nullptr);
  const Adapted before = Read(going), strippedBefore = Read(stripped), characterBefore = Read(character);
  // Destroyed in the same frame as the screen change, so the component is still waiting to be
  // removed when the change arrives.
  going->GetComponent<UIBGAdapter>()->Destroy();
  std::string error;
  ASSERT_TRUE(Screen::SetDeviceResolution(1536, 2048, error)) << error;
  EXPECT_EQ(Read(going), before);
  EXPECT_EQ(Read(stripped), strippedBefore);
  EXPECT_EQ(Read(character), characterBefore);
  // By now the last adapter has been removed too, so turning the screen tests the other state for
  // the first node.
  engine::Loop::Instance().RunFrames(1);
  Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(Read(going), before);
  EXPECT_EQ(Read(stripped), strippedBefore);
  // The message is built only when the check fails, so front() isn't called on an empty list.
  EXPECT_TRUE(exceptions.empty()) << exceptions.front();
}

TEST_F(SafeAreaAdaptersTest, LayoutsSwitchTheSafeAreaOn) {
  WriteLayout("Safe", R"({"name": "Safe", "components": [{"type": "RectTransform", "sizeDelta": [750, 1500]}],
    "children": [
      {"name": "BG", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]},
        {"type": "UIBGAdapter", "adapterType": 3, "keepInSafeArea": true}]},
      {"name": "Hero", "components": [{"type": "SpriteRenderer"},
        {"type": "UISpineAdapter", "adapterType": 1, "keepInSafeArea": true}]},
      {"name": "Plain", "components": [{"type": "RectTransform"}, {"type": "UIBGAdapter", "adapterType": 3}]}
    ]})");
  Node* screen = UILayer::CreateNode("Layout/Safe", nullptr);
  ASSERT_NE(screen, nullptr) << (errors.empty() ? "" : errors.back());
  // The layout's flag reaches both kinds of adapter, and a layout that doesn't mention it gets
  // false.
  EXPECT_TRUE(screen->Find("BG")->GetComponent<UIBGAdapter>()->KeepInSafeArea());
  EXPECT_TRUE(screen->Find("Hero")->GetComponent<UISpineAdapter>()->KeepInSafeArea());
  EXPECT_FALSE(screen->Find("Plain")->GetComponent<UIBGAdapter>()->KeepInSafeArea());
  engine::Loop::Instance().RunFrames(1);
  EXPECT_FLOAT_EQ(screen->Find("BG")->GetComponent<RectTransform>()->Size().x, 600);
  // This node has no rectangle and starts at 0, so its position is the shift alone: (60 - 120) / 2
  // pixels × 0.625 = -18.75.
  EXPECT_FLOAT_EQ(screen->Find("Hero")->localPosition.y, -18.75f);
}

TEST_F(SafeAreaAdaptersTest, ScriptsReadTheSafeAreaAndKeepAnAdapterInsideIt) {
  // The plain profile has insets only at the top and bottom when upright, which the script's first
  // line of output shows.
  engine::Device::Instance().Use(*engine::Device::BuiltinProfile("android-tall"));
  Node* bg = Build({2, false, {100, 300}, {0, 0}});
  Node* hero = Build({0, false, {100, 100}, {0, 0}});
  UiScriptState state;
  state.SetGlobal("bgNode", bg);
  state.SetGlobal("heroNode", hero);
  ASSERT_TRUE(state->DoString(R"(
    local insets = Screen.safeAreaInsets
    upright = string.format('%d x %d, insets %d %d %d %d', Screen.width, Screen.height,
                            insets.left, insets.top, insets.right, insets.bottom)
    local adapter = bgNode:GetComponent(UIBGAdapter)
    assert(adapter.keepInSafeArea == false)
    if insets.top > 0 or insets.bottom > 0 then adapter.keepInSafeArea = true end
    heroNode:GetComponent(UISpineAdapter).keepInSafeArea = true
    Screen.orientation = ScreenOrientation.LandscapeLeft
    insets = Screen.safeAreaInsets
    turned = string.format('%s: %d x %d, insets %d %d %d %d', tostring(Screen.orientation == ScreenOrientation.LandscapeLeft),
                           Screen.width, Screen.height, insets.left, insets.top, insets.right, insets.bottom)
  )")) << (errors.empty() ? "" : errors.back());
  EXPECT_EQ(state.String("upright"), "1080 x 2400, insets 0 120 0 60");
  EXPECT_EQ(state.String("turned"), "true: 2400 x 1080, insets 120 0 60 0");
  // The script turned the screen after switching the safe area on, so each adapter has adapted to
  // the flag and then to landscape; a new one on the turned screen must agree.
  EXPECT_EQ(Read(bg), Fresh({2, true, {100, 300}, {0, 0}}));
  EXPECT_EQ(Read(hero), Fresh({0, true, {100, 100}, {0, 0}}));
  // Landscape, the notch and the home bar sit at the sides: the background is narrower than the
  // screen's 1500 × 2400 / 1080 and moves right, off the notch.
  EXPECT_NEAR(bg->GetComponent<RectTransform>()->Size().x, 1500.0f * 2220 / 1080, 1e-2);
  // The insets of 120 on the left and 60 on the right move the centre by (120 - 60) / 2 = 30
  // pixels, at 1500 / 1080 units a pixel about 41.67 units, on top of the starting 5.
  EXPECT_NEAR(bg->localPosition.x, 5 + 30 * 1500.0f / 1080, 1e-3);
}

}  // namespace
}  // namespace sprout::testing
