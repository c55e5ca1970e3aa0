// The inspector between frames with real pages on its socket: what they are
// sent and what their requests do to the running game.
#include "inspect/Inspector.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Memory.h"
#include "engine/RunFramesUntil.h"
#include "inspect/InspectorFixture.h"
#include "inspect/PageClient.h"

namespace sprout::inspect {
namespace {

using namespace std::chrono_literals;
using engine::testing::RunFramesUntil;
using testing::PageClient;

// Puts an Inspector on top of the machine and the scene. The test's own thread runs the frames, so
// a request from a page takes effect while a test is waiting in Await.
class InspectorPagesTest : public testing::InspectorTest {
protected:
  void SetUp() override {
    InspectorTest::SetUp();
    std::string error;
    // The system picks the port, which the tests read back through Port(). The 300 ms limit keeps
    // the endless console line short and is the figure that test looks for in the answer.
    inspector = Inspector::Start({.port = 0, .consoleLimit = 300ms}, error);
    ASSERT_TRUE(inspector) << error;
  }
  void TearDown() override {
    // The inspector goes first, while the machine and the nodes it works on are still there.
    inspector.reset();
    InspectorTest::TearDown();
  }

  // Runs frames until the page has a message of `type` matching `match`; null
  // after 10 s.
  template <typename Match>
  nlohmann::json Await(PageClient &page, const std::string &type, Match match) {
    nlohmann::json found;
    // Take removes the message it returns, so the condition stores it in `found` as it tests it; a
    // second Take would miss it. Messages that don't match stay queued for later calls.
    RunFramesUntil([&] { return !(found = page.Take(type, match)).is_null(); },
                   10s);
    return found;
  }
  nlohmann::json Await(PageClient &page, const std::string &type) {
    return Await(page, type, [](const nlohmann::json &) { return true; });
  }

  // Searches depth first, each node before its children; an empty child list ends the recursion.
  static bool TreeHolds(const nlohmann::json &nodes, const std::string &name) {
    for (const auto &node : nodes)
      if (node["name"] == name || TreeHolds(node["children"], name))
        return true;
    return false;
  }

  std::unique_ptr<Inspector> inspector;
};

TEST_F(InspectorPagesTest, APageGetsTheTreeTheLogAndFigures) {
  // Logged before any page is connected, so it can reach the page only through the log tail in
  // "hello".
  engine::LogInfo("before the page");
  PageClient page(inspector->Port(), inspector->Token());
  nlohmann::json hello = Await(page, "hello");
  ASSERT_FALSE(hello.is_null());
  bool earlier = false;
  for (const auto &line : hello["logs"])
    earlier |= line["message"] == "before the page";
  EXPECT_TRUE(earlier)
      << "the log tail misses a line from before the page opened";
  // The picture has the size the fixture gave the canvas, 750 x 1500.
  EXPECT_EQ(hello["snapshotSize"], nlohmann::json({750, 1500}));

  nlohmann::json tree = Await(page, "tree");
  ASSERT_FALSE(tree.is_null());
  EXPECT_TRUE(TreeHolds(tree["roots"], "Label")) << tree.dump();

  engine::Log::Instance().Write(engine::LogLevel::Exception, "it broke",
                                "at somewhere");
  // Matches on the text, because other log lines may arrive ahead of this one.
  nlohmann::json line = Await(page, "log", [](const nlohmann::json &m) {
    return m["message"] == "it broke";
  });
  ASSERT_FALSE(line.is_null());
  EXPECT_EQ(line["exception"], true);
  EXPECT_EQ(line["stack"], "at somewhere");
  EXPECT_EQ(line["level"], "Exception");

  // The memory figure counts units of 1024 x 1024 bytes. It is compared within 64 of them, as the
  // process goes on allocating between the message and the check.
  nlohmann::json figures = Await(page, "figures");
  ASSERT_FALSE(figures.is_null());
  // The allocator's own figure (a sanitizer's allocator reports none).
  EXPECT_NEAR(figures["memoryMb"].get<double>(),
              double(engine::ReadAllocatorStats().allocated) / 1024 / 1024, 64);
  EXPECT_GT(figures["luaMb"].get<double>(), 0);

  // A node made later shows in a later tree.
  engine::Node::Create("MadeLater", canvas);
  // Trees sent before the node was made may still be queued; the match passes over them.
  EXPECT_FALSE(Await(page, "tree", [&](const nlohmann::json &m) {
                 return TreeHolds(m["roots"], "MadeLater");
               }).is_null());
}

TEST_F(InspectorPagesTest, SelectingEditingAndTheConsoleActOnTheGame) {
  PageClient page(inspector->Port(), inspector->Token());
  ASSERT_FALSE(Await(page, "hello").is_null());
  page.Send({{"op", "select"}, {"id", label->Id()}});
  nlohmann::json details = Await(page, "node");
  ASSERT_FALSE(details.is_null());
  EXPECT_EQ(details["path"], "Canvas/Label");
  // Where the label sits in the picture: 200 x 100, centred 200 left of and 500
  // above the middle.
  EXPECT_EQ(details["rect"], nlohmann::json({75.0, 200.0, 200.0, 100.0}));
  // Part -1 stands for the node itself and components count from 0, so starting at -2 lets the
  // check below fail when no Text part is listed.
  int part = -2;
  for (const auto &p : details["parts"])
    if (p["class"] == "Text")
      part = p["part"];
  ASSERT_GE(part, 0) << details.dump();

  // Text that is no number, sent to a number field: the page must get a reply with the reason, not
  // silence.
  page.Send({{"op", "set"},
             {"id", label->Id()},
             {"part", part},
             {"field", "fontSize"},
             {"value", "huge"}});
  nlohmann::json refused = Await(page, "set");
  ASSERT_FALSE(refused.is_null());
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused["error"].get<std::string>().find("takes a number"),
            std::string::npos)
      << refused.dump();

