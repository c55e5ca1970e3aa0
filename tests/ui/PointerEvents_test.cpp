/*
 * Drives the event system with simulated clicks and drags at screen points and checks which nodes
 * hear them, and in what order. Buttons append their names to clicks, and Recorder appends node
 * and event names to events, so the tests can compare whole sequences. A hit is looked for among
 * the canvases' graphics first and then among models seen by cameras with a ray-caster; from the
 * hit node the event climbs to the nearest ancestor that handles it. Destroyed nodes need a frame
 * to pass before the next pointer action, which is why some tests run one in between.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"

namespace sprout::testing {
namespace {

using engine::Button;
using engine::EventSystem;
using engine::EventTrigger;
using engine::EventTriggerType;
using engine::Node;
using engine::PointerEventData;
using engine::Vector2;

// Records every pointer event its node hears, in order.
class Recorder : public EventTrigger {
 public:
  // Read when an event arrives, not in Awake, so a test may set it right after AddComponent. It
  // must be set before the first pointer event, since the callbacks use it unchecked.
  std::vector<std::string>* log = nullptr;
  // Adds one trigger entry for each of the eight kinds, so a single node reports its whole
  // sequence of events in the form "A:down".
  void Awake() override {
    const std::pair<EventTriggerType, const char*> kinds[] = {
        {EventTriggerType::PointerDown, "down"},   {EventTriggerType::PointerUp, "up"},       {EventTriggerType::PointerClick, "click"},
        {EventTriggerType::PointerEnter, "enter"}, {EventTriggerType::PointerExit, "exit"},   {EventTriggerType::BeginDrag, "begin"},
        {EventTriggerType::Drag, "drag"},          {EventTriggerType::EndDrag, "end"}};
    for (auto [kind, name] : kinds) {
      Entry entry;
      entry.eventID = kind;
      // The init-capture makes a copy of the name for the callback, which runs long after this
      // loop has ended.
      entry.callback.AddListener([this, name = std::string(name)](PointerEventData&) { log->push_back(node().Name() + ":" + name); });
      triggers.push_back(std::move(entry));
    }
  }
};

class PointerEventsTest : public UiTest {
 protected:
  // The list is captured by reference and must outlive the button, as the fixture's member does;
  // the name is captured by value.
  Button* MakeButton(const std::string& name, Node* parent, Vector2 at, Vector2 size, std::vector<std::string>& clicks) {
    Node* n = MakeBox(name, parent, at, size);
    auto* button = n->AddComponent<Button>();
    button->onClick.AddListener([&clicks, name] { clicks.push_back(name); });
    return button;
  }
  std::vector<std::string> clicks;
  std::vector<std::string> events;
};

TEST_F(PointerEventsTest, TheHigherSortingOrderWinsWhereCanvasesOverlap) {
  // The canvas made first draws on top because its sorting order is higher.
  Node* top = MakeCanvas("Top", 10);
  Node* bottom = MakeCanvas("Bottom", 0);
  MakeButton("TopButton", top, {0, 0}, {200, 200}, clicks);
  MakeButton("BottomButton", bottom, {50, 0}, {200, 200}, clicks);
  // This local hides the fixture's list of the same name.
  EventSystem& events = EventSystem::Current();
  events.Click({375, 750});  // both cover this point
  events.Click({520, 750});  // only the lower canvas's button reaches this far right
  EXPECT_EQ(clicks, (std::vector<std::string>{"TopButton", "BottomButton"}));
  // RaycastAll reports both buttons, although the click above went to the upper one alone.
  EXPECT_EQ(events.RaycastAll({375, 750}).size(), 2u);
}

TEST_F(PointerEventsTest, WithinACanvasLaterSiblingsAreOnTop) {
  Node* canvas = MakeCanvas("Canvas");
  // Both buttons cover the same square, so their order among the children alone decides which is
  // hit.
  MakeButton("First", canvas, {0, 0}, {100, 100}, clicks);
  MakeButton("Second", canvas, {0, 0}, {100, 100}, clicks);
  EventSystem::Current().Click({375, 750});
  // Child 0 is First. Moved to the end it is drawn last, so the same click now goes to it.
  canvas->GetChild(0)->SetAsLastSibling();
  EventSystem::Current().Click({375, 750});
  EXPECT_EQ(clicks, (std::vector<std::string>{"Second", "First"}));
}

TEST_F(PointerEventsTest, EventsBubbleToTheNearestHandler) {
  Node* canvas = MakeCanvas("Canvas");
  Button* outer = MakeButton("Outer", canvas, {0, 0}, {300, 300}, clicks);
  Node* icon = MakeBox("Icon", &outer->node(), {0, 0}, {50, 50});  // an image without a handler
  Node* label = MakeBox("Label", icon, {0, 0}, {20, 20});
  // The label is hit but handles no click, and neither does the icon, so the click climbs two
  // levels to Outer.
  EventSystem::Current().Click(CentreOf(label));
  EXPECT_EQ(clicks, (std::vector<std::string>{"Outer"}));
  // A handler nearer the hit takes the click instead.
  MakeButton("Inner", icon, {0, 0}, {10, 10}, clicks);
  // Inner is a later sibling of Label and covers its centre, so it is the node that is hit now.
  EventSystem::Current().Click(CentreOf(label));
  EXPECT_EQ(clicks.back(), "Inner");
  // The count shows that Outer did not hear the second click as well.
  EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(PointerEventsTest, TargetsThatCannotBeHitLetThePointerThrough) {
  struct Case {
    const char* what;
    void (*block)(Node& top);
  };
  const Case cases[] = {
      {"ray-cast flag off", [](Node& top) { top.GetComponent<engine::Image>()->raycastTarget = false; }},
      {"group not blocking", [](Node& top) { top.AddComponent<engine::CanvasGroup>()->blocksRaycasts = false; }},
      {"node inactive", [](Node& top) { top.SetActive(false); }},
      {"image disabled", [](Node& top) { top.GetComponent<engine::Image>()->SetEnabled(false); }},
  };
  for (const auto& c : cases) {
    // The canvas and both buttons are made anew after the reset, so what one case switches off
    // does not carry over into the next.
    engine::Loop::Instance().Reset();
    clicks.clear();
    Node* canvas = MakeCanvas("Canvas");
    MakeButton("Below", canvas, {0, 0}, {100, 100}, clicks);
    Button* above = MakeButton("Above", canvas, {0, 0}, {100, 100}, clicks);
    c.block(above->node());
    EventSystem::Current().Click({375, 750});
    EXPECT_EQ(clicks, (std::vector<std::string>{"Below"})) << c.what;
  }
}

TEST_F(PointerEventsTest, NonInteractableButtonsAndGroupsRaiseNoClick) {
  Node* canvas = MakeCanvas("Canvas");
  Button* button = MakeButton("Button", canvas, {0, 0}, {100, 100}, clicks);
  button->interactable = false;
  EventSystem::Current().Click({375, 750});
  // Switched back on, so that in the second click the group alone can be what stops it.
  button->interactable = true;
  // The group sits on the canvas and not on the button, so its flag has to work on descendants.
  canvas->AddComponent<engine::CanvasGroup>()->interactable = false;
  EventSystem::Current().Click({375, 750});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(PointerEventsTest, ACanvasWithoutRaycasterIsNotHit) {
  Node* canvas = MakeCanvas("Canvas");
  MakeButton("Button", canvas, {0, 0}, {100, 100}, clicks);
  // The button and its image stay enabled; taking away the canvas's ray-caster is enough to hide
  // them from the pointer.
  canvas->GetComponent<engine::GraphicRaycaster>()->SetEnabled(false);
  EventSystem::Current().Click({375, 750});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(PointerEventsTest, MasksClipHits) {
  Node* canvas = MakeCanvas("Canvas");
  Node* viewport = MakeBox("Viewport", canvas, {0, 0}, {100, 100});
  // With its own image out of the way, the viewport affects hits through its mask alone.
  viewport->GetComponent<engine::Image>()->raycastTarget = false;
  viewport->AddComponent<engine::RectMask2D>();
  // The viewport covers y 700 to 800 and the item y 780 to 880. So 840 lies on the item but is
  // clipped, and 790 lies in the strip they share.
  MakeButton("Item", viewport, {0, 80}, {100, 100}, clicks);  // sticks out above the mask
  EventSystem::Current().Click({375, 840});                      // outside the mask, on the item
  EventSystem::Current().Click({375, 790});                      // inside both
  EXPECT_EQ(clicks, (std::vector<std::string>{"Item"}));
}

TEST_F(PointerEventsTest, PressMoveReleaseRaiseTheEventsInOrder) {
  Node* canvas = MakeCanvas("Canvas");
  Node* a = MakeBox("A", canvas, {-100, 0}, {100, 100});
  Node* b = MakeBox("B", canvas, {100, 0}, {100, 100});
  a->AddComponent<Recorder>()->log = &events;
  b->AddComponent<Recorder>()->log = &events;
  EventSystem& system = EventSystem::Current();
  system.Click(CentreOf(a));
  // The pointer was not over A before, so the click has to report entering it first.
  EXPECT_EQ(events, (std::vector<std::string>{"A:enter", "A:down", "A:up", "A:click"}));

  events.clear();
  // The list starts with down, not enter, because the click left the pointer over A. Each of the
  // four moves gives one A:drag. A ends at x 325 and B starts at 425, so the pointer crosses a gap
  // and A:exit and B:enter fall in different moves.
  system.Drag(CentreOf(a), CentreOf(b), 4);
  // Hover follows the pointer while the drag stays with the node that took the press; leaving
  // release over another node raises no click.
  EXPECT_EQ(events, (std::vector<std::string>{"A:down", "A:begin", "A:drag", "A:exit", "A:drag", "B:enter", "A:drag", "A:drag", "A:up", "A:end"}));
}

TEST_F(PointerEventsTest, SmallMovesStayClicksAndPassingTheThresholdStartsADrag) {
  Node* canvas = MakeCanvas("Canvas");
  Node* a = MakeBox("A", canvas, {0, 0}, {200, 200});
  a->AddComponent<Recorder>()->log = &events;
  EventSystem& system = EventSystem::Current();
  system.Drag({375, 750}, {380, 750}, 2);  // 5 pixels: below the 10-pixel threshold
  // Counting single entries keeps the test independent of hover events and of how many drag events
  // there are.
  EXPECT_EQ(std::count(events.begin(), events.end(), "A:click"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "A:begin"), 0);
  events.clear();
  // 20 pixels pass the threshold, and y 770 is still well inside the box, which ends at 850.
  system.Drag({375, 750}, {375, 770}, 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "A:begin"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "A:end"), 1);
  // The same node took the press and the drag, so the release over it still clicks.
  EXPECT_EQ(std::count(events.begin(), events.end(), "A:click"), 1);
}

TEST_F(PointerEventsTest, DraggingAListItemScrollsTheViewAndCancelsTheItemsClick) {
  Node* canvas = MakeCanvas("Canvas");
  Node* view = MakeBox("Scroll", canvas, {0, 0}, {300, 300});
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  view->AddComponent<engine::RectMask2D>();
  scroll->horizontal = false;
  scroll->movementType = engine::ScrollRect::MovementType::Clamped;
  Node* contentNode = Node::Create("Content", view);
  auto* content = contentNode->AddComponent<engine::RectTransform>();
  // Anchors and pivot on the top edge make the anchored y the distance scrolled: 0 at the top,
  // growing as the content moves up. A size delta of 0 in x keeps the content as wide as the view.
  content->SetAnchorMin({0, 1});
  content->SetAnchorMax({1, 1});
  content->SetPivot({0.5f, 1});
  content->SetSizeDelta({0, 900});
  scroll->content = content;
  MakeButton("Item", contentNode, {0, -100}, {300, 100}, clicks)->node().GetComponent<engine::RectTransform>()->SetAnchorMin({0.5f, 1});
  std::vector<Vector2> changes;
  scroll->onValueChanged.AddListener([&](Vector2 v) { changes.push_back(v); });

  EventSystem::Current().Drag({375, 750}, {375, 850}, 5);
  // The content moves by the full 100, including the first pixels that were needed to pass the
  // drag threshold.
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 100);
  EXPECT_TRUE(clicks.empty());
  ASSERT_FALSE(changes.empty());
  // The reported value is 1 at the top and 0 at the end. The content is 900 high and the view 300,
  // so 600 can be scrolled, and 100 of them give 1 - 1/6, about 0.833.
  EXPECT_NEAR(changes.back().y, 1 - 100.0f / 600.0f, 1e-4f);

  // Clamped: dragging far past the end stops at the last screen.
  EventSystem::Current().Drag({375, 700}, {375, 1400}, 5);
  // The content already stood at 100, so another 700 would take it to 800; it stops at 900 - 300 =
  // 600.
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 600);
  EventSystem::Current().Click({375, 750});
  EXPECT_TRUE(clicks.empty());  // the item scrolled away
}

TEST_F(PointerEventsTest, AHandlerDestroyingItsNodeEndsTheEventQuietly) {
  Node* canvas = MakeCanvas("Canvas");
  Button* button = MakeButton("Button", canvas, {0, 0}, {100, 100}, clicks);
  // Destroys the node while its own click is still being delivered.
  button->onClick.AddListener([button] { button->node().Destroy(); });
  EventSystem::Current().Click({375, 750});
  // Lets the destruction take effect, so the second click finds no button and the count stays at
  // 1.
  engine::Loop::Instance().RunFrames(1);
  EventSystem::Current().Click({375, 750});
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(exceptions.empty());
}

// Cameras look along +z from z = -50; with half the default phone's height (2340) as the
// orthographic size, one world unit is one screen pixel and the screen's centre is (540, 1170).
Node* ModelCamera(const std::string& name, float depth) {
  Node* n = Node::Create(name);
  n->localPosition = {0, 0, -50};
  auto* camera = n->AddComponent<engine::Camera>();
  camera->orthographicSize = 1170;
  // Orders the cameras against each other: models seen by the camera with the higher depth are
  // preferred.
  camera->depth = depth;
  n->AddComponent<engine::PhysicsRaycaster>();
  return n;
}

// Makes a model without canvas or graphic: the collider gives the ray something to hit and the
// trigger receives the click. The scale of 40 makes the box reach 20 units to each side of its
// centre.
Node* ClickableModel(const std::string& name, engine::Vector3 at, std::vector<std::string>& clicks) {
  Node* n = Node::Create(name);
  n->localPosition = at;
  n->localScale = {40, 40, 40};
  n->AddComponent<engine::BoxCollider>();
  EventTrigger::Entry entry;
  entry.eventID = EventTriggerType::PointerClick;
  entry.callback.AddListener([&clicks, name](PointerEventData&) { clicks.push_back(name); });
  n->AddComponent<EventTrigger>()->triggers.push_back(std::move(entry));
  return n;
}

TEST_F(PointerEventsTest, ClicksWhereNoUiIsReachModelsThroughTheirCameras) {
  Node* near = ClickableModel("Near", {0, 0, 0}, clicks);
  // The boxes overlap in depth, but the ray meets Near's front at z -20 before Behind's at z 0.
  ClickableModel("Behind", {0, 0, 20}, clicks);
  Node* camera = ModelCamera("WorldCamera", 0);
  EventSystem& events = EventSystem::Current();
  events.Click({540, 1170});
  events.Click({540 + 30, 1170});  // beside the 40-unit boxes
  EXPECT_EQ(clicks, (std::vector<std::string>{"Near"})) << "the nearest box along the ray";
  EXPECT_EQ(events.Raycast({540, 1170}), near);

  // A UI button over the model takes the pointer first.
  Node* canvas = MakeCanvas("Canvas");
  // Positions count from the canvas's centre at (375, 750), so this offset puts the button on the
  // screen's centre, where the model is.
  MakeButton("Button", canvas, {540 - 375, 1170 - 750}, {100, 100}, clicks);
  events.Click({540, 1170});
  EXPECT_EQ(clicks.back(), "Button");
  // Behind is not in the list: the camera contributes just the nearest model on its ray.
  EXPECT_EQ(events.RaycastAll({540, 1170}), (std::vector<Node*>{canvas->GetChild(0), near})) << "UI first, then the model";
  canvas->Destroy();
  // Without this frame the button could still take the clicks meant for the models.
  engine::Loop::Instance().RunFrames(1);

  // A disabled ray-caster delivers nothing; a deeper camera's model wins over a nearer one.
  camera->GetComponent<engine::PhysicsRaycaster>()->SetEnabled(false);
  events.Click({540, 1170});
  // The last entry is still the one from the button's click, so no model has added its name.
  EXPECT_EQ(clicks.back(), "Button");
  camera->GetComponent<engine::PhysicsRaycaster>()->SetEnabled(true);
  Node* overlay = ModelCamera("OverlayCamera", 1);
  // Moved sideways together with its model, so that Far appears at the same screen point as Near.
  // Far's front is 830 units from its camera and Near's 30 from the other, yet Far wins: camera
  // depth counts before distance.
  overlay->localPosition = {1000, 0, -50};
  ClickableModel("Far", {1000, 0, 800}, clicks);
  events.Click({540, 1170});
  EXPECT_EQ(clicks.back(), "Far");
}

}  // namespace
}  // namespace sprout::testing
