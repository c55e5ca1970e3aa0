// Physics forwarders: trigger and collision contacts reach the callbacks scripts store in them,
// with the other collider or the collision record; unset callbacks are skipped.
#include <gtest/gtest.h>

#include "engine/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "scripting/ScriptFixture.h"
#include "ui/events/UIAnimationCallBackEvent.h"
#include "ui/events/UICollideEvent.h"
#include "ui/events/UICollisionCollider.h"
#include "ui/events/UITriggerCollider.h"
#include "ui/events/UITriggerEvent.h"

namespace sprout::testing {
namespace {

using engine::Node;

// Boxes here move in straight lines until they hit something, since gravity is zero, so positions
// and times can be worked out by hand.
class PhysicsEventsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Step and gravity are shared by the whole process, so they are set before each test rather
    // than taken from whatever ran earlier.
    engine::Time::fixedDeltaTime = 1.0f / 60.0f;
    engine::Physics2D::Instance().SetGravity({0, 0});
  }
  // A 2D box; with a body when it should move.
  Node* Box2D(const std::string& name, engine::Vector2 at, bool trigger, engine::Vector2 velocity = {}) {
    Node* node = Node::Create(name);
    node->localPosition = {at.x, at.y, 0};
    node->AddComponent<engine::BoxCollider2D>()->isTrigger = trigger;
    // A zero velocity means no Rigidbody2D at all, so zones and walls are colliders that stay
    // where they are put.
    if (velocity.x != 0 || velocity.y != 0) node->AddComponent<engine::Rigidbody2D>()->velocity = velocity;
    return node;
  }
  // No body is added in 3D; a test moves such a box by writing its localPosition.
  Node* Box3D(const std::string& name, engine::Vector3 at, bool trigger) {
    Node* node = Node::Create(name);
    node->localPosition = at;
    node->AddComponent<engine::BoxCollider>()->isTrigger = trigger;
    return node;
  }
  // Lets one body pass through (or into) the other: two seconds of frames.
  static void Play() { engine::Loop::Instance().RunFrames(120); }
};

// The probe runs from x = -3 at 6 units a second for two seconds, far past the zone at 0, so it
// both enters and leaves.
TEST_F(PhysicsEventsTest, TwoDimensionalTriggerForwardersHandOverTheOtherCollider) {
  Node* zone = Box2D("zone", {0, 0}, true);
  Box2D("probe", {-3, 0}, false, {6, 0});
  // Both forwarders sit on one node and hear the same contact; the expected order has the
  // UITriggerCollider entry ahead of the UITriggerEvent one. They must be exposed before the
  // script below, which reads them as globals.
  Expose("collider", zone->AddComponent<UITriggerCollider>());
  Expose("event", zone->AddComponent<UITriggerEvent>());
  Run(R"(
    local log = {}
    seen = log
    local c = collider
    c.OnTriggerEnterEvent = function(other) log[#log + 1] = 'enter ' .. other.node.name end
    c.OnTriggerExitEvent = function(other) log[#log + 1] = 'exit ' .. other.node.name end
    stays = 0
    c.OnTriggerStayEvent = function(other) stays = stays + 1 end
    event.OnTriggerEnter2DEvent = function(other) log[#log + 1] = 'event enter ' .. tostring(other.isTrigger) end
  )");
  Play();
  Run("order = table.concat(seen, ', ')");
  EXPECT_EQ(Global("order"), "enter probe, event enter false, exit probe");
  // The probe moves 0.1 unit per step, so it stays inside for several steps. The exact number
  // depends on where the steps fall, hence a lower bound.
  EXPECT_GT(std::stoi(Global("stays")), 5);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PhysicsEventsTest, TwoDimensionalCollisionForwardersHandOverTheRecord) {
  Node* wall = Box2D("wall", {0, 0}, false);
  auto* native = wall->AddComponent<UICollideEvent>();
  std::vector<std::string> nativeLog;
  native->mEnter2DAction = [&](const engine::Collision2D& c) { nativeLog.push_back("enter " + c.collider->node().Name()); };
  Expose("collider", wall->AddComponent<UICollisionCollider>());
  Box2D("ball", {-3, 0}, false, {5, 0});
  // Copies the record's fields into globals, which the C++ side reads back as text with Global
  // after the run.
  Run(R"(
    collider.OnCollisionEnterEvent = function(col)
      hitBy = col.collider.node.name
      own = col.otherCollider.node.name
      normalX = col.normal.x
      contacts = #col.contacts
      approach = col.relativeVelocity.x
    end
  )");
  Play();
  EXPECT_EQ(nativeLog, std::vector<std::string>{"enter ball"});
  EXPECT_EQ(Global("hitBy"), "ball");
  EXPECT_EQ(Global("own"), "wall");
  // In the record the wall is otherCollider and the ball is collider. The ball comes from the
  // left, so the direction from wall to ball is -1 in x.
  EXPECT_NEAR(std::stod(Global("normalX")), -1.0, 1e-3) << "from the wall towards the ball";
  EXPECT_GE(std::stoi(Global("contacts")), 1);
  EXPECT_NEAR(std::stod(Global("approach")), 5.0, 0.1) << "the ball's velocity less the wall's";
}

TEST_F(PhysicsEventsTest, ThreeDimensionalForwardersOnTriggersAndCollisions) {
  Node* gate = Box3D("gate", {0, 0, 0}, true);
  auto* trigger = gate->AddComponent<UITriggerEvent>();
  Node* wall = Box3D("wall", {5, 0, 0}, false);
  auto* collide = wall->AddComponent<UICollideEvent>();
  std::vector<std::string> log;
  trigger->OnTriggerEnterEvent = [&](engine::BoxCollider* o) { log.push_back("gate enter " + o->node().Name()); };
  trigger->OnTriggerExitEvent = [&](engine::BoxCollider* o) { log.push_back("gate exit " + o->node().Name()); };
  collide->mEnterAction = [&](const engine::Collision& c) { log.push_back("wall hit " + c.collider->node().Name()); };
  collide->mExitAction = [&](const engine::Collision& c) { log.push_back("wall left " + c.collider->node().Name()); };

  Node* mover = Box3D("mover", {-5, 0, 0}, false);
  // The stops are clear of both boxes, inside the gate at 0, between the two, inside the wall at
  // 5, and past it. A frame runs at each stop so that the change of contact is noticed there,
  // before the box jumps on.
  for (float x : {-5.0f, 0.2f, 2.5f, 4.5f, 8.0f}) {
    mover->localPosition.x = x;
    engine::Loop::Instance().RunFrames(1);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"gate enter mover", "gate exit mover", "wall hit mover", "wall left mover"}));
}

TEST_F(PhysicsEventsTest, AnimationEventsRunTheActionsThatAreSet) {
  Node* node = Node::Create("clip");
  auto* events = node->AddComponent<UIAnimationCallBackEvent>();
  events->OnStartEvent();  // nothing set: nothing happens
  events->OnPlayEvent(3);
  std::vector<std::string> seen;
  events->mStartAction = [&] { seen.push_back("start"); };
  events->mPlayAction = [&](int i) { seen.push_back("play " + std::to_string(i)); };
  events->mEndAction = [&] { seen.push_back("end"); };
  events->OnStartEvent();
  events->OnPlayEvent(2);
  events->OnEndEvent();
  // "play 3" is absent because that call came before mPlayAction was set; calls are not kept for
  // later.
  EXPECT_EQ(seen, (std::vector<std::string>{"start", "play 2", "end"}));
}

}  // namespace
}  // namespace sprout::testing