  page.Send({{"op", "set"},
             {"id", label->Id()},
             {"part", part},
             {"field", "text"},
             {"value", "edited"}});
  nlohmann::json accepted = Await(page, "set");
  ASSERT_FALSE(accepted.is_null());
  EXPECT_EQ(accepted["ok"], true) << accepted.dump();
  // Read straight from the component, with no further frame: the edit is in place by the time its
  // reply arrives.
  EXPECT_EQ(text->GetText(), "edited");

  // Four lines are sent at once, and each Await takes the oldest reply left, so the checks also
  // rely on replies coming in the order of the requests. The fourth is checked by the log line it
  // writes rather than by its reply.
  page.Send({{"op", "eval"}, {"line", "return 1 + 1"}});
  page.Send({{"op", "eval"}, {"line", "error('x')"}});
  page.Send({{"op", "eval"}, {"line", "while true do end"}});
  page.Send({{"op", "eval"}, {"line", "Debuger.Log('from the console')"}});
  nlohmann::json two = Await(page, "eval");
  nlohmann::json error = Await(page, "eval");
  nlohmann::json stopped = Await(page, "eval");
  ASSERT_FALSE(stopped.is_null());
  EXPECT_EQ(two["text"], "2");
  EXPECT_EQ(error["ok"], false);
  EXPECT_NE(stopped["text"].get<std::string>().find("stopped after 300 ms"),
            std::string::npos);
  EXPECT_FALSE(Await(page, "log", [](const nlohmann::json &m) {
                 return m["message"] == "from the console";
               }).is_null());

  // Nonsense is answered, not obeyed.
  page.Send({{"op", "launch"}});
  EXPECT_FALSE(Await(page, "error").is_null());
}

TEST_F(InspectorPagesTest, AClickOnThePicturePicksTheNodeUnderIt) {
  PageClient page(inspector->Port(), inspector->Token());
  ASSERT_FALSE(Await(page, "hello").is_null());
  page.Send({{"op", "pick"},
             {"x", 175},
             {"y", 250}}); // the label's middle, y from the top
  nlohmann::json picked = Await(page, "node");
  ASSERT_FALSE(picked.is_null());
  // The click at 175, 250 is the middle of the label's rectangle: 75 + 200 / 2 and 200 + 100 / 2.
  EXPECT_EQ(picked["id"], label->Id()) << picked.dump();
  page.Send({{"op", "pick"}, {"x", 700}, {"y", 1400}}); // nothing drawn there
  // A click on nothing is still answered, with id 0, so the page can tell a miss from a lost
  // request.
  EXPECT_EQ(Await(page, "node")["id"], 0);
}

TEST_F(InspectorPagesTest, SnapshotsComeOnlyWhenAskedAndShowEdits) {
  PageClient page(inspector->Port(), inspector->Token());
  ASSERT_FALSE(Await(page, "hello").is_null());
  // The condition is never true, so this simply runs frames for 500 ms, long enough for an unasked
  // snapshot to turn up.
  RunFramesUntil([] { return false; }, 500ms);
  EXPECT_TRUE(page.Take("snapshot").is_null())
      << "a snapshot was drawn that no page asked for";
  page.Send({{"op", "snapshot"}});
  nlohmann::json first = Await(page, "snapshot");
  ASSERT_TRUE(first.contains("png")) << first.dump().substr(0, 200);
  // Eight base64 characters carry six bytes, so this compares the first six of the signature's
  // eight.
  EXPECT_EQ(first["png"].get<std::string>().substr(0, 8),
            "iVBORw0K"); // PNG signature
  text->SetText("a rather different text");
  page.Send({{"op", "snapshot"}});
  nlohmann::json second = Await(page, "snapshot");
  ASSERT_TRUE(second.contains("png"));
  // Fails if the second request is answered with the earlier picture instead of a new one.
  EXPECT_NE(first["png"], second["png"]);
}

TEST_F(InspectorPagesTest, TwoPagesAndOneThatDrops) {
  // Held by pointer so that it can be destroyed halfway while the second page stays connected.
  auto first =
      std::make_unique<PageClient>(inspector->Port(), inspector->Token());
  PageClient second(inspector->Port(), inspector->Token());
  ASSERT_FALSE(Await(*first, "hello").is_null());
  ASSERT_FALSE(Await(second, "hello").is_null());
  // The pages select different nodes at the same time, and each must hear about its own: a single
  // shared selection would fail here.
  first->Send({{"op", "select"}, {"id", label->Id()}});
  second.Send({{"op", "select"}, {"id", canvas->Id()}});
  EXPECT_EQ(Await(*first, "node")["id"], label->Id());
  EXPECT_EQ(Await(second, "node")["id"], canvas->Id());

  // Asks for a picture and hangs up at once, so the answer may find no page to go to. The frames
  // and the other page must carry on regardless.
  first->Send({{"op", "snapshot"}});
  first->Close();
  first.reset();
  engine::LogInfo("after the drop");
  EXPECT_FALSE(Await(second, "log", [](const nlohmann::json &m) {
                 return m["message"] == "after the drop";
               }).is_null());
  second.Send({{"op", "eval"}, {"line", "6 * 7"}});
  EXPECT_EQ(Await(second, "eval")["text"], "42");
  // A selected node destroyed is reported gone.
  canvas->Destroy();
  // This page had the canvas selected. Ordinary "node" messages have no "gone" or a false one, and
  // value() reads a missing one as false, so they are passed over.
  EXPECT_FALSE(Await(second, "node", [](const nlohmann::json &m) {
                 return m.value("gone", false);
               }).is_null());
}

} // namespace
} // namespace sprout::inspect
