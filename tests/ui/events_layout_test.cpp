// Layouts can name the event components and the colliders and bodies they listen to.
#include <gtest/gtest.h>

#include "engine/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/LayoutInstantiator.h"
#include "events_fixture.h"
#include "ui/events/BtnScaleAni.h"
#include "ui/events/UIClickSound.h"
#include "ui/events/UITriggerCollider.h"

namespace sprout::testing {
namespace {

using engine::Node;

// Goal is 3 wide and 1 high with its centre raised by 0.5, so it covers x from -1.5 to 1.5 and y
// from 0 to 1 around its node. Runner's circle of radius 0.25 travels along y = 0 and so overlaps
// the lower edge of that box. Changing the offset or the radius can make the crossing in the test
// miss.
constexpr const char* kLayout = R"({
  "name": "Stage",
  "components": [{"type": "RectTransform", "sizeDelta": [400, 400]}],
  "children": [
    {"name": "Start", "components": [
      {"type": "RectTransform", "sizeDelta": [200, 80]}, {"type": "Image"},
      {"type": "BtnScaleAni", "interactable": false}, {"type": "UIClickSound"}]},
    {"name": "Goal", "components": [
      {"type": "BoxCollider2D", "size": [3, 1], "isTrigger": true, "offset": [0, 0.5]},
      {"type": "UITriggerCollider"}]},
    {"name": "Runner", "components": [
      {"type": "CircleCollider2D", "radius": 0.25},
      {"type": "Rigidbody2D", "bodyType": "Kinematic", "gravityScale": 0},
      {"type": "BoxCollider", "center": [0, 1, 0], "size": [2, 2, 2]},
      {"type": "ParticleSystem", "looping": false, "duration": 1.5}]}
  ]
})";

// Reads the fields back from the built components first, then plays the scene, so a wrong field
// shows up before the contact check that depends on it.
TEST_F(UiEventsTest, LayoutsBuildEventComponentsWithTheirFields) {
  std::string error;
  Node* stage = engine::LayoutInstantiator::InstantiateText(kLayout, canvas, error);
  ASSERT_NE(stage, nullptr) << error;
  auto* button = stage->Find("Start")->GetComponent<BtnScaleAni>();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->interactable);
  EXPECT_NE(stage->Find("Start")->GetComponent<UIClickSound>(), nullptr);

  auto* goal = stage->Find("Goal")->GetComponent<engine::BoxCollider2D>();
  ASSERT_NE(goal, nullptr);
  EXPECT_EQ(goal->size, (engine::Vector2{3, 1}));
  EXPECT_TRUE(goal->isTrigger);
  EXPECT_EQ(goal->offset, (engine::Vector2{0, 0.5f}));

  Node* runner = stage->Find("Runner");
  EXPECT_EQ(runner->GetComponent<engine::CircleCollider2D>()->radius, 0.25f);
  EXPECT_EQ(runner->GetComponent<engine::Rigidbody2D>()->bodyType, engine::RigidbodyType2D::Kinematic);
  EXPECT_EQ(runner->GetComponent<engine::BoxCollider>()->size, (engine::Vector3{2, 2, 2}));
  EXPECT_FALSE(runner->GetComponent<engine::ParticleSystem>()->looping);

  // The built pieces work together: the kinematic runner crosses the trigger.
  std::vector<std::string> seen;
  stage->Find("Goal")->GetComponent<UITriggerCollider>()->OnTriggerEnterEvent = [&](engine::Collider2D* other) {
    seen.push_back(other->node().Name());
  };
  // Velocity 6 for 60 frames, one second, takes the runner from x = -3 to x = 3. It touches the
  // goal at about x = -1.75 and is past it at the end.
  runner->localPosition = {-3, 0, 0};
  runner->GetComponent<engine::Rigidbody2D>()->velocity = {6, 0};
  engine::Loop::Instance().RunFrames(60);
  // One name for the whole crossing: the enter callback must not fire again while the overlap
  // lasts.
  EXPECT_EQ(seen, std::vector<std::string>{"Runner"});
}

// A bad enum word gives no node and an error that lists the accepted words. The check matches that
// list as one string, so its order and commas matter.
TEST_F(UiEventsTest, LayoutFieldsOfTheWrongKindAreRefusedWithTheirPlace) {
  std::string error;
  Node* built = engine::LayoutInstantiator::InstantiateText(
      R"({"name": "Bad", "components": [{"type": "Rigidbody2D", "bodyType": "Floating"}]})", canvas, error);
  EXPECT_EQ(built, nullptr);
  EXPECT_NE(error.find("Dynamic, Kinematic, Static"), std::string::npos) << error;
}

}  // namespace
}  // namespace sprout::testing
