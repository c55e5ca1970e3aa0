// 2D bodies on Box2D: motion written back to nodes, and contacts told to the nodes involved as
// enter, stay and exit, stepped by the frame loop's fixed phase.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/ContactReceiver.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace sprout::engine::testing {
namespace {

// Writes every contact event as "<event> <other node>".
class ContactLog : public Component, public ContactReceiver {
 public:
  std::vector<std::string> events;
  // Filled by collision events alone. The entries point at colliders, so read them while those
  // nodes still exist.
  std::vector<Collision2D> collisions;
  void OnTriggerEnter2D(Collider2D& o) override { Add("trigger-enter", o); }
  void OnTriggerStay2D(Collider2D& o) override { Add("trigger-stay", o); }
  void OnTriggerExit2D(Collider2D& o) override { Add("trigger-exit", o); }
  void OnCollisionEnter2D(const Collision2D& c) override { Add("collision-enter", *c.collider, c); }
  void OnCollisionStay2D(const Collision2D& c) override { Add("collision-stay", *c.collider, c); }
  void OnCollisionExit2D(const Collision2D& c) override { Add("collision-exit", *c.collider, c); }

  // Matches the whole text, event and node name together, as in "trigger-enter probe".
  size_t Count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
  // Events with runs of stays folded into one, e.g. "enter a, stay a, exit a".
  std::vector<std::string> Folded() const {
    // Only neighbours are folded. Stays from two different nodes that alternate remain as they
    // are, so this suits logs about a single partner.
    std::vector<std::string> out;
    for (const auto& e : events)
      if (out.empty() || out.back() != e) out.push_back(e);
    return out;
  }

 private:
  // Trigger events pass no contact, so c is empty with a null collider and only the text is kept.
  // The name is copied at once and can still be read after the other node is gone.
  void Add(const std::string& what, Collider2D& other, const Collision2D& c = {}) {
    events.push_back(what + " " + other.node().Name());
    if (c.collider) collisions.push_back(c);
  }
};

// Static scenes of boxes, with bodies added where a test needs motion. One fixed step per frame
// lets the tests count frames as steps.
class Physics2DTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Time::fixedDeltaTime = 1.0f / 60.0f;  // one step per frame
    Physics2D::Instance().SetGravity({0, -9.81f});
  }
  // Empties the scene for the next case of a table.
  void FreshScene() {
    // Clearing the scene comes first; the loop settings and the step length are then set again, so
    // each case of a table starts with the same timing.
    Loop::Instance().Reset();
    Loop::Instance().SetUncapped(true);
    Loop::Instance().SetFixedFrameTime(1.0f / 60.0f);
    Time::fixedDeltaTime = 1.0f / 60.0f;
  }

  // The result is a static collider until Body adds a rigidbody to the same node. The size is the
  // full edge length, so a box of size 1 reaches 0.5 from its centre.
  Node* Box(const std::string& name, Vector2 at, Vector2 size, bool trigger = false) {
    Node* node = Node::Create(name);
    node->localPosition = {at.x, at.y, 0};
    auto* box = node->AddComponent<BoxCollider2D>();
    box->size = size;
    box->isTrigger = trigger;
    return node;
  }
  // Bodies are dynamic unless the test changes bodyType. A gravity scale of 0 keeps one at its
  // height, so only its velocity moves it.
  Rigidbody2D* Body(Node* node, float gravityScale = 1.0f) {
    auto* body = node->AddComponent<Rigidbody2D>();
    body->gravityScale = gravityScale;
    return body;
  }
};

