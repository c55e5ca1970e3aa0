// Script tables bound to components: Add (new and re-bound), Get by class, the life events in
// order, and errors inside table functions.
#include <gtest/gtest.h>

#include "ScriptingFixture.h"
#include "engine/Loop.h"
#include "scripting/LuaComponent.h"

namespace sprout::testing {
namespace {

// A script class whose instances log every life event as "<name>:<event>".
const char* const kPanelScript = R"(
  events = {}
  Panel = {}
  Panel.__index = Panel
  function Panel:New() return setmetatable({ name = 'panel' .. (#events + 1) }, self) end
  for _, e in ipairs({'Awake', 'Start', 'OnEnable', 'OnDisable', 'OnDestroy'}) do
    Panel[e] = function(self, component)
      assert(component.node ~= nil, 'the component comes second')
      table.insert(events, self.name .. ':' .. e)
    end
  end
  Other = setmetatable({}, { __index = Panel })
  Other.__index = Other
  Broken = setmetatable({}, { __index = Panel })
  Broken.__index = Broken
  function Broken:Awake() error('awake failed') end
  NoNew = {}
  function Log() return table.concat(events, ' ') end
  function Main() end
)";

// Starts a machine with the panel classes and offers a node to the scripts as the global target.
// Instances are named after the log length when New runs, "panel1" on an empty log, so a name also
// tells at what point its instance was made.
class LuaComponentTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    WriteScript("Main.lua", kPanelScript);
    lua = StartLua();
    target = engine::Node::Create("Target");
    lua_State* L = lua->GetLuaState()->L();
    lua::Push(L, target);
    lua_setglobal(L, "target");
  }
  std::string Log() { return lua->CallFunction("Log").String(); }

  LuaManager* lua = nullptr;
  engine::Node* target = nullptr;
};

TEST_F(LuaComponentTest, AddBindsANewInstanceThatAwakesThenStartsBeforeItsFirstFrame) {
  ASSERT_TRUE(lua->DoString("bound = LuaComponent.Add(LuaComponent, target, Panel)"));
  EXPECT_EQ(Global(lua, "bound") == "nil", false);
  EXPECT_EQ(Log(), "panel1:Awake");  // the engine's first OnEnable came before the table was bound
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(Log(), "panel1:Awake panel1:Start");
  // Both events are expected without running a frame in between.
  target->SetActive(false);
  target->SetActive(true);
  EXPECT_EQ(Log(), "panel1:Awake panel1:Start panel1:OnDisable panel1:OnEnable");
  ASSERT_NE(target->GetComponent<LuaComponent>(), nullptr);
  EXPECT_FALSE(target->GetComponent<LuaComponent>()->mTable.Empty());
  // The log is read after one more frame; a destroyed component is disabled first and then told
  // OnDestroy.
  target->Destroy();
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(Log(), "panel1:Awake panel1:Start panel1:OnDisable panel1:OnEnable panel1:OnDisable panel1:OnDestroy");
}

// A second Add on the same node reuses the one component and swaps its table. The new instance is
// called panel3 because two events were logged when New ran, so it was made before the old table
// heard OnDestroy.
TEST_F(LuaComponentTest, AddingAgainDestroysTheOldTableAndStartsTheNewOneAfterADelay) {
  ASSERT_TRUE(lua->DoString("first = LuaComponent.Add(LuaComponent, target, Panel)"));
  engine::Loop::Instance().RunFrames(1);
  ASSERT_TRUE(lua->DoString("second = LuaComponent.Add(LuaComponent, target, Panel)"));
  EXPECT_EQ(Log(), "panel1:Awake panel1:Start panel1:OnDestroy panel3:Awake");
  EXPECT_EQ(target->GetComponents<LuaComponent>().size(), 1u);
  engine::Loop::Instance().RunFrames(11);  // 0.183 s
  EXPECT_EQ(Log().find("panel3:Start"), std::string::npos);
  // Frames last 1/60 s: 11 of them stay below 0.2 s and 13 make 0.217 s. The exact boundary at 12
  // is left untested.
  engine::Loop::Instance().RunFrames(2);  // past 0.2 s
  EXPECT_EQ(Log(), "panel1:Awake panel1:Start panel1:OnDestroy panel3:Awake panel3:Start");
  engine::Loop::Instance().RunFrames(30);
  EXPECT_EQ(Log(), "panel1:Awake panel1:Start panel1:OnDestroy panel3:Awake panel3:Start");  // once only
}

TEST_F(LuaComponentTest, AClassWithoutNewBindsNothing) {
  ASSERT_TRUE(lua->DoString("none = LuaComponent.Add(LuaComponent, target, NoNew)"));
  EXPECT_EQ(Global(lua, "none"), "nil");
  // The failed Add leaves no empty component on the node.
  EXPECT_EQ(target->GetComponent<LuaComponent>(), nullptr);
}

// The match is on the instance's own class: Other inherits from Panel, yet asking for it finds
// nothing. A node without a component gives nil too.
TEST_F(LuaComponentTest, GetFindsTheInstanceMadeFromTheGivenClass) {
  ASSERT_TRUE(lua->DoString(R"(
    made = LuaComponent.Add(LuaComponent, target, Panel)
    assert(LuaComponent.Get(LuaComponent, target, Panel) == made)
    assert(LuaComponent.Get(LuaComponent, target, Other) == nil)
    assert(LuaComponent.Get(LuaComponent, Node.Create('empty'), Panel) == nil)
  )"));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaComponentTest, AnErrorInATableFunctionIsLoggedAndTheBindingStands) {
  ASSERT_TRUE(lua->DoString("broken = LuaComponent.Add(LuaComponent, target, Broken)"));
  EXPECT_TRUE(ErrorLogged("Main.lua:16: awake failed"));
  EXPECT_NE(Global(lua, "broken"), "nil");
  engine::Loop::Instance().RunFrames(1);
  // Awake raised its error before logging anything; Start, inherited from Panel, still runs on the
  // next frame.
  EXPECT_EQ(Log(), "panel1:Start");
}

TEST_F(LuaComponentTest, MisuseIsAScriptError) {
  EXPECT_FALSE(lua->DoString("LuaComponent.Add(Node, target, Panel)"));
  EXPECT_TRUE(ErrorLogged("LuaComponent.Add: Node is not a LuaComponent type"));
  EXPECT_FALSE(lua->DoString("LuaComponent.Add(LuaComponent, nil, Panel)"));
  EXPECT_TRUE(ErrorLogged("bad argument #2 (Node expected, got nil)"));
  // The target has no children, so GetChild gives nil and setting a field on it is the error.
  EXPECT_FALSE(lua->DoString("target:GetChild(0).name = 'x'"));
}

TEST_F(LuaComponentTest, CallLuaFunctionAndTheTableFieldFromScripts) {
  ASSERT_TRUE(lua->DoString(R"(
    local t = LuaComponent.Add(LuaComponent, target, Panel)
    local c = target:GetChild(0)  -- no children: nil
    assert(c == nil)
    Panel.Custom = function(self, component) self.custom = component.mTable == self end
  )"));
  auto* component = target->GetComponent<LuaComponent>();
  // Custom was added to the class after the instance was bound, and is found because the name is
  // looked up at the call. The call passes the table first and the component second.
  component->CallLuaFunction("Custom");
  component->CallLuaFunction("Missing");
  EXPECT_EQ(component->mTable.Get("custom").Truthy(), true);
  ASSERT_TRUE(lua->DoString("LuaComponent.Get(LuaComponent, target, Panel).name = 'renamed'"));
  // The script's change shows up here because mTable refers to the same table and is no copy.
  EXPECT_EQ(component->mTable.Get("name").String(), "renamed");
  EXPECT_FALSE(lua->DoString("target:GetChild(-1).mTable = 5"));
}

}  // namespace
}  // namespace sprout::testing
