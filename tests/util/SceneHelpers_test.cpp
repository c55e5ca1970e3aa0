// Child lookup by name lists and the depth-first descendant map.
#include <gtest/gtest.h>

#include "engine/LogCapture.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "util/HelperUtil.h"

namespace sprout::testing {
namespace {

using engine::Node;

std::vector<std::string> Names(const std::vector<Node*>& nodes) {
  std::vector<std::string> names;
  for (Node* n : nodes) names.push_back(n->Name());
  return names;
}

// root
//   a
//     x
//     b        (deep b: wins over the later shallow b)
//   b
//   c
//     c        (a child's own c wins over itself)
//   " d"
class SceneHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    root = Node::Create("root");
    a = Node::Create("a", root);
    Node::Create("x", a);
    deepB = Node::Create("b", a);
    shallowB = Node::Create("b", root);
    c = Node::Create("c", root);
    innerC = Node::Create("c", c);
    blankD = Node::Create(" d", root);
  }
  void TearDown() override { engine::Loop::Instance().Reset(); }

  Node *root, *a, *deepB, *shallowB, *c, *innerC, *blankD;
  LogCapture log;
};

TEST_F(SceneHelpersTest, DescendantMapIsDepthFirstWithTheFirstNameWinning) {
  std::map<std::string, Node*> all;
  HelperUtil::FindAllChilds(root, all);
  EXPECT_EQ(all.size(), 5u);  // a, x, b, c, " d"
  EXPECT_EQ(all["b"], deepB);
  EXPECT_EQ(all["c"], innerC);
  EXPECT_EQ(all["a"], a);
  EXPECT_EQ(all[" d"], blankD);
}

TEST_F(SceneHelpersTest, NameListsSplitOnSemicolonsAndCommas) {
  struct Case {
    std::optional<std::string> childs;
    bool isGrandson;
    bool result;
    std::vector<Node*> found;
    size_t errors;
  };
  const Case cases[] = {
      {"a;b,,c", false, true, {a, shallowB, c}, 0},
      {"a;b,,c", true, true, {a, deepB, innerC}, 0},
      {"a; d", false, true, {a, blankD}, 0},  // pieces keep their blanks
      {"  a;x  ", true, true, {a, root->Find("a/x")}, 0},
      {"a/x;nothere", false, true, {root->Find("a/x")}, 0},  // paths resolve, misses are silent
      {"nothere;c", true, true, {innerC}, 1},                // misses in the map are logged
      {"", true, false, {}, 0},
      {std::nullopt, false, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.childs.value_or("<missing>") + (c.isGrandson ? " grandson" : ""));
    log.lines.clear();
    std::vector<Node*> children{root};  // a new list is always handed out
    EXPECT_EQ(HelperUtil::FindChildrenByName(c.childs, root, c.isGrandson, children), c.result);
    EXPECT_EQ(children, c.found) << ::testing::PrintToString(Names(children));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), c.errors);
    if (c.errors) {
      EXPECT_TRUE(log.Contains("error:not find child by name is  nothere"));
    }
  }
}

TEST_F(SceneHelpersTest, MissingParentIsAClearError) {
  std::vector<Node*> children;
  EXPECT_THROW(HelperUtil::FindChildrenByName("a", nullptr, false, children), std::invalid_argument);
}

}  // namespace
}  // namespace sprout::testing
