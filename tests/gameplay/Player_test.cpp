// The click-to-move character: it walks to where the pointer goes down, seen through the main
// camera, and pushes away the targets it comes within reach of.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/EngineFixture.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "gameplay/Player.h"

namespace sprout {
namespace {

using engine::Node;
using engine::Vector3;

class PlayerTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Input::Clear();
    engine::EventSystem::Current().Reset();
    // 100 pixels a unit: a 1000 x 2000 screen shows 10 x 20 units around the camera.
    engine::Screen::SetSize({1000, 2000});
    camera = Node::Create("Camera")->AddComponent<engine::Camera>();
    camera->orthographicSize = 10;
    camera->node().localPosition = {0, 0, -10};
  }
  void TearDown() override {
    engine::EventSystem::Current().Reset();
    engine::Input::Clear();
    EngineTest::TearDown();
  }
  // A press at the start of the next frame, where replayed and device input arrive.
  static void PressNextFrame(engine::Vector2 at) {
    auto hook = std::make_shared<int>(0);
    *hook = engine::Loop::Instance().AddFrameHook(engine::FramePhase::Input, [at, hook] {
      engine::EventSystem::Current().PointerDown(at);
      engine::Loop::Instance().RemoveFrameHook(*hook);
    });
  }
  static Node* Box(const char* name, Vector3 at, float size) {
    Node* n = Node::Create(name);
    n->localPosition = at;
    n->AddComponent<engine::SpriteRenderer>()->size = {size, size};
    return n;
  }
  engine::Camera* camera = nullptr;
};

TEST_F(PlayerTest, WalksToThePressAtTwoUnitsASecondAndStops) {
  Node* hero = Box("Hero", {0, 0, 0}, 1);
  auto* player = hero->AddComponent<Player>();
  engine::Loop::Instance().RunFrames(1);
  PressNextFrame({700, 1000});  // 2 units right of the centre
  engine::Loop::Instance().RunFrames(1);
  EXPECT_TRUE(player->isMove);
  EXPECT_NEAR(player->clickPoint.x, 2, 1e-4);
  EXPECT_NEAR(player->clickPoint.y, 0, 1e-4);
  EXPECT_NEAR(hero->Position().x, 2.0f / 60, 1e-4);
  engine::EventSystem::Current().PointerUp({700, 1000});
  engine::Loop::Instance().RunFrames(60);  // one second more: it stops once within 0.1 of the point
  EXPECT_FALSE(player->isMove);
  EXPECT_NEAR(hero->Position().x, 2.0f - 2.0f / 30, 1e-4);
  EXPECT_EQ(hero->Position().z, 0);
}

TEST_F(PlayerTest, PushesTargetsWithinReachAlongTheLineFromTheCharacter) {
  Node* hero = Box("Hero", {0, 0, 0}, 2);
  Node* near = Box("Near", {1.5f, 0, 0}, 2);  // reach: 1 + 1 = 2 units in x
  Node* far = Box("Far", {0, 3, 0}, 2);
  auto* player = hero->AddComponent<Player>();
  player->targets = {near, far};
  player->speed = 3;
  engine::Loop::Instance().RunFrames(1);
  ASSERT_EQ(player->dis.size(), 2u);
  EXPECT_FLOAT_EQ(player->dis[0].x, 2);
  EXPECT_FLOAT_EQ(player->dis[0].y, 2);
  engine::Loop::Instance().RunFrames(10);
  EXPECT_NEAR(near->Position().x, 1.5f + 3.0f * 11 / 60, 1e-3);  // pushed in the first frame too
  EXPECT_EQ(far->Position(), (Vector3{0, 3, 0}));
}

}  // namespace
}  // namespace sprout
