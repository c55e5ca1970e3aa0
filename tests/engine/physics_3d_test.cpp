// 3D box contacts of our own: the separating-axis overlap, rays, and enter / stay / exit events.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/ContactReceiver.h"
#include "engine/physics/OrientedBox.h"
#include "engine/physics/Physics3D.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/ui/Camera.h"

namespace sprout::engine::testing {
namespace {

// Takes full edge lengths and stores halves. The axes are the unit vectors turned by the rotation,
// so they stay at right angles and of length 1.
OrientedBox Box(Vector3 center, Vector3 size, Quaternion rotation = {}) {
  OrientedBox b;
  b.center = center;
  b.axes[0] = rotation.Rotate({1, 0, 0});
  b.axes[1] = rotation.Rotate({0, 1, 0});
  b.axes[2] = rotation.Rotate({0, 0, 1});
  b.halfExtents = size * 0.5f;
  return b;
}

TEST(BoxOverlapTest, SeparatingAxesDecide) {
  struct Case {
    const char* what;
    OrientedBox a, b;
    bool overlaps;
  };
  const Vector3 unit{1, 1, 1};
  // Turned 45 degrees, a unit box reaches 0.707 from its centre. It meets an unturned face up to
  // 0.5 + 0.707 = 1.207, so 1.15 overlaps. Two crossed edges meet up to 1.414, so 1.35 overlaps
  // and 1.45 does not.
  const Case cases[] = {
      {"same place", Box({0, 0, 0}, unit), Box({0, 0, 0}, unit), true},
      {"apart on x", Box({0, 0, 0}, unit), Box({1.5f, 0, 0}, unit), false},
      {"touching faces are apart", Box({0, 0, 0}, unit), Box({1, 0, 0}, unit), false},
      {"slightly overlapping on z", Box({0, 0, 0}, unit), Box({0, 0, 0.9f}, unit), true},
      // Corner to corner: their boxes of axes overlap, a turned box does not reach.
      {"turned 45 degrees misses the corner", Box({0, 0, 0}, unit), Box({1.3f, 1.3f, 0}, unit, Quaternion::Euler(0, 0, 45)),
       false},
      {"turned 45 degrees reaches a face", Box({0, 0, 0}, unit), Box({1.15f, 0, 0}, unit, Quaternion::Euler(0, 0, 45)),
       true},
      // Only an edge-cross-edge axis separates these two.
      {"crossed edges apart", Box({0, 0, 0}, unit, Quaternion::Euler(0, 0, 45)),
       Box({0, 1.45f, 0}, unit, Quaternion::Euler(45, 0, 0)), false},
      {"crossed edges meeting", Box({0, 0, 0}, unit, Quaternion::Euler(0, 0, 45)),
       Box({0, 1.35f, 0}, unit, Quaternion::Euler(45, 0, 0)), true},
  };
  // An empty result means apart. Faces that just touch have a depth of 0 and count as apart too.
  for (const auto& c : cases) EXPECT_EQ(Overlap(c.a, c.b).has_value(), c.overlaps) << c.what;

  // The boxes overlap by 0.2 on x, 0.9 on y and 1 on z, so x is the shortest way out and gives
  // both the normal and the depth.
  auto hit = Overlap(Box({0, 0, 0}, unit), Box({0.8f, 0.1f, 0}, unit));
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->normal.x, 1.0f, 1e-5f) << "least penetration, towards the second box";
  EXPECT_NEAR(hit->depth, 0.2f, 1e-5f);
  // The overlap on x runs from 0.3 to 0.5, and the contact point lies in its middle.
  EXPECT_NEAR(hit->point.x, 0.4f, 1e-5f);
}

TEST(BoxOverlapTest, RaysEnterAtTheNearFace) {
  const OrientedBox box = Box({0, 0, 10}, {2, 2, 2});
  // The box spans z from 9 to 11, so the ray enters at 9 and not at the centre.
  EXPECT_NEAR(*RayHit(box, {0, 0, 0}, {0, 0, 1}), 9.0f, 1e-5f);
  EXPECT_FALSE(RayHit(box, {0, 0, 0}, {0, 0, -1})) << "behind";
  EXPECT_FALSE(RayHit(box, {1.5f, 0, 0}, {0, 0, 1})) << "beside";
  // A start inside the box counts as a hit at distance 0, not as a hit on the far wall.
  EXPECT_NEAR(*RayHit(box, {0, 0, 10}, {1, 0, 0}), 0.0f, 1e-6f) << "from inside";
  // Turned about y, the box points an edge at the ray. The edge stands out by the square root of
  // 2, so the hit comes at about 8.59 instead of 9.
  const OrientedBox turned = Box({0, 0, 10}, {2, 2, 2}, Quaternion::Euler(0, 45, 0));
  EXPECT_NEAR(*RayHit(turned, {0, 0, 0}, {0, 0, 1}), 10.0f - std::sqrt(2.0f), 1e-4f) << "meets the edge";
}

class BoxLog : public Component, public ContactReceiver {
 public:
  std::vector<std::string> events;
  // Trigger events add nothing here, so entry i belongs to events[i] only while a log has heard
  // nothing but collisions.
  std::vector<Collision> collisions;
  void OnTriggerEnter(BoxCollider& o) override { events.push_back("trigger-enter " + o.node().Name()); }
  void OnTriggerStay(BoxCollider& o) override { events.push_back("trigger-stay " + o.node().Name()); }
  void OnTriggerExit(BoxCollider& o) override { events.push_back("trigger-exit " + o.node().Name()); }
  void OnCollisionEnter(const Collision& c) override { Add("collision-enter", c); }
  void OnCollisionStay(const Collision& c) override { Add("collision-stay", c); }
  void OnCollisionExit(const Collision& c) override { Add("collision-exit", c); }

