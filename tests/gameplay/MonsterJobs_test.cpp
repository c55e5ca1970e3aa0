// Monster movement: the chasers' clamps and facing, fixed-direction movers, pause and the paired
// registration lists, run through the real frame loop and worker threads.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <random>

#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "gameplay/MonsterJobManager.h"
#include "gameplay/MonsterJobs.h"

namespace sprout {
namespace {

using engine::Node;
using engine::Vector3;

class MonsterJobsTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Time::fixedDeltaTime = 1.0f / 60.0f;  // one physics step per frame
    engine::Physics2D::Instance().SetGravity({0, 0});
    manager = Node::Create("Monsters")->AddComponent<MonsterJobManager>();
    player = Node::Create("Player");
    manager->role = player;
  }

  // A chaser (type 1) or mover (type 3) at `at`, facing through a child "Body".
  MonsterJobs* Spawn(Vector3 at, int type, float speed, Vector3 dir = {}, bool withBody = false) {
    Node* monster = Node::Create("Monster", &manager->node());
    monster->localPosition = at;
    if (withBody) monster->AddComponent<engine::Rigidbody2D>()->bodyType = engine::RigidbodyType2D::Kinematic;
    Node* facing = Node::Create("Body", monster);
    auto* job = monster->AddComponent<MonsterJobs>();
    job->OnInitMonster(facing, type, speed, dir);
    return job;
  }

  static float FacingY(const MonsterJobs* m) { return std::round(m->bodyNode.Get()->Rotation().EulerAngles().y); }

  MonsterJobManager* manager = nullptr;
  Node* player = nullptr;
};

constexpr float kFrame = 1.0f / 60.0f;

TEST_F(MonsterJobsTest, ChaserStepsTowardItsTargetThroughItsBodyAndFacesIt) {
  manager->OnInitMap(-1, -1, -1, -1);
  player->localPosition = {10, 0, 0};
  MonsterJobs* m = Spawn({0, 0, 0}, 1, 6, {}, /*withBody=*/true);
  engine::Loop::Instance().RunFrames(1);  // the pass asks the body to move
  engine::Loop::Instance().RunFrames(1);  // the next physics step moves it
  EXPECT_NEAR(m->node().Position().x, 6 * kFrame, 1e-4);
  EXPECT_EQ(FacingY(m), 180);  // left of its target
  player->localPosition = {-10, 0, 0};
  engine::Loop::Instance().RunFrames(2);
  EXPECT_EQ(FacingY(m), 0);
}

TEST_F(MonsterJobsTest, ChaserStopsExactlyOnACloseTarget) {
  manager->OnInitMap(-1, -1, -1, -1);
  player->localPosition = {0.01f, 0.02f, 0};
  MonsterJobs* m = Spawn({0, 0, 0}, 1, 60, {}, true);
  engine::Loop::Instance().RunFrames(3);
  EXPECT_FLOAT_EQ(m->node().Position().x, 0.01f);
  EXPECT_FLOAT_EQ(m->node().Position().y, 0.02f);
}

