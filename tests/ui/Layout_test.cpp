/*
 * Builds node trees from JSON layouts and checks either the finished tree or the error text. Probe
 * is registered as a layout type next to the built-in ones, so a layout can fill it and it can
 * record what was ready when it woke. Good layouts are compared field by field; bad ones must
 * return nullptr, name the fault and leave no node behind in the scene.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/Scene.h"
#include "engine/ui/LayoutInstantiator.h"
#include "engine/ui/Text.h"
#include "ui/UIParameter.h"

namespace sprout::testing {
namespace {

using engine::LayoutInstantiator;
using engine::Node;

// Remembers what it saw when it woke, to show fields and references are set before Awake.
class Probe : public engine::Component {
 public:
  engine::Ref<engine::Text> label;
  engine::Ref<Node> target;
  int count = 0;
  bool sawLabelOnAwake = false;
  // Testing the text as well as the reference shows that the node referred to has its own fields
  // set by then, and not merely that it exists.
  void Awake() override { sawLabelOnAwake = label.Get() && label->GetText() == "Hello"; }
};

class LayoutTest : public UiTest {
 protected:
  // Runs once before the first test of the suite. Both the panel and several bad layouts use
  // "Probe", which would otherwise be reported as an unknown type.
  static void SetUpTestSuite() {
    engine::LayoutType<Probe>("Probe").Field("label", &Probe::label).Field("target", &Probe::target).Field("count", &Probe::count);
  }
  // Compared before and after failed builds: a half-built tree without a parent would show up as
  // an extra root.
  size_t RootCount() const { return engine::Scene::Active().Roots().size(); }
};

// References are paths starting at the node that holds the component, so "Body/Icon" goes down two
// levels. The panel's components come before the children they refer to, so references can only be
// resolved once the whole tree exists.
constexpr const char* kPanel = R"({
  "name": "Panel", "layer": "UI",
  "components": [
    {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    {"type": "Probe", "label": {"ref": "Title"}, "target": {"ref": "Body/Icon"}, "count": 3},
    {"type": "UIParameter", "isBox": true, "parameter": {"ref": "Title", "component": "Text"}}
  ],
  "children": [
    {"name": "Title", "components": [{"type": "RectTransform", "sizeDelta": [200, 40]},
                                      {"type": "Text", "text": "Hello", "fontSize": 30, "alignment": "MiddleCenter", "color": "#FF000080"}]},
    {"name": "Body", "active": false, "children": [{"name": "Icon", "position": [1, 2, 3]}]}
  ]
})";

TEST_F(LayoutTest, BuildsTheTreeWithFieldsAndReferencesBeforeAnythingWakes) {
  Node* parent = Node::Create("Parent");
  std::string error;
  Node* panel = LayoutInstantiator::InstantiateText(kPanel, parent, error);
  ASSERT_NE(panel, nullptr) << error;
  EXPECT_EQ(panel->Parent(), parent);
  // The layout gives the layer by name; "UI" is layer number 5.
  EXPECT_EQ(panel->Layer(), 5);
  auto* probe = panel->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->count, 3);
  EXPECT_TRUE(probe->sawLabelOnAwake);
  // Icon sits below the inactive Body, so references and Find both have to reach nodes that are
  // not active.
  EXPECT_EQ(probe->target.Get(), panel->Find("Body/Icon"));
  EXPECT_EQ(probe->target->localPosition, (engine::Vector3{1, 2, 3}));
  auto* text = panel->Find("Title")->GetComponent<engine::Text>();
  EXPECT_EQ(text->fontSize, 30);
  EXPECT_EQ(text->alignment, engine::TextAnchor::MiddleCenter);
  // The last two digits of "#FF000080" are alpha: hex 80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(text->GetColor().a, 128 / 255.0f, 1e-6f);
  EXPECT_FALSE(panel->Find("Body")->ActiveSelf());
  auto* parameter = panel->GetComponent<UIParameter>();
  EXPECT_TRUE(parameter->isBox);
  // The layout does not mention this field, so it keeps its default.
  EXPECT_FALSE(parameter->die);
  EXPECT_EQ(parameter->parameter.Get(), text);
}

TEST_F(LayoutTest, BadLayoutsSayWhatIsWrongAndLeaveNothing) {
  struct Case {
    const char* layout;
    const char* error;
  };
  // Each error is a fragment of the message. Where it begins with a path such as "A/B", it also
  // checks that the faulty node is named. The two reference cases differ: "Missing" finds no node,
  // while "." finds the node itself, which has no Text for the label.
  const Case cases[] = {
      {R"({"name": "A", "components": [)", "not valid JSON"},
      {R"([1, 2])", "a node must be an object"},
      {R"({"components": []})", "needs a \"name\""},
      {R"({"name": "A", "components": [{"type": "Nope"}]})", "A: unknown component type \"Nope\""},
      {R"({"name": "A", "components": [{"type": "Text", "colour": "#fff"}]})", "A: Text has no field \"colour\""},
      {R"({"name": "A", "components": [{"type": "Text", "fontSize": "big"}]})", "A: Text.fontSize: expected a number"},
      {R"({"name": "A", "components": [{"type": "Text", "fontSize": 1.5}]})", "Text.fontSize: expected a whole number"},
      {R"({"name": "A", "components": [{"type": "Text", "alignment": "Middle"}]})", "expected one of UpperLeft"},
      {R"({"name": "A", "components": [{"type": "Image", "color": "#12345"}]})", "expected a colour"},
      {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "RectTransform", "pivot": [1]}]}]})", "A/B: RectTransform.pivot: expected [x, y]"},
      {R"({"name": "A", "components": [{"type": "Probe", "label": {"ref": "Missing"}}]})", "reference \"Missing\" names no node"},
      {R"({"name": "A", "components": [{"type": "Probe", "label": {"ref": "."}}]})", "has no component of the field's type"},
      {R"({"name": "A", "components": [{"type": "Probe", "label": "Title"}]})", "expected a reference"},
      {R"({"name": "A", "layer": "Nowhere"})", "names no render layer"},
      {R"({"name": "A/B"})", "may not hold '/'"},
  };
  size_t roots = RootCount();
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(LayoutInstantiator::InstantiateText(c.layout, nullptr, error), nullptr) << c.layout;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.layout << " gave: " << error;
  }
  // A frame passes before the count, so a leftover component would get its chance to run and any
  // exception from it would be caught below.
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(RootCount(), roots);
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(LayoutTest, DeepNestingIsRefused) {
  std::string deep;
  // Builds 200 nested nodes around a leaf and then closes every array and object. The text is
  // well-formed JSON, so it must be the depth limit of 64 that refuses it and not the parser.
  for (int i = 0; i < 200; ++i) deep += R"({"name": "n", "children": [)";
  deep += R"({"name": "leaf"})";
  for (int i = 0; i < 200; ++i) deep += "]}";
  std::string error;
  EXPECT_EQ(LayoutInstantiator::InstantiateText(deep, nullptr, error), nullptr);
  EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
}

}  // namespace
}  // namespace sprout::testing