TEST_F(Physics2DTest, FallingBoxLandsAndTouchesTheGroundOnce) {
  Node* ground = Box("ground", {0, 0}, {20, 1});
  Node* crate = Box("crate", {0, 3}, {1, 1});
  Body(crate);
  auto* groundLog = ground->AddComponent<ContactLog>();
  auto* crateLog = crate->AddComponent<ContactLog>();

  // After half a second the crate has fallen about 1.2 of the 2 units to the ground, so it is
  // still in the air.
  Loop::Instance().RunFrames(30);
  EXPECT_LT(crate->localPosition.y, 3.0f) << "gravity moved the node";
  // Landing takes about 0.64 s, or 39 frames, which leaves some 80 steps at rest. The rest height
  // is half the ground plus half the crate, 0.5 + 0.5 = 1.
  Loop::Instance().RunFrames(90);
  EXPECT_NEAR(crate->localPosition.y, 1.0f, 0.05f) << "resting on the ground";

  // A bounce would show here as an exit followed by a second enter.
  EXPECT_EQ(crateLog->Folded(), (std::vector<std::string>{"collision-enter ground", "collision-stay ground"}));
  EXPECT_EQ(groundLog->Folded(), (std::vector<std::string>{"collision-enter crate", "collision-stay crate"}));
  EXPECT_GT(crateLog->Count("collision-stay ground"), 30u) << "a stay on every step while resting";

  const Collision2D& hit = crateLog->collisions.front();
  // In a collision, otherCollider is the receiver's own side and collider is the partner, which is
  // why the log takes the partner's name from collider.
  EXPECT_EQ(&hit.otherCollider->node(), crate);
  EXPECT_EQ(hit.rigidbody, nullptr) << "the ground has no body";
  EXPECT_NEAR(hit.normal.y, -1.0f, 1e-3f) << "from the crate towards the ground";
  EXPECT_FALSE(hit.contacts.empty());
  // Relative velocity is the partner's minus the receiver's: the ground at 0 minus a crate falling
  // at about -6 gives a positive y.
  EXPECT_GT(hit.relativeVelocity.y, 0.5f) << "the ground rises towards the falling crate";
  // Both sides hear of the same contact, each with the normal pointing from itself to the other,
  // so the sign flips.
  EXPECT_NEAR(groundLog->collisions.front().normal.y, 1.0f, 1e-3f);
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Physics2DTest, BodyPassingThroughATriggerEntersStaysAndExits) {
  Node* zone = Box("zone", {0, 0}, {2, 2}, true);
  Node* probe = Box("probe", {-3, 0}, {0.5f, 0.5f});
  Body(probe, 0.0f)->velocity = {6, 0};  // crosses the zone in well under a second
  auto* zoneLog = zone->AddComponent<ContactLog>();
  auto* probeLog = probe->AddComponent<ContactLog>();

  // At 6 units per second the probe travels 9 units, from -3 to 6. Its leading edge meets the zone
  // when its centre is at -1.25, and it has left at 1.25.
  Loop::Instance().RunFrames(90);
  EXPECT_GT(probe->localPosition.x, 3.0f);
  const std::vector<std::string> expected{"trigger-enter probe", "trigger-stay probe", "trigger-exit probe"};
  EXPECT_EQ(zoneLog->Folded(), expected);
  EXPECT_EQ(probeLog->Folded(), (std::vector<std::string>{"trigger-enter zone", "trigger-stay zone", "trigger-exit zone"}));
  // Folding would hide an enter repeated on the next step, so the enters and exits are counted
  // exactly as well.
  EXPECT_EQ(zoneLog->Count("trigger-enter probe"), 1u);
  EXPECT_EQ(zoneLog->Count("trigger-exit probe"), 1u);
  EXPECT_NEAR(probe->localPosition.y, 0.0f, 1e-4f) << "a trigger pushes nothing";
}

TEST_F(Physics2DTest, NodeMovedByHandCarriesItsBody) {
  Node* zone = Box("zone", {10, 0}, {2, 2}, true);
  Node* probe = Box("probe", {0, 0}, {0.5f, 0.5f});
  Body(probe, 0.0f);
  auto* log = zone->AddComponent<ContactLog>();
  // The body first has to exist at the old place; otherwise the move below would only set where it
  // is created.
  Loop::Instance().RunFrames(2);
  EXPECT_TRUE(log->events.empty());
  probe->localPosition = {10, 0.5f, 0};
  Loop::Instance().RunFrames(1);
  // The position written to the node must reach the body before the step, not be overwritten by
  // the body's old one. The step that brings the enter sends no stay.
  EXPECT_EQ(log->events, (std::vector<std::string>{"trigger-enter probe"}));
  EXPECT_NEAR(probe->localPosition.x, 10.0f, 1e-4f);
}