 private:
  void Add(const std::string& what, const Collision& c) {
    events.push_back(what + " " + c.collider->node().Name());
    collisions.push_back(c);
  }
};

// Boxes need no rigidbody here: the tests move them by writing to the node, and contacts come from
// where the boxes stand at each step.
class Physics3DTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // One step per frame, so the number of frames run is also the number of stays to expect.
    Time::fixedDeltaTime = 1.0f / 60.0f;
  }
  // The collider keeps its default size of one unit, which the depths and distances below build
  // on; localScale makes it larger.
  Node* Cube(const std::string& name, Vector3 at, bool trigger = false) {
    Node* node = Node::Create(name);
    node->localPosition = at;
    node->AddComponent<BoxCollider>()->isTrigger = trigger;
    return node;
  }
};

TEST_F(Physics3DTest, MovingBoxEntersStaysAndExitsOnBothSides) {
  Node* wall = Cube("wall", {0, 0, 0});
  Node* mover = Cube("mover", {-3, 0, 0});
  auto* wallLog = wall->AddComponent<BoxLog>();
  auto* moverLog = mover->AddComponent<BoxLog>();

  Loop::Instance().RunFrames(2);
  EXPECT_TRUE(wallLog->events.empty());
  // The centres are now 0.5 apart while the half sizes add up to 1, which gives the depth of 0.5
  // checked below.
  mover->localPosition = {-0.5f, 0, 0};
  Loop::Instance().RunFrames(3);
  // The mover jumps right past the wall. The next step finds no overlap and sends the exit,
  // without a last stay.
  mover->localPosition = {3, 0, 0};
  Loop::Instance().RunFrames(1);
  // Three steps in contact give one enter and two stays, because the step that enters sends no
  // stay.
  EXPECT_EQ(wallLog->events, (std::vector<std::string>{"collision-enter mover", "collision-stay mover",
                                                        "collision-stay mover", "collision-exit mover"}));
  // An assertion and not an expectation, as the lines after it index into the collisions.
  ASSERT_EQ(moverLog->events.size(), 4u);
  EXPECT_NEAR(moverLog->collisions[0].normal.x, 1.0f, 1e-5f) << "from the mover towards the wall";
  EXPECT_NEAR(wallLog->collisions[0].normal.x, -1.0f, 1e-5f);
  EXPECT_NEAR(wallLog->collisions[0].depth, 0.5f, 1e-5f);
  EXPECT_EQ(wallLog->collisions.back().depth, 0.0f) << "an ended contact has no depth";
}

