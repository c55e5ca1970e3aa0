// Pointer forwarders on the real event system: UIEventTrigger's script events and drag
// pass-through, UIDrag's callbacks, the click sound's script call and the pressed button's scale.
#include <gtest/gtest.h>

#include "engine/ui/ScrollRect.h"
#include "engine/tween/Tween.h"
#include "events_fixture.h"
#include "ui/events/BtnScaleAni.h"
#include "ui/events/UIClickSound.h"
#include "ui/events/UIDrag.h"
#include "ui/events/UIEventTrigger.h"

namespace sprout::testing {
namespace {

using engine::EventSystem;
using engine::Node;
using engine::Vector2;

// The canvas centre is screen point (540, 960), so the 200 by 100 button covers x 440 to 640 and y
// 910 to 1010. The first two clicks below land in it and the third does not.
TEST_F(UiEventsTest, OnClickIsMadeOnceAndItsListenersGetEachClicksData) {
  Node* button = Panel("button", canvas, {0, 0}, {200, 100});
  Expose("button", button);
  // noneYet is read before the script touches onClick, because reading that property creates the
  // event and fills mOnClick. sameEvent then finds one listener through either name.
  Run(R"(
    trigger = Game.UIEventTrigger.Get(button)
    sameComponent = Game.UIEventTrigger.Get(button) == trigger
    noneYet = trigger.mOnClick == nil
    clicks = {}
    trigger.onClick:AddListener(function(e) clicks[#clicks + 1] = e.position.x .. ',' .. e.position.y end)
    sameEvent = trigger.onClick:GetListenerCount() == 1 and trigger.mOnClick:GetListenerCount() == 1
  )");
  EXPECT_EQ(Global("sameComponent"), "true");
  EXPECT_EQ(Global("noneYet"), "true");
  EXPECT_EQ(Global("sameEvent"), "true") << "reading onClick again gives the same event";
  EXPECT_EQ(button->GetComponents<Game::UIEventTrigger>().size(), 1u);

  EventSystem::Current().Click({540, 960});
  EventSystem::Current().Click({600, 990});
  EventSystem::Current().Click({100, 100});  // off the button
  Run("count = #clicks; first = clicks[1]; second = clicks[2]");
  EXPECT_EQ(Global("count"), "2");
  EXPECT_EQ(Global("first"), "540,960");
  EXPECT_EQ(Global("second"), "600,990");

  Run("trigger.onClick = Game.UIEvent(); trigger.mOnDown = nil");
  EventSystem::Current().Click({540, 960});
  EXPECT_EQ(Global("count"), "2") << "writing the property replaced the event";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(UiEventsTest, PressReleaseEnterAndExitReachTheirEvents) {
  Node* button = Panel("button", canvas, {0, 0}, {200, 100});
  Expose("button", button);
  // Each pass of a Lua for loop has its own name variable, so the five closures record five
  // different names.
  Run(R"(
    seen = {}
    local t = Game.UIEventTrigger.Get(button)
    for _, name in ipairs({'onDown', 'onUp', 'onEnter', 'onExit', 'onClick'}) do
      t[name]:AddListener(function() seen[#seen + 1] = name end)
    end
  )");
  // The pointer has to arrive before it presses and leave at the end. Press and release happen at
  // one point on the button, which makes the release count as a click, reported after onUp.
  EventSystem::Current().PointerMove({540, 960});
  EventSystem::Current().PointerDown({540, 960});
  EventSystem::Current().PointerUp({540, 960});
  EventSystem::Current().PointerMove({10, 10});
  Run("order = table.concat(seen, ' ')");
  EXPECT_EQ(Global("order"), "onEnter onDown onUp onClick onExit");
}

// A list item inside a scroll view: the list still scrolls, and the item hears its drags after it.
TEST_F(UiEventsTest, DragsOnAnItemScrollTheEnclosingViewFirst) {
  Node* view = Panel("view", canvas, {0, 0}, {400, 400});
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  // Vertical only, and Unrestricted so that no limit or spring-back alters the content position;
  // the 150 pixel drag can then be compared directly.
  scroll->horizontal = false;
  scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
  Node* content = Node::Create("content", view);
  auto* contentRect = content->AddComponent<engine::RectTransform>();
  contentRect->SetSizeDelta({400, 1200});
  scroll->content = contentRect;
  Node* item = Panel("item", content, {0, 0}, {300, 100});

  auto* trigger = Game::UIEventTrigger::Get(item);
  std::vector<std::string> order;
  // Makes a listener that notes at call time whether the view is dragging. order is captured by
  // reference and scroll as a pointer, so both must outlive the drag.
  auto record = [&](const char* what) {
    return [&order, scroll, what](const lua::Value&) {
      order.push_back(std::string(what) + (scroll->Dragging() ? " (view dragging)" : ""));
    };
  };
  trigger->onBeginDrag().AddListener(record("begin"));
  trigger->onDrag().AddListener(record("drag"));
  trigger->onEndDrag().AddListener(record("end"));

  // Taken before the drag because item is a child of content and moves with it.
  Vector2 start = CentreOf(item);
  float before = contentRect->AnchoredPosition().y;
  EventSystem::Current().Drag(start, {start.x, start.y + 150}, 5);
  EXPECT_NEAR(contentRect->AnchoredPosition().y - before, 150.0f, 1.0f) << "the view followed the whole drag";
  EXPECT_EQ(trigger->scrollRect.Get(), scroll) << "found on the first drag and kept";
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order.front(), "begin (view dragging)") << "the view heard the begin first";
  EXPECT_EQ(order[1], "drag (view dragging)");
  EXPECT_EQ(order.back(), "end") << "the view had already ended its drag";
}

// These callbacks are plain assignments holding one function, unlike the listener lists of
// UIEventTrigger.
TEST_F(UiEventsTest, UIDragCallbacksAreSingleAndReplaceable) {
  Node* handle = Panel("handle", canvas, {0, 0}, {100, 100});
  Expose("handle", handle);
  Run(R"(
    drag = UIDrag.Get(handle)
    events = {}
    drag.OnBeginEvent = function(e) events[#events + 1] = 'first begin' end
    drag.OnBeginEvent = function(e) events[#events + 1] = 'begin at ' .. e.pressPosition.x end
    drag.OnDragEvent = function(e) events[#events + 1] = 'drag' end
    drag.OnEndEvent = function(e) events[#events + 1] = 'end at ' .. e.position.y end
  )");
  EventSystem::Current().Drag({540, 960}, {540, 1060}, 4);
  Run("first = events[1]; last = events[#events]; count = #events");
  EXPECT_EQ(Global("first"), "begin at 540") << "the second assignment replaced the first";
  EXPECT_EQ(Global("last"), "end at 1060");
  EXPECT_EQ(Global("count"), "6") << "begin, four drags, end";
  Run("drag.OnDragEvent = nil");
  // This drag adds a begin and an end but no drag entries: 6 + 2 = 8.
  EventSystem::Current().Drag({540, 960}, {540, 1060}, 4);
  Run("count = #events");
  EXPECT_EQ(Global("count"), "8") << "an unset callback is skipped";
}

TEST_F(UiEventsTest, ClickSoundCallsTheScriptsOnlyWhenTheyRun) {
  Node* button = Panel("button", canvas, {0, 0}, {200, 100});
  button->AddComponent<UIClickSound>();
  // select('#', ...) counts the arguments passed, nils included, so args 0 means the call had
  // none.
  Run("sounds = 0; function OnButtonClick(...) sounds = sounds + 1; args = select('#', ...) end");
  EventSystem::Current().Click({540, 960});
  EXPECT_EQ(Global("sounds"), "1");
  EXPECT_EQ(Global("args"), "0");

  host->Destroy();  // no Lua manager from here on
  // Runs a frame after Destroy so that the removal is complete before the instance is checked; the
  // click that follows must then raise neither an error nor an exception.
  engine::Loop::Instance().RunFrames(1);
  ASSERT_EQ(LuaManager::Instance(), nullptr);
  EventSystem::Current().Click({540, 960});
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(UiEventsTest, PressedButtonShrinksAndSpringsBackWhileClicksStillWork) {
  Node* node = Panel("button", canvas, {0, 0}, {200, 100});
  auto* button = node->AddComponent<BtnScaleAni>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });

  EventSystem::Current().PointerDown({540, 960});
  EXPECT_FALSE(button->IsPressed()) << "the button's own press handling does not run";
  engine::Loop::Instance().RunFrames(15);  // 0.25 s
  EXPECT_NEAR(node->localScale.x, 0.9f, 1e-4f);
  EXPECT_NEAR(node->localScale.y, 0.9f, 1e-4f);

  // The release is over the button that was pressed, so it delivers the click as well as starting
  // the animation back to full size.
  EventSystem::Current().PointerUp({540, 960});
  EXPECT_EQ(clicks, 1);
  float peak = 0;
  // Frames run one at a time because the overshoot is brief: checking just the final scale would
  // miss it.
  for (int i = 0; i < 15; ++i) {
    engine::Loop::Instance().RunFrames(1);
    peak = std::max(peak, node->localScale.x);
  }
  EXPECT_GT(peak, 1.0f) << "out-back passes the target";
  EXPECT_NEAR(node->localScale.x, 1.0f, 1e-4f) << "and settles on it";
}

TEST_F(UiEventsTest, ReleaseDuringThePressAnimationRunsBothTogether) {
  Node* node = Panel("button", canvas, {0, 0}, {200, 100});
  node->AddComponent<BtnScaleAni>();
  EventSystem::Current().PointerDown({540, 960});
  // Three frames are 0.05 s, short of the 0.25 s that the test above gives the press, so the
  // shrink is still running when the release starts a second tween.
  engine::Loop::Instance().RunFrames(3);
  EventSystem::Current().PointerUp({540, 960});
  EXPECT_EQ(engine::Tweens::ActiveCount(), 2u);
  engine::Loop::Instance().RunFrames(30);
  EXPECT_EQ(engine::Tweens::ActiveCount(), 0u);
  // The tolerance spans the gap from 1.0 to the pressed scale of 0.9 with 0.01 to spare.
  EXPECT_NEAR(node->localScale.x, 1.0f, 0.11f) << "whichever wrote last, it ends between the two targets";
}

}  // namespace
}  // namespace sprout::testing