TEST_F(Physics2DTest, ContactsEndAtOnceWhenAColliderIsDisabledOrDestroyed) {
  Node* zone = Box("zone", {0, 0}, {4, 4}, true);
  auto* zoneLog = zone->AddComponent<ContactLog>();
  // The two probes stand 2 units apart and do not touch, so the zone's log holds only its own
  // contacts with them.
  Node* a = Box("a", {-1, 0}, {0.5f, 0.5f});
  Node* b = Box("b", {1, 0}, {0.5f, 0.5f});
  Body(a, 0.0f);
  Body(b, 0.0f);
  auto* aLog = a->AddComponent<ContactLog>();
  Loop::Instance().RunFrames(3);
  ASSERT_EQ(zoneLog->Count("trigger-enter a"), 1u);
  ASSERT_EQ(zoneLog->Count("trigger-enter b"), 1u);

  // No frame runs between this call and the checks, so the exits have to be sent from inside
  // SetEnabled, to both sides.
  a->GetComponent<BoxCollider2D>()->SetEnabled(false);
  EXPECT_EQ(zoneLog->events.back(), "trigger-exit a") << "before any further step";
  EXPECT_EQ(aLog->events.back(), "trigger-exit zone");

  // For a destroyed node the exit is checked one frame later, and the count makes sure it is sent
  // once.
  b->Destroy();
  Loop::Instance().RunFrames(1);
  EXPECT_EQ(zoneLog->Count("trigger-exit b"), 1u);
  size_t before = zoneLog->events.size();
  Loop::Instance().RunFrames(3);
  // With one collider off and the other gone, a contact still on record would keep adding stays
  // here.
  EXPECT_EQ(zoneLog->events.size(), before) << "nothing left inside";

  a->GetComponent<BoxCollider2D>()->SetEnabled(true);
  Loop::Instance().RunFrames(1);
  EXPECT_EQ(zoneLog->events.back(), "trigger-enter a") << "re-enabled, it enters again";
}

