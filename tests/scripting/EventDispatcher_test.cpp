// The name-keyed dispatcher with script and native listeners.
#include <gtest/gtest.h>

#include "ScriptingFixture.h"
#include "scripting/EventDispatcher.h"

namespace sprout::testing {
namespace {

// The dispatcher is shared by the whole process, while each test has its own Lua machine. Main
// registers onNet, which stays a global so that tests can pass the same function when removing it,
// and Heard returns what it collected: arguments joined by '|', events by a space.
class EventDispatcherTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    WriteScript("Main.lua", R"(
      heard = {}
      function onNet(args) table.insert(heard, table.concat(args, '|')) end
      function Main() EventDispatcher.Instance:AddEventListener('NetworkEventKey', onNet) end
      function Heard() return table.concat(heard, ' ') end
    )");
    lua = StartLua();
  }
  void TearDown() override {
    // Listeners left behind would hear the events of later tests, and the native one below
    // captures a local vector that is gone by then.
    for (const char* name : {"NetworkEventKey", "other"}) EventDispatcher::Instance().RemoveEventListener(name);
    ScriptingTest::TearDown();
  }

  LuaManager* lua = nullptr;
};

TEST_F(EventDispatcherTest, ScriptAndNativeListenersHearEveryDispatch) {
  std::vector<std::string> native;
  EventDispatcher::Instance().AddEventListener("NetworkEventKey", EventListener([&](const EventArgs& args) {
                                                 // Keeps the first argument alone, so the native list
                                                 // shows "101" where the script list shows
                                                 // "101|closed".
                                                 native.push_back(args.at(0).Describe());
                                               }));
  EventDispatcher::Instance().DispatcherEvent("NetworkEventKey", {lua::Value(101), lua::Value("closed")});
  EventDispatcher::Instance().DispatcherEvent("nobody", {lua::Value(1)});  // no handler: nothing
  EXPECT_EQ(lua->CallFunction("Heard").String(), "101|closed");
  EXPECT_EQ(native, std::vector<std::string>{"101"});
  // A script passes its arguments as one table, and its elements reach the listeners as the
  // argument list.
  ASSERT_TRUE(lua->DoString("EventDispatcher.Instance:DispatcherEvent('NetworkEventKey', {7})"));
  EXPECT_EQ(lua->CallFunction("Heard").String(), "101|closed 7");
}

// Removing a callback and removing a name are different steps. With its one callback gone the name
// still counts as having a listener, though a dispatch reaches nobody; removal by name alone drops
// the entry.
TEST_F(EventDispatcherTest, RemovingTheOnlyCallbackKeepsTheHandler) {
  ASSERT_TRUE(lua->DoString(R"(
    local d = EventDispatcher.Instance
    d:RemoveEventListener('NetworkEventKey', onNet)
    assert(d:HasEventListener('NetworkEventKey'))
    d:DispatcherEvent('NetworkEventKey', {1})
    assert(#heard == 0)
    d:RemoveEventListener('NetworkEventKey')
    assert(not d:HasEventListener('NetworkEventKey'))
  )"));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The failing listener is registered first, so second can be set only if the dispatch carries on
// after the error.
TEST_F(EventDispatcherTest, AFailingListenerIsLoggedAndTheOthersStillRun) {
  ASSERT_TRUE(lua->DoString(R"(
    EventDispatcher.Instance:AddEventListener('other', function() error('listener broke') end)
    EventDispatcher.Instance:AddEventListener('other', function(args) second = args[1] end)
  )"));
  EventDispatcher::Instance().DispatcherEvent("other", {lua::Value("go")});
  EXPECT_EQ(Global(lua, "second"), "go");
  EXPECT_TRUE(ErrorLogged("listener broke"));
}

TEST_F(EventDispatcherTest, CallbacksReplacedManyTimesLeaveTheRegistryTheSameSize) {
  lua::State* state = lua->GetLuaState();
  ASSERT_TRUE(lua->DoString("collectgarbage()"));
  // Counted after a full collection, so that leftovers of start-up do not blur the comparison.
  int before = state->ReferenceCount();
  // Covers four ways out for a callback: removed singly or along with its name, from the
  // dispatcher, and singly or all together, from a UIEvent. Each loop handles 500 functions, so
  // one reference leaked per callback would leave the count hundreds too high.
  ASSERT_TRUE(lua->DoString(R"(
    local d = EventDispatcher.Instance
    for i = 1, 500 do
      local f = function() end
      d:AddEventListener('other', f)
      d:RemoveEventListener('other', f)
    end
    for i = 1, 500 do d:AddEventListener('other', function() end) end
    d:RemoveEventListener('other')
    local e = Game.UIEvent()
    for i = 1, 500 do local f = function() end; e:AddListener(f); e:RemoveListener(f) end
    for i = 1, 500 do e:AddListener(function() end) end
    e:RemoveAllListeners()
    collectgarbage()
  )"));
  EXPECT_EQ(state->ReferenceCount(), before);
}

// Two listeners on one event: the first copies a field of the data, the second counts calls, so 4
// and 1 show that both ran and the counter ran once.
TEST_F(EventDispatcherTest, UIEventsCarryThePointerDataToEveryListener) {
  ASSERT_TRUE(lua->DoString(R"(
    click = Game.UIEvent()
    click:AddListener(function(data) got = data.x end)
    click:AddListener(function(data) count = (count or 0) + 1 end)
    click:Invoke({ x = 4 })
    assert(click:GetListenerCount() == 2)
  )"));
  EXPECT_EQ(Global(lua, "got"), "4");
  EXPECT_EQ(Global(lua, "count"), "1");
}

}  // namespace
}  // namespace sprout::testing
