/*
 * Runs nodes and components through whole frames and checks which callbacks arrive, in what order
 * and when. The callback tests attach components that append to one shared list, drive frames
 * through the Loop singleton and compare the list with an exact sequence. Other tests read the
 * node tree, world positions, scene contents and clock directly. The list outlives a single test,
 * so the fixture empties it during set-up.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace sprout::engine {
namespace {

std::vector<std::string> journal;

// Turns each callback into a line of the journal. The tag tells instances apart: one built with
// "a" writes "a.Awake", "a.OnEnable" and so on.
class Recorder : public Component {
 public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  void Awake() override { journal.push_back(tag_ + ".Awake"); }
  void OnEnable() override { journal.push_back(tag_ + ".OnEnable"); }
  void Start() override { journal.push_back(tag_ + ".Start"); }
  void Update() override { journal.push_back(tag_ + ".Update"); }
  void LateUpdate() override { journal.push_back(tag_ + ".LateUpdate"); }
  void OnDisable() override { journal.push_back(tag_ + ".OnDisable"); }
  void OnDestroy() override { journal.push_back(tag_ + ".OnDestroy"); }

 private:
  std::string tag_;
};

class LifecycleTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Clearing after the base set-up also drops whatever that set-up might have recorded.
    journal.clear();
  }
};

using Journal = std::vector<std::string>;

TEST_F(LifecycleTest, AwakeAndEnableAtOnceStartBeforeTheFirstUpdate) {
  Node* node = Node::Create("n");
  node->AddComponent<Recorder>("a");
  // Both entries are there before a frame has run, so they come from inside AddComponent; Start
  // has to wait for the loop.
  EXPECT_EQ(journal, (Journal{"a.Awake", "a.OnEnable"}));
  Loop::Instance().RunFrame();
  EXPECT_EQ(journal, (Journal{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveNodeDefersAwakeUntilActivated) {
  Node* parent = Node::Create("p");
  // The parent is switched off before the child exists. With an active parent, AddComponent would
  // run Awake at once and there would be nothing to defer.
  parent->SetActive(false);
  Node* child = Node::Create("c", parent);
  child->AddComponent<Recorder>("c");
  Loop::Instance().RunFrame();
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(child->ActiveInHierarchy());
  parent->SetActive(true);
  EXPECT_EQ(journal, (Journal{"c.Awake", "c.OnEnable"}));
  parent->SetActive(false);
  // No frame runs after SetActive(false), so OnDisable must be delivered inside that call.
  EXPECT_EQ(journal.back(), "c.OnDisable");
}

TEST_F(LifecycleTest, DisabledComponentAwakesButNeitherEnablesNorUpdates) {
  Node* node = Node::Create("n");
  // An active node would run Awake and OnEnable inside AddComponent, before SetEnabled(false)
  // could take effect. Adding to an inactive node leaves room to disable the component first.
  node->SetActive(false);
  auto* r = node->AddComponent<Recorder>("a");
  r->SetEnabled(false);
  node->SetActive(true);
  Loop::Instance().RunFrame();
  EXPECT_EQ(journal, (Journal{"a.Awake"}));
  r->SetEnabled(true);
  Loop::Instance().RunFrame();
  // Awake still appears once: enabling later adds OnEnable and then the first Start, but does not
  // wake the component again.
  EXPECT_EQ(journal, (Journal{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  class SelfDestroying : public Component {
   public:
    void Update() override {
      // Destroys the node from within its own update. "marked" shows that the flag is set at once,
      // while the "b.Update" that follows shows that the node's other component still gets its
      // turn.
      node().Destroy();
      journal.push_back(node().IsDestroying() ? "marked" : "unmarked");
    }
    void OnDestroy() override { journal.push_back("OnDestroy"); }
  };
  Node* node = Node::Create("n");
  // The raw pointer cannot tell that its node is gone, but the Ref tests false afterwards, so node
  // is not touched again once the frame has run.
  Ref<Node> ref(node);
  node->AddComponent<SelfDestroying>();
  node->AddComponent<Recorder>("b");
  Loop::Instance().RunFrame();
  // The node lives out the frame, then every component hears OnDisable and OnDestroy.
  EXPECT_EQ(journal, (Journal{"b.Awake", "b.OnEnable", "b.Start", "marked", "b.Update", "b.LateUpdate", "b.OnDisable",
                              "OnDestroy", "b.OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_EQ(Scene::Active().Find("n"), nullptr);
}

TEST_F(LifecycleTest, ThrowingCallbackIsLoggedAndTheFrameGoesOn) {
  class Faulty : public Component {
   public:
    void Update() override { throw std::runtime_error("bad update"); }
  };
  Node* node = Node::Create("n");
  // Added ahead of the recorder, so "after.Update" in the journal shows that the loop went on past
  // the exception.
  node->AddComponent<Faulty>();
  node->AddComponent<Recorder>("after");
  Loop::Instance().RunFrame();
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].find("bad update"), std::string::npos);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "after.Update"), journal.end());
}

TEST_F(LifecycleTest, SceneLoadKeepsPersistentRootsOnly) {
  Node* keep = Node::Create("Keep");
  Node* child = Node::Create("Child", keep);
  // Only the root is marked. The child counts as persistent through it, which the last check of
  // this test confirms.
  keep->MarkPersistent();
  Node::Create("Drop");
  Scene::Active().Load([] { Node::Create("New"); });
  Loop::Instance().RunFrame();
  // Comparing with the old pointers shows that the same nodes survived, not new ones with the same
  // names.
  EXPECT_EQ(Scene::Active().Find("Keep"), keep);
  EXPECT_EQ(Scene::Active().Find("Keep/Child"), child);
  EXPECT_EQ(Scene::Active().Find("Drop"), nullptr);
  EXPECT_NE(Scene::Active().Find("New"), nullptr);
  EXPECT_TRUE(child->Persistent());
}

TEST_F(LifecycleTest, ChildrenKeepOrderAndFindWalksPaths) {
  Node* root = Node::Create("Root");
  Node* a = Node::Create("a", root);
  Node* b = Node::Create("b", root);
  Node* c = Node::Create("c", b);
  EXPECT_EQ(root->Find("b/c"), c);
  EXPECT_EQ(c->Path(), "Root/b/c");
  b->SetAsFirstSibling();
  EXPECT_EQ(root->GetChild(0), b);
  EXPECT_EQ(a->SiblingIndex(), 1);
  c->SetParent(a, 0);
  EXPECT_EQ(root->Find("a/c"), c);
  EXPECT_EQ(root->Find("b/c"), nullptr);
  // By now c is a child of a, so accepting this would close a loop of a and c, cut off from Root.
  a->SetParent(c);  // into its own subtree: refused
  EXPECT_EQ(a->Parent(), root);
}

TEST_F(LifecycleTest, WorldTransformComposesParents) {
  Node* parent = Node::Create("p");
  parent->localPosition = {10, 0, 0};
  parent->localScale = {2, 2, 2};
  parent->localRotation = Quaternion::Euler(0, 0, 90);
  Node* child = Node::Create("c", parent);
  child->localPosition = {1, 0, 0};
  // Scale applies first, then rotation, then translation: (1,0,0) grows to (2,0,0), turns 90
  // degrees about z to (0,2,0) and moves to (10,2,0).
  Vector3 p = child->Position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 2, 1e-4);
  // SetPosition takes a world position and has to undo the parent's transform: the world origin is
  // (-10,0,0) from the parent, which turns back to (0,10,0) and shrinks to a local (0,5,0).
  child->SetPosition({0, 0, 0});
  Vector3 back = child->Position();
  EXPECT_NEAR(back.x, 0, 1e-4);
  EXPECT_NEAR(back.y, 0, 1e-4);
}

TEST_F(LifecycleTest, TimeScaleSlowsScaledTimeOnly) {
  Time::timeScale = 0.5f;
  // Sixty frames of 1/60 s add up to one unscaled second and, at half speed, 0.5 s of scaled time.
  // The frame count does not depend on the scale.
  Loop::Instance().RunFrames(60);
  EXPECT_NEAR(Time::time, 0.5, 1e-3);
  EXPECT_NEAR(Time::unscaledTime, 1.0, 1e-3);
  EXPECT_EQ(Time::frameCount, 60);
}

TEST_F(LifecycleTest, FixedUpdateRunsAtTheFixedStep) {
  class Counter : public Component {
   public:
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
  };
  auto* counter = Node::Create("n")->AddComponent<Counter>();
  Loop::Instance().RunFrames(60);  // one second of 1/60 frames, 0.02 s steps
  // 1 s / 0.02 s gives 50 steps; the tolerance of one allows for rounding at the last step.
  EXPECT_NEAR(counter->fixed, 50, 1);
}

TEST_F(LifecycleTest, AppEventsReachEveryComponentAndShutdownDestroysAll) {
  class Listener : public Component {
   public:
    void OnApplicationPause(bool p) override { journal.push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { journal.push_back(f ? "focus" : "blur"); }
    void OnApplicationQuit() override { journal.push_back("quit"); }
    void OnDestroy() override { journal.push_back("destroy"); }
  };
  Node::Create("n")->AddComponent<Listener>();
  Loop::Instance().SendPause(true);
  Loop::Instance().SendPause(false);
  Loop::Instance().SendFocus(false);
  Loop::Instance().Quit();
  // Quit was requested beforehand, so Run comes to an end despite the -1. Its callback still finds
  // the one root in the scene; the quit and destroy callbacks come after it.
  Loop::Instance().Run(-1, [] { journal.push_back(Scene::Active().Roots().size() == 1 ? "last look" : "scene gone"); });
  EXPECT_EQ(journal, (Journal{"pause", "resume", "blur", "last look", "quit", "destroy"}));
}

}  // namespace
}  // namespace sprout::engine
