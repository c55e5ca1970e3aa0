// The SDK bridge against the desktop stand-in of the native class: messages out, values in,
// messages back to the scripts.
#include <gtest/gtest.h>

#include "engine/Loop.h"
#include "engine/Node.h"
#include "scripting/ScriptingFixture.h"
#include "sdk/DesktopSdk.h"
#include "sdk/SDKInterface.h"
#include "sdk/SDKListener.h"

namespace sprout::testing {
namespace {

class SDKBridgeTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    DesktopSdk::Instance().SetPresent(true);
    DesktopSdk::Instance().SetRecordFile((DataFolder() / "sdk_sent.txt").string());
  }
  void TearDown() override {
    // Done before the base TearDown, which deletes the folder that the record file is in.
    DesktopSdk::Instance().SetRecordFile("");
    DesktopSdk::Instance().SetPresent(true);
    ScriptingTest::TearDown();
  }
  // The list of sent messages can hold those of earlier tests in the same process, so tests
  // compare this count with one taken beforehand.
  size_t Sent() const { return DesktopSdk::Instance().SentMessages().size(); }
};

TEST_F(SDKBridgeTest, WithoutTheNativeClassNothingIsSentOrAnswered) {
  // A value is set on purpose, so that the empty answer below can only come from the class being
  // absent.
  DesktopSdk::Instance().SetValue("device", "x");
  DesktopSdk::Instance().SetPresent(false);
  // SdkObject keeps the handle once found, so only a run that never had one can see this
  // (ctest runs each test in its own process).
  if (SDKInterface::SdkObject() != nullptr) GTEST_SKIP() << "the handle was found earlier in this run";
  EXPECT_EQ(SDKInterface::OnGetJson("device"), "");
  size_t before = Sent();
  SDKInterface::Single().SDKCallInterface("{}");
  EXPECT_EQ(Sent(), before);
}

TEST_F(SDKBridgeTest, MessagesAreSentUnchangedAndEmptyOnesAreNot) {
  size_t before = Sent();
  SDKInterface::Single().SDKCallInterface("");
  EXPECT_EQ(Sent(), before);
  SDKInterface::Single().SDKCallInterface(R"({"Name":"Login","Extra":"é"})");
  ASSERT_EQ(Sent(), before + 1);
  EXPECT_EQ(DesktopSdk::Instance().SentMessages().back(), R"({"Name":"Login","Extra":"é"})");
  // The record file holds one line per message sent. A single line here also shows that the empty
  // message was not recorded.
  EXPECT_EQ(ReadFile(DataFolder() / "sdk_sent.txt"), "{\"Name\":\"Login\",\"Extra\":\"é\"}\n");
}

TEST_F(SDKBridgeTest, ValuesComeFromTheTableAndNothingWithoutTheNativeClass) {
  WriteFile(AppFolder() / "values.json", R"({"channel": "tarvo", "limits": {"ads": 3}})");
  ASSERT_TRUE(DesktopSdk::Instance().LoadValues((AppFolder() / "values.json").string()));
  // A JSON string comes back bare, without its quotes, while the object on the next line comes
  // back as compact JSON text with the spaces gone.
  EXPECT_EQ(SDKInterface::OnGetJson("channel"), "tarvo");
  EXPECT_EQ(SDKInterface::Single().SDKGetInterface("limits"), R"({"ads":3})");
  EXPECT_EQ(SDKInterface::OnGetJson("unknown"), "");
  WriteFile(AppFolder() / "broken.json", "{not json");
  EXPECT_FALSE(DesktopSdk::Instance().LoadValues((AppFolder() / "broken.json").string()));
  EXPECT_EQ(SDKInterface::OnGetJson("channel"), "tarvo");  // a bad file changes nothing
  EXPECT_EQ(DesktopSdk::Find("com.other.Sdk"), nullptr);
}

TEST_F(SDKBridgeTest, MessagesFromTheSdkReachTheScriptOnlyOnceItRuns) {
  engine::Node* root = engine::Node::Create("GameRoot");
  root->AddComponent<SDKListener>();
  // Before the hand-over: dropped, nothing breaks.
  EXPECT_TRUE(DesktopSdk::DeliverToGame("GameRoot", R"({"Name":"Early"})"));
  WriteScript("Main.lua", R"(
    received = {}
    function Main() end
    function SDKReceiveListener(json) table.insert(received, json) end
    function Received() return table.concat(received, ';') end
  )");
  // The manager is added by hand because StartLua would put it on a new node named "Root", and the
  // messages are addressed to "GameRoot".
  LuaManager* lua = root->AddComponent<LuaManager>();
  lua->InitStart();
  EXPECT_TRUE(DesktopSdk::DeliverToGame("GameRoot", ""));  // empty: dropped
  EXPECT_TRUE(DesktopSdk::DeliverToGame("GameRoot", R"({"Name":"LoginOk","uid":7})"));
  // The result tells whether the named node was reached, not whether a script got the message: the
  // early and the empty one both gave true.
  EXPECT_FALSE(DesktopSdk::DeliverToGame("Elsewhere", "{}"));
  // Received joins entries with ';', so an early or empty message that slipped through would show
  // up as extra text.
  EXPECT_EQ(lua->CallFunction("Received").String(), R"({"Name":"LoginOk","uid":7})");
}

TEST_F(SDKBridgeTest, ScriptsReachTheBridgeThroughTheSingletonName) {
  DesktopSdk::Instance().SetValue("device", R"("desk")");
  WriteScript("Main.lua", R"(
    function Main()
      local sdk = Singleton_SDKInterface.Single
      assert(sdk == Singleton_SDKInterface.Single)
      sdk:SDKCallInterface('{"Name":"FromScript"}')
      answer = sdk:SDKGetInterface('device') .. SDKInterface.OnGetJson('device')
    end
  )");
  LuaManager* lua = StartLua();
  EXPECT_EQ(DesktopSdk::Instance().SentMessages().back(), R"({"Name":"FromScript"})");
  // Both routes, the instance method and the static one, return the stored text with its quotes,
  // hence two quoted words in a row.
  EXPECT_EQ(Global(lua, "answer"), R"("desk""desk")");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace sprout::testing