TEST_F(Physics3DTest, TriggersScaleAndRotationAndDisabling) {
  Node* zone = Cube("zone", {0, 0, 0}, true);
  zone->localScale = {4, 1, 1};  // reaches x = +-2
  auto* log = zone->AddComponent<BoxLog>();
  // Unturned, the probe's near face is at 2.6 - 0.5 = 2.1, just outside the zone's edge at 2.
  Node* probe = Cube("probe", {2.6f, 0, 0});
  Loop::Instance().RunFrames(1);
  EXPECT_TRUE(log->events.empty());
  probe->localRotation = Quaternion::Euler(0, 0, 45);  // its corner now reaches x = 2.6 - 0.707
  // Turning alone has to start the contact: the corner is now at about 1.89, inside the zone,
  // while the centre has not moved.
  Loop::Instance().RunFrames(1);
  EXPECT_EQ(log->events, (std::vector<std::string>{"trigger-enter probe"}));
  probe->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(log->events.back(), "trigger-exit probe") << "at once, not on the next step";
  Loop::Instance().RunFrames(2);
  // One enter and one exit in all; the steps after the disabling must not send a second exit.
  EXPECT_EQ(log->events.size(), 2u);
}

TEST_F(Physics3DTest, RaycastFindsTheNearestEnabledBox) {
  Node* near = Cube("near", {0, 0, 5});
  Cube("far", {0, 0, 9});
  Loop::Instance().RunFrames(1);
  // The direction has length 2, yet the distance comes back in world units: 5 - 0.5 = 4.5, not
  // half of that.
  auto hit = Physics3D::Instance().Raycast({0, 0, 0}, {0, 0, 2});
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->node(), near);
  EXPECT_NEAR(hit->distance, 4.5f, 1e-5f);
  // No frame runs before the next cast, so the ray itself has to pass over boxes on inactive
  // nodes.
  near->SetActive(false);
  hit = Physics3D::Instance().Raycast({0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->node().Name(), "far");
  // The far box begins at z = 8.5, beyond the limit of 5, and the near one is still inactive.
  EXPECT_FALSE(Physics3D::Instance().Raycast({0, 0, 0}, {0, 0, 1}, 5.0f)) << "out of reach";
}

TEST_F(Physics3DTest, CameraRaysThroughScreenPointsFindModels) {
  // The default phone is 1080 x 2340 pixels; half its height as the orthographic size makes one
  // world unit per pixel.
  Node* cameraNode = Node::Create("camera");
  cameraNode->localPosition = {0, 0, -50};
  auto* camera = cameraNode->AddComponent<Camera>();
  camera->orthographicSize = 1170;
  auto* raycaster = cameraNode->AddComponent<PhysicsRaycaster>();
  Node* model = Cube("model", {100, -200, 0});
  // The unit box grows to 40 units and reaches 20 to each side of the model's centre.
  model->localScale = {40, 40, 40};

  // The middle of the screen looks along the camera's own axis, so the ray starts at the camera
  // and runs straight ahead.
  Ray centre = ScreenPointToRay(*camera, {540, 1170});
  EXPECT_NEAR(centre.origin.x, 0, 1e-3);
  EXPECT_NEAR(centre.origin.z, -50, 1e-3);
  EXPECT_NEAR(centre.direction.z, 1, 1e-6);
  // World zero sits at pixel (540, 1170) and screen y grows upwards, so a model at (100, -200) is
  // found at (640, 970).
  EXPECT_EQ(raycaster->Raycast({540 + 100, 1170 - 200}), model);
  EXPECT_EQ(raycaster->Raycast({540 + 100 + 15, 1170 - 200 - 15}), model) << "inside the 40-unit box";
  // 25 pixels from the centre is past the half size of 20, where the 15 of the line above was
  // still inside.
  EXPECT_EQ(raycaster->Raycast({540 + 100 + 25, 1170 - 200}), nullptr) << "beside it";
  EXPECT_EQ(raycaster->Raycast({540, 1170}), nullptr);
}

}  // namespace
}  // namespace sprout::engine::testing