// Without a body a chaser only moves by the clamps, each applied to the coordinate as already
// clamped, and still turns to face its target.
TEST_F(MonsterJobsTest, ClampsApplyInOrderToChasersWithoutBodies) {
  struct Case {
    const char* name;
    float map[4];   // right, left, down, up
    float side[4];  // min x, max x, min y, max y
    Vector3 start, expected;
  };
  const Case cases[] = {
      {"no bounds at all", {-1, -1, -1, -1}, {0, 0, 0, 0}, {50, -70, 0}, {50, -70, 0}},
      {"before OnInitMap: pinned to the origin", {0, 0, 0, 0}, {0, 0, 0, 0}, {5, -3, 0}, {0, 0, 0}},
      {"left bound is a distance", {-1, 4, -1, -1}, {0, 0, 0, 0}, {-9, 1, 0}, {-4, 1, 0}},
      {"right and up", {3, -1, -1, 2}, {0, 0, 0, 0}, {9, 9, 0}, {3, 2, 0}},
      {"down bound is a distance", {-1, -1, 5, -1}, {0, 0, 0, 0}, {1, -8, 0}, {1, -5, 0}},
      {"inner bounds used as given", {-1, -1, -1, -1}, {1, 2, -3, -2}, {0, 0, 0}, {1, -2, 0}},
      {"inner after outer: the later clamp wins", {10, 10, 10, 10}, {0, 4, 0, 0}, {20, 0, 0}, {4, 0, 0}},
      {"inner min then max on one axis", {-1, -1, -1, -1}, {5, 3, 0, 0}, {0, 0, 0}, {3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->OnInitMap(c.map[0], c.map[1], c.map[2], c.map[3]);
    manager->OnInitSide(c.side[0], c.side[1], c.side[2], c.side[3]);
    player->localPosition = {100, 0, 0};
    MonsterJobs* m = Spawn(c.start, 1, 5);
    engine::Loop::Instance().RunFrames(1);
    EXPECT_EQ(m->node().Position(), c.expected);
    EXPECT_EQ(FacingY(m), 180);
    m->OnDieMonster();
    m->node().Destroy();
    engine::Loop::Instance().RunFrames(1);
  }
}

TEST_F(MonsterJobsTest, EqualXFacesAwayAndPausedOrStoppedMonstersStayPut) {
  manager->OnInitMap(-1, -1, 1, -1);
  player->localPosition = {2, 0, 0};
  MonsterJobs* same = Spawn({2, -3, 0}, 1, 1);  // x equals the target's: not to the right
  same->bodyNode.Get()->SetRotation(engine::Quaternion::Euler(0, 0, 0));
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(FacingY(same), 180);
  EXPECT_EQ(same->node().Position(), (Vector3{2, -1, 0}));  // clamped by the down bound

  MonsterJobs* paused = Spawn({0, -9, 0}, 1, 1);
  manager->isPause = true;
  engine::Loop::Instance().RunFrames(2);
  EXPECT_EQ(paused->node().Position(), (Vector3{0, -9, 0}));  // no clamp while paused
  EXPECT_EQ(FacingY(paused), 0);

  manager->isPause = false;
  paused->isMove = false;  // clamps still bite, facing does not change
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(paused->node().Position(), (Vector3{0, -1, 0}));
  EXPECT_EQ(FacingY(paused), 0);
}

TEST_F(MonsterJobsTest, FixedDirectionMoversTranslateAlongTheirOwnAxes) {
  MonsterJobs* mover = Spawn({0, 0, 0}, MonsterJobs::kFixedDirection, 6, {3, 4, 12});
  MonsterJobs* still = Spawn({1, 1, 0}, MonsterJobs::kFixedDirection, 6, {0, 0, 0});
  Node* turned = Node::Create("Turned", &manager->node());
  turned->localRotation = engine::Quaternion::Euler(0, 0, 90);
  mover->node().SetParent(turned);
  engine::Loop::Instance().RunFrames(1);
  // normalised (3, 4, 12) is (3, 4, 12) / 13; its xy, times 6 / 60, along the node's turned x and y axes
  Vector3 p = mover->node().Position();
  EXPECT_NEAR(p.x, -4.0f / 13 * 0.1f, 1e-6);
  EXPECT_NEAR(p.y, 3.0f / 13 * 0.1f, 1e-6);
  EXPECT_EQ(still->node().Position(), (Vector3{1, 1, 0}));
}

TEST_F(MonsterJobsTest, RemovingATwiceRegisteredMonsterDropsOnlyItsLastEntry) {
  MonsterJobs* a = Spawn({0, 0, 0}, 1, 1);
  MonsterJobs* b = Spawn({0, 0, 0}, 1, 1);
  a->OnInitMonster(a->bodyNode.Get(), 1, 1, {});
  ASSERT_EQ(manager->mMonsterList.size(), 3u);
  manager->OnRemoveMonster(a, &a->node());
  ASSERT_EQ(manager->mMonsterJobsList.size(), 2u);
  EXPECT_EQ(manager->mMonsterJobsList[0].Get(), a);
  EXPECT_EQ(manager->mMonsterJobsList[1].Get(), b);
  EXPECT_EQ(manager->mMonsterList[1].Get(), &b->node());
  manager->OnRemoveMonster(nullptr, nullptr);  // absent entries are skipped
  EXPECT_EQ(manager->mMonsterList.size(), 2u);
  b->OnDieMonster();
  EXPECT_FALSE(b->isMove);
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(manager->mTransformsAccessArray.Length(), 1u);
}

TEST_F(MonsterJobsTest, DyingSwitchesTheBodyOffAndADestroyedNodeIsSkipped) {
  MonsterJobs* dying = Spawn({0, 0, 0}, 1, 1, {}, true);
  dying->OnDieMonster();
  EXPECT_FALSE(dying->rigidbody.Get()->simulated);
  MonsterJobs* gone = Spawn({0, 0, 0}, 1, 1);
  gone->node().Destroy();  // without leaving the lists
  engine::Loop::Instance().RunFrames(3);
  EXPECT_EQ(manager->mMonsterList.size(), 1u);
}

// Results are applied side by side on the workers only while no two monsters write the same node
// or one another's parents; otherwise in registration order, as if on one thread. The two ends of
// each case sit far apart among many chasers so that they fall to different workers.
TEST_F(MonsterJobsTest, SharedOrNestedNodesAreAppliedInRegistrationOrder) {
  // Each case on a fresh scene: one tangle would keep every later pass on the main thread. On one
  // thread the pass runs block by block once the hierarchy has been checked (from its second pass).
  auto fresh = [&] {
    engine::Loop::Instance().Reset();
    SetUp();
    manager->OnInitMap(-1, -1, -1, -1);
  };
  auto fillers = [&] {
    for (int i = 0; i < 20000; ++i) Spawn({1, 1, 0}, 1, 1);
  };
  for (int threads : {1, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    for (bool nodeOfTheEarlier : {true, false}) {
      SCOPED_TRACE(nodeOfTheEarlier ? "one body node turned by two chasers: the later one wins"
                                    : "an earlier chaser turns a later one's body node: the later one still wins");
      fresh();
      MonsterJobs* right = Spawn({5, 0, 0}, 1, 1);
      fillers();
      MonsterJobs* left = Spawn({-5, 0, 0}, 1, 1);
      if (nodeOfTheEarlier)
        left->bodyNode = right->bodyNode;
      else
        right->bodyNode = left->bodyNode;
      engine::Loop::Instance().RunFrames(2);
      EXPECT_EQ(FacingY(left), 180);  // left's body node is the shared one either way
    }
    {
      SCOPED_TRACE("a node turned by an earlier chaser carries a later one: its step sees the turn of the last pass");
      fresh();
      Node* turntable = Node::Create("Turntable");
      MonsterJobs* turner = Spawn({-5, 0, 0}, 1, 1);
      turner->bodyNode = turntable;  // faces left (180) after the first pass
      fillers();
      MonsterJobs* carried = Spawn({5, 0, 0}, 1, 1);
      carried->node().SetParent(turntable);  // keeps its local (5, 0): at x -5 once the turntable faces left
      engine::Loop::Instance().RunFrames(1);
      turner->node().localPosition = {5, 0, 0};  // the next pass turns the turntable back to 0
      engine::Loop::Instance().RunFrames(1);
      EXPECT_EQ(FacingY(turner), 0);
      EXPECT_EQ(FacingY(carried), 180);  // worked out at x -5, before the turntable turned back
    }
    {
      SCOPED_TRACE("a registration repeated: its step is applied twice");
      fresh();
      MonsterJobs* twice = Spawn({0, 0, 0}, MonsterJobs::kFixedDirection, 60, {1, 0, 0});
      fillers();
      twice->OnInitMonster(twice->bodyNode.Get(), MonsterJobs::kFixedDirection, 60, {1, 0, 0});
      engine::Loop::Instance().RunFrames(1);
      EXPECT_NEAR(twice->node().Position().x, 2.0f, 1e-5);
    }
    {
      SCOPED_TRACE("a mover put under another after a pass: it also moves with its parent");
      fresh();
      MonsterJobs* carrier = Spawn({0, 10, 0}, MonsterJobs::kFixedDirection, 60, {0, 1, 0});
      fillers();
      MonsterJobs* carried = Spawn({0, 20, 0}, MonsterJobs::kFixedDirection, 60, {1, 0, 0});
      engine::Loop::Instance().RunFrames(1);
      carried->node().SetParent(&carrier->node());  // keeps its local (1, 20): now below (0, 11)
      engine::Loop::Instance().RunFrames(1);
      EXPECT_EQ(carrier->node().Position(), (Vector3{0, 12, 0}));
      EXPECT_EQ(carried->node().Position(), (Vector3{2, 32, 0}));
    }
    {
      SCOPED_TRACE("a body node moved while its chaser stood still: checked again once it moves");
      fresh();
      MonsterJobs* mover = Spawn({0, -10, 0}, MonsterJobs::kFixedDirection, 60, {1, 0, 0});
      fillers();
      MonsterJobs* chaser = Spawn({5, 0, 0}, 1, 1);
      engine::Loop::Instance().RunFrames(1);
      chaser->isMove = false;
      Node* body = chaser->bodyNode.Get();
      body->SetParent(nullptr);       // now a root at the origin
      mover->node().SetParent(body);  // the mover's axes now turn with the chaser's body
      engine::Loop::Instance().RunFrames(1);
      chaser->isMove = true;
      engine::Loop::Instance().RunFrames(1);
      EXPECT_EQ(mover->node().Position(), (Vector3{3, -10, 0}));
      EXPECT_EQ(FacingY(chaser), 0);
    }
  }
}

// Every step is independent, so any number of workers gives the single-threaded result bit for bit.
TEST_F(MonsterJobsTest, ParallelRunEqualsSingleThreadedRun) {
  auto run = [&](int threads) {
    engine::Loop::Instance().Reset();
    SetUp();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    manager->OnInitMap(40, 40, 40, 40);
    manager->OnInitSide(-30, 30, 0, 0);
    player->localPosition = {3, -2, 0};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-60, 60), speed(0.5f, 9);
    for (int i = 0; i < 100000; ++i) {
      int type = i % 5 == 0 ? MonsterJobs::kFixedDirection : 1;
      MonsterJobs* m = Spawn({place(random), place(random), 0}, type, speed(random), {place(random), place(random), 0});
      if (i % 7 == 0) {
        m->isRandomSPos = true;
        m->randomSPos = {place(random), place(random), 0};
      }
    }
    engine::Loop::Instance().RunFrames(3);
    std::vector<float> out;
    for (auto& node : manager->mMonsterList) {
      Vector3 p = node.Get()->Position();
      out.insert(out.end(), {p.x, p.y, node.Get()->GetChild(0)->Rotation().w});
    }
    return out;
  };
  std::vector<float> single = run(1);
  std::vector<float> parallel = run(8);
  ASSERT_EQ(single.size(), 300000u);
  EXPECT_TRUE(single == parallel);
}

}  // namespace
}  // namespace sprout