// Box2D alone makes no contact without a dynamic body; triggers still see kinematic movers.
TEST_F(Physics2DTest, KinematicBodiesStillMeetTriggers) {
  struct Case {
    const char* what;
    // A zone that is not kinematic has no body at all and so is static; the mover is kinematic in
    // every row.
    bool zoneTrigger, zoneKinematic, moverTrigger;
    bool meets;
  };
  const Case cases[] = {
      {"kinematic mover into a static trigger", true, false, false, true},
      {"kinematic trigger over a static collider", false, false, true, true},
      {"kinematic mover into a kinematic trigger", true, true, false, true},
      {"two solid bodies without a dynamic one", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row reuses the same node names, and a mover from the row before would also cross the
    // new zone.
    FreshScene();
    Node* zone = Box("zone", {0, 0}, {2, 2}, c.zoneTrigger);
    // Changed before the first frame runs, so the body never takes a step as a dynamic one and
    // does not fall.
    if (c.zoneKinematic) Body(zone)->bodyType = RigidbodyType2D::Kinematic;
    auto* log = zone->AddComponent<ContactLog>();
    Node* mover = Box("mover", {-3, 0}, {0.5f, 0.5f}, c.moverTrigger);
    auto* body = Body(mover);
    body->bodyType = RigidbodyType2D::Kinematic;
    body->velocity = {6, 0};
    Loop::Instance().RunFrames(90);
    // Checked for every row: without it the row that expects silence would also pass if the mover
    // had never reached the zone.
    EXPECT_GT(mover->localPosition.x, 3.0f);
    if (c.meets)
      EXPECT_EQ(log->Folded(), (std::vector<std::string>{"trigger-enter mover", "trigger-stay mover", "trigger-exit mover"}));
    else
      EXPECT_TRUE(log->events.empty());
  }
}

// A callback that ends a contact (here by switching the other collider off) does not cut in
// before the other side has heard the contact begin.
TEST_F(Physics2DTest, ExitsRaisedByACallbackWaitForTheEntersOfTheSameStep) {
  struct Order : Component, ContactReceiver {
    // Must be set before the first step, since both callbacks write through it.
    std::vector<std::string>* log;
    Collider2D* disableOnEnter = nullptr;
    void OnTriggerEnter2D(Collider2D& o) override {
      log->push_back(node().Name() + " enter");
      // Switching the partner off ends the contact while its enter is still being told to the
      // receivers.
      if (disableOnEnter) disableOnEnter->SetEnabled(false);
    }
    void OnTriggerExit2D(Collider2D& o) override { log->push_back(node().Name() + " exit " + o.node().Name()); }
  };
  std::vector<std::string> log;
  Node* zone = Box("zone", {0, 0}, {2, 2}, true);
  Node* probe = Box("probe", {0, 0}, {0.5f, 0.5f});
  Body(probe, 0.0f);
  auto* zoneOrder = zone->AddComponent<Order>();
  zoneOrder->log = &log;
  zoneOrder->disableOnEnter = probe->GetComponent<BoxCollider2D>();
  probe->AddComponent<Order>()->log = &log;
  Loop::Instance().RunFrames(2);
  // The zone's enter raises both exits, yet they are held until the probe has heard its own enter.
  // Sent at once, "probe exit zone" would come before "probe enter".
  EXPECT_EQ(log, (std::vector<std::string>{"zone enter", "probe enter", "zone exit probe", "probe exit zone"}));
}

TEST_F(Physics2DTest, ChildCollidersMoveWithTheParentBodyAndTellItsNode) {
  Node* zone = Box("zone", {0, -3}, {10, 1}, true);
  Node* ship = Node::Create("ship");
  ship->localPosition = {0, 0, 0};
  Body(ship);
  auto* shipLog = ship->AddComponent<ContactLog>();
  Node* hull = Box("hull", {0, 0}, {1, 1});
  hull->SetParent(ship);
  // Set after SetParent, so it is the offset from the ship. The hull's underside starts at y =
  // -1.5, one unit above the top of the zone at -2.5.
  hull->localPosition = {0, -1, 0};
  auto* hullLog = hull->AddComponent<ContactLog>();
  zone->AddComponent<ContactLog>();

  // The ship falls almost 5 units in this second, so the hull enters the zone and comes out below
  // it; one enter is all there may be.
  Loop::Instance().RunFrames(60);
  // The hull has no body of its own, so its collider belongs to the one on the parent node. The
  // ship in turn has no collider and hears contacts only through the hull.
  EXPECT_EQ(hull->GetComponent<BoxCollider2D>()->AttachedRigidbody(), ship->GetComponent<Rigidbody2D>());
  EXPECT_EQ(shipLog->Count("trigger-enter zone"), 1u) << "the body's node hears its child's contacts";
  EXPECT_EQ(hullLog->Count("trigger-enter zone"), 1u);
  EXPECT_NEAR(hull->localPosition.y, -1.0f, 1e-5f) << "the child keeps its place on the body";
}

TEST_F(Physics2DTest, StepsFollowScaledTime) {
  Node* ball = Node::Create("ball");
  ball->AddComponent<CircleCollider2D>();
  auto* body = Body(ball, 0.0f);
  body->velocity = {1, 0};
  // A step is now longer than a frame, so some frames run none: six frames of 1/60 s make 0.1 s,
  // which is five steps.
  Time::fixedDeltaTime = 0.02f;
  Loop::Instance().RunFrames(60);  // one second of frames: 50 steps of 0.02
  // The tolerance allows for one step of 0.02 more or less, depending on how the leftover time
  // rounds.
  EXPECT_NEAR(ball->localPosition.x, 1.0f, 0.03f);
  Time::timeScale = 0.0f;
  // Unscaled, these frames would bring 25 more steps and carry the ball to 1.5.
  Loop::Instance().RunFrames(30);
  EXPECT_NEAR(ball->localPosition.x, 1.0f, 0.03f) << "paused time steps nothing";
  // The time scale is static and would otherwise stay at 0 for whatever runs next.
  Time::timeScale = 1.0f;
}

TEST_F(Physics2DTest, ACallbackThatThrowsIsLoggedAndOthersStillHear) {
  struct Thrower : Component, ContactReceiver {
    void OnTriggerEnter2D(Collider2D&) override { throw std::runtime_error("callback failed"); }
  };
  Node* zone = Box("zone", {0, 0}, {2, 2}, true);
  // The throwing receiver and the log sit on the same node, so an exception that cut the delivery
  // short could keep the enter from the log.
  zone->AddComponent<Thrower>();
  auto* log = zone->AddComponent<ContactLog>();
  Node* probe = Box("probe", {0, 0}, {0.5f, 0.5f});
  Body(probe, 0.0f);
  Loop::Instance().RunFrames(1);
  EXPECT_EQ(log->Count("trigger-enter probe"), 1u);
  // The exception is caught for the one callback that threw and recorded once; it does not come
  // out of RunFrames.
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].find("callback failed"), std::string::npos);
}

}  // namespace
}  // namespace sprout::engine::testing
