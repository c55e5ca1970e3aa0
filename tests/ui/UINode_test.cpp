/*
 * Opens layers from small JSON layouts under the tips node of a real UI root and checks how they
 * are ordered, sized, nested, closed and rejected. Layers come from UILayer::Create and are then
 * handed to a UINode or to another layer, which tracks and positions them. Node destruction takes
 * effect when a frame runs, so the tests step the loop before they count children, roots or
 * orders.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/Scene.h"
#include "engine/ui/LayoutTypes.h"
#include "ui/UIManager.h"
#include "ui/UIRoot.h"

namespace sprout::testing {
namespace {

using engine::Node;

// Counts OnLayer calls, which shows whether a refresh notified a layer or left it alone.
class CountingLayer : public UILayer {
 public:
  int layerCalls = 0;
  void OnLayer() override { ++layerCalls; }
};

class UINodeTest : public UiTest {
 protected:
  // Layouts name component types by string, so the type must be registered before any layout
  // mentions it.
  static void SetUpTestSuite() { engine::LayoutType<CountingLayer>("CountingLayer").Field("layerName", &CountingLayer::mLayerName); }
  void SetUp() override {
    UiTest::SetUp();
    // The base SetUp has to run first because it points the app paths at the package this writes
    // to. The panel's size and offset are deliberately not zero, so that a test can see them
    // reset, and "Deep" sits under an inactive node to exercise hidden children.
    WriteLayout("Panel", R"({"name": "Panel", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [40, 40], "anchoredPosition": [5, 5]},
        {"type": "Image"}, {"type": "CountingLayer", "layerName": "Panel"}],
      "children": [{"name": "Hidden", "active": false, "children": [{"name": "Deep"}]}]})");
    root = BuildUIRoot(nullptr);
    // UIManager::Single is checked only after a frame has run on the new root.
    engine::Loop::Instance().RunFrames(1);
    ASSERT_EQ(UIManager::Single, root->GetComponent<UIManager>());
    tips = UIManager::Single->TipsLayer.Get();
  }
  CountingLayer* Open() {
    auto* layer = UILayer::Create<CountingLayer>("Layout/Panel", tips->UIParent.Get());
    tips->AddLayer(layer);
    return layer;
  }
  static int Order(UILayer* layer) { return layer->node().GetComponent<engine::Canvas>()->sortingOrder; }

  Node* root = nullptr;
  UINode* tips = nullptr;
};

TEST_F(UINodeTest, LayersAreOrderedByChildPositionAndToldOnlyOfChanges) {
  CountingLayer* a = Open();
  CountingLayer* b = Open();
  CountingLayer* c = Open();
  // The order is 100 times the child position, so three layers get 0, 100 and 200.
  EXPECT_EQ(Order(a), 0);
  EXPECT_EQ(Order(b), 100);
  EXPECT_EQ(Order(c), 200);
  // A new canvas starts at 0, so the first layer's order never changed.
  EXPECT_EQ(a->layerCalls, 0);
  EXPECT_EQ(b->layerCalls, 1);
  EXPECT_EQ(c->layerCalls, 1);
  EXPECT_EQ(tips->mLayers.size(), 3u);
  EXPECT_EQ(a->layerName(), "Panel");

  // A refresh that changes no order calls nobody: the sum stays 0 + 1 + 1.
  tips->RefreshOrderLayer();
  EXPECT_EQ(a->layerCalls + b->layerCalls + c->layerCalls, 2);

  tips->RemoveLayer(a);
  // The frame removes the destroyed node from its parent; only then do b and c move up to
  // positions 0 and 1.
  engine::Loop::Instance().RunFrames(1);
  tips->RefreshOrderLayer();
  EXPECT_EQ(Order(b), 0);
  EXPECT_EQ(Order(c), 100);
  EXPECT_EQ(b->layerCalls, 2);
  EXPECT_EQ(tips->mLayers.size(), 2u);
}

TEST_F(UINodeTest, AddingALayerCoversTheParentAndSetsRenderLayersBelowIt) {
  CountingLayer* layer = Open();
  auto* rt = layer->node().GetComponent<engine::RectTransform>();
  // The layout asked for 40 × 40 beyond the parent; adding the layer zeroes that, so it covers the
  // 750 × 1500 screen exactly.
  EXPECT_EQ(rt->SizeDelta(), (engine::Vector2{0, 0}));
  EXPECT_EQ(rt->Frame().WorldRect(), (engine::Rect{0, 0, 750, 1500}));
  Node* deep = layer->node().Find("Hidden/Deep");
  // Adding a layer reaches nodes under inactive parents too, unlike the call with false below.
  EXPECT_EQ(deep->Layer(), tips->UIParent->Parent()->Layer());
  EXPECT_EQ(deep->Layer(), 5);

  UINode::OnSetAllChildrenLayer(&layer->node(), 3, false);
  EXPECT_EQ(layer->node().Layer(), 3);
  EXPECT_EQ(deep->Layer(), 5);  // hidden nodes keep theirs unless asked
  UINode::OnSetAllChildrenLayer(&layer->node(), 3, true);
  EXPECT_EQ(deep->Layer(), 3);
  // A null node is accepted and does nothing.
  UINode::OnSetAllChildrenLayer(nullptr, 3, true);
}

TEST_F(UINodeTest, RemoveAllLayerSkipsLayersThatClosedThemselves) {
  CountingLayer* a = Open();
  CountingLayer* b = Open();
  Open();
  b->OnEixt();
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(tips->mLayers.size(), 3u);  // closing itself does not touch the node's list
  // The list still holds an entry for b, whose node is gone, so this must pass over it and remove
  // the other two.
  tips->RemoveAllLayer();
  engine::Loop::Instance().RunFrames(1);
  EXPECT_TRUE(tips->mLayers.empty());
  EXPECT_EQ(tips->UIParent->ChildCount(), 0u);
  EXPECT_TRUE(exceptions.empty());
  (void)a;
}

TEST_F(UINodeTest, CreateGivesNothingForMissingOrBrokenLayouts) {
  WriteLayout("Broken", R"({"name": "Broken", "components": [{"type": "CountingLayer", "nope": 1}]})");
  WriteLayout("NoLayer", R"({"name": "NoLayer", "components": [{"type": "Image"}]})");
  WriteLayout("NotJson", "{{{");
  Node* parent = tips->UIParent.Get();
  // The layouts fail in different ways: no file, an unknown field, no layer component, invalid
  // JSON and a path that climbs out of Resources. Each gives null and exactly one error naming the
  // layout.
  for (const char* path : {"Layout/Missing", "Layout/Broken", "Layout/NoLayer", "Layout/NotJson", "../Layout/Panel"}) {
    errors.clear();
    EXPECT_EQ(UILayer::Create<CountingLayer>(path, parent), nullptr) << path;
    EXPECT_EQ(ErrorsContaining(std::string("layout \"") + path + "\""), 1) << path;
    // Lets any half-built node be destroyed before the parent's children are counted.
    engine::Loop::Instance().RunFrames(1);
    EXPECT_EQ(parent->ChildCount(), 0u) << path;
  }
  EXPECT_EQ(ErrorsContaining("CountingLayer has no field \"nope\""), 0);  // cleared per path
  UILayer::Create<CountingLayer>("Layout/Broken", parent);
  EXPECT_EQ(ErrorsContaining("Broken: CountingLayer has no field \"nope\""), 1);
}

TEST_F(UINodeTest, CreateSysHandsTheLayerToTheCallbackUnderTheParent) {
  CountingLayer* got = nullptr;
  UILayer::CreateSys<CountingLayer>("Layout/Panel", tips->UIParent.Get(), [&](CountingLayer* layer) { got = layer; });
  // No frame runs in between, so the callback has already been called when CreateSys returns.
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->node().Parent(), tips->UIParent.Get());
  EXPECT_EQ(got->node().localScale, (engine::Vector3{1, 1, 1}));
  bool called = false;
  UILayer::CreateSys<CountingLayer>("Layout/Missing", tips->UIParent.Get(), [&](CountingLayer*) { called = true; });
  EXPECT_FALSE(called);
}

TEST_F(UINodeTest, LayersNestAndDetachTheirChildren) {
  CountingLayer* outer = Open();
  auto* inner = UILayer::Create<CountingLayer>("Layout/Panel", nullptr);
  inner->node().localScale = {3, 3, 3};
  outer->AddLayer(inner);
  EXPECT_EQ(inner->node().Parent(), &outer->node());
  EXPECT_EQ(inner->node().localScale, (engine::Vector3{1, 1, 1}));
  size_t roots = engine::Scene::Active().Roots().size();
  // Detaches every child without destroying it, including "Hidden" from outer's own layout, so two
  // nodes become roots.
  outer->RemoveAll();
  EXPECT_EQ(inner->node().Parent(), nullptr);
  EXPECT_FALSE(inner->node().IsDestroying());
  EXPECT_EQ(engine::Scene::Active().Roots().size(), roots + 2);  // the inner layer and the "Hidden" node
  // Works on a layer that is already detached: inner is destroyed and only "Hidden" remains as an
  // extra root.
  outer->Remove(inner);
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(engine::Scene::Active().Roots().size(), roots + 1);
}

}  // namespace
}  // namespace sprout::testing
