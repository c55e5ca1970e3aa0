// Reloading a running game's scripts from a watched folder: what a module becomes, what its holders
// and bound components see, what a failure keeps, and when the game hears of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "ScriptingFixture.h"
#include "engine/Loop.h"
#include "engine/RunFramesUntil.h"
#include "scripting/ScriptReloader.h"

namespace sprout::testing {
namespace {

namespace fs = std::filesystem;

// A started Lua manager whose scripts come from a watched folder (<root>/src), plus direct reloads
// of named files there so most cases need no waiting on the watcher.
class ScriptReloaderTest : public ScriptingTest {
 protected:
  // The watch folder is set before a test starts its manager. It sits beside the data folder, so a
  // script found there can't be mistaken for one that WriteScript put in the usual place.
  void SetUp() override {
    ScriptingTest::SetUp();
    src = DataFolder().parent_path() / "src";
    fs::create_directories(src);
    ScriptReloader::SetWatchFolder(src.string());
  }
  // SetWatchFolder is static, so the folder would stay set for the next test in this binary unless
  // it is reset here.
  void TearDown() override {
    ScriptReloader::SetWatchFolder("");
    ScriptingTest::TearDown();
  }

  // Saves the file first and then resolves its path, so links in the scratch folder's path are
  // followed. The failure tests compare this text with the start of the reported error, which only
  // matches when both use the same resolved form.
  std::string Source(const std::string& relative, const std::string& text) {
    WriteFile(src / relative, text);
    return fs::weakly_canonical(src / relative).string();
  }
  // Main.lua goes into the watched folder before the manager starts. Modules that it requires at
  // its top level must already have been saved with Source.
  LuaManager* Start(const std::string& mainLua) {
    Source("Main.lua", mainLua);
    return StartLua();
  }
  // Reloads at once, without the watcher and without running a frame, and returns the names of the
  // modules that took their new code.
  std::vector<std::string> Reload(LuaManager* manager, const std::vector<std::string>& files) {
    ScriptReloader reloader(*manager->GetLuaState(), src.string());
    return reloader.Reload(files);
  }
  // Passes the value out through the global 'evaluated'. Because of tostring, callers compare with
  // text: nil comes back as "nil" and a true comparison as "true". The check is an EXPECT since
  // gtest's ASSERT macros can't be used in a function that returns a value.
  std::string Eval(LuaManager* manager, const std::string& expression) {
    EXPECT_TRUE(manager->DoString("evaluated = tostring(" + expression + ")"));
    return Global(manager, "evaluated");
  }

  fs::path src;
};

// The one case that goes through the watcher. OnReload notes frame + 1 because the reload comes
// before that frame's Update. If five updates have run, reloadedAt is 6, seen[5] must be 1 from
// the old code and seen[6] must be 2 from the new.
TEST_F(ScriptReloaderTest, ASavedModuleRunsItsNewBodyFromTheFrameItIsSeen) {
  Source("game/probe.lua", "return { Value = function() return 1 end }");
  LuaManager* lua = Start(R"(
    local probe = require('game.probe')
    frame, seen = 0, {}
    function Main() end
    function Update() frame = frame + 1; seen[frame] = probe.Value() end
    function OnReload(names) reloadedAt = frame + 1; heard = table.concat(names, ',') end
  )");
  // The old code has to record some frames first, or there would be no seen[at - 1] to compare
  // with.
  engine::Loop::Instance().RunFrames(3);
  Source("game/probe.lua", "return { Value = function() return 2 end }");
  // When the watcher notices the save is not fixed, so frames run until OnReload has set the
  // global.
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] { return Global(lua, "heard") != "nil"; }));
  EXPECT_EQ(Global(lua, "heard"), "game.probe");
  int at = std::stoi(Global(lua, "reloadedAt"));
  EXPECT_EQ(Eval(lua, "seen[" + std::to_string(at - 1) + "]"), "1");
  EXPECT_EQ(Eval(lua, "seen[" + std::to_string(at) + "]"), "2") << "the frame that reloads runs the new code";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ScriptReloaderTest, ATableModuleKeepsItsIdentitySoHoldersAndInstancesSeeTheNewFunctions) {
  const std::string file = Source("game/hero.lua", R"(
    local Hero = { kind = 'v1', dropped = true }
    Hero.__index = Hero
    function Hero:New() return setmetatable({ hp = 10 }, self) end
    function Hero.Make() return setmetatable({ hp = 1 }, Hero) end
    function Hero:Describe() return 'v1 hp ' .. self.hp end
    return Hero
  )");
  LuaManager* lua = Start(R"(
    Hero = require('game.hero')
    function Main() old = Hero:New(); old.hp = 7 end
  )");
  // This body builds a table of its own, and Make captures it as a local. Both that captured local
  // and __index have to end up naming the old table, or new instances would belong to a class that
  // nobody else holds.
  Source("game/hero.lua", R"(
    local Hero = { kind = 'v2' }
    Hero.__index = Hero
    function Hero:New() return setmetatable({ hp = 20 }, self) end
    function Hero.Make() return setmetatable({ hp = 2 }, Hero) end
    function Hero:Describe() return 'v2 hp ' .. self.hp end
    return setmetatable(Hero, { __tostring = function() return 'Hero class' end })
  )");
  EXPECT_EQ(Reload(lua, {file}), std::vector<std::string>{"game.hero"});
  EXPECT_EQ(Eval(lua, "require('game.hero') == Hero"), "true");
  // hp is read from the instance, which still holds 7, while Describe is found through its
  // metatable. A rebuilt instance would say 20.
  EXPECT_EQ(Eval(lua, "old:Describe()"), "v2 hp 7") << "the instance keeps its state and gets the new method";
  EXPECT_EQ(Eval(lua, "Hero.kind"), "v2");
  EXPECT_EQ(Eval(lua, "Hero.dropped"), "nil") << "a field the new version lacks is gone";
  EXPECT_EQ(Eval(lua, "rawget(Hero, '__index') == Hero"), "true");
  EXPECT_EQ(Eval(lua, "getmetatable(Hero.Make()) == Hero"), "true") << "the new code names the table that stays";
  EXPECT_EQ(Eval(lua, "Hero"), "Hero class") << "the new metatable comes along";
}

// The click count shows whether the object survived. One click under the old code and one under
// the new give "v2 2", where a newly made object would answer "v2 1".
TEST_F(ScriptReloaderTest, AComponentBoundToAModuleClassKeepsItsObjectAndRunsTheNewCode) {
  const std::string file = Source("ui/panel.lua", R"(
    local Panel = {}
    Panel.__index = Panel
    function Panel:New() return setmetatable({ clicks = 0 }, self) end
    function Panel:Click() self.clicks = self.clicks + 1; return 'v1 ' .. self.clicks end
    return Panel
  )");
  LuaManager* lua = Start("function Main() end");
  engine::Node* target = engine::Node::Create("Target");
  lua::Push(lua->GetLuaState()->L(), target);
  lua_setglobal(lua->GetLuaState()->L(), "target");
  ASSERT_TRUE(lua->DoString(R"(
    bound = LuaComponent.Add(LuaComponent, target, require('ui.panel'))
    bound:Click()
  )"));
  Source("ui/panel.lua", R"(
    local Panel = {}
    Panel.__index = Panel
    function Panel:New() return setmetatable({ clicks = 0 }, self) end
    function Panel:Click() self.clicks = self.clicks + 1; return 'v2 ' .. self.clicks end
    return Panel
  )");
  ASSERT_EQ(Reload(lua, {file}).size(), 1u);
  // The lookup uses the table that require returns after the reload, so it finds the component
  // only if that is still the class it was bound with.
  EXPECT_EQ(Eval(lua, "LuaComponent.Get(LuaComponent, target, require('ui.panel')) == bound"), "true");
  EXPECT_EQ(Eval(lua, "bound:Click()"), "v2 2");
}

// A string can't be updated in place, so its package.loaded entry gets the new value. For a module
// that returns nothing, Lua's require stores true, and that entry must still be true after the
// reload. The names come back sorted, not in the order the files were passed.
TEST_F(ScriptReloaderTest, AModuleThatIsNoTableIsReplacedAndOneThatReturnsNothingRedefinesItsGlobals) {
  const std::string version = Source("version.lua", "return 'one'");
  const std::string helpers = Source("helpers.lua", "function Helper() return 'one' end");
  LuaManager* lua = Start("require('version'); require('helpers'); function Main() end");
  Source("version.lua", "return 'two'");
  Source("helpers.lua", "function Helper() return 'two' end");
  EXPECT_EQ(Reload(lua, {version, helpers}), (std::vector<std::string>{"helpers", "version"}));
  EXPECT_EQ(Eval(lua, "package.loaded.version"), "two");
  EXPECT_EQ(Eval(lua, "Helper()"), "two");
  EXPECT_EQ(Eval(lua, "package.loaded.helpers"), "true");
}

TEST_F(ScriptReloaderTest, AFileThatFailsKeepsTheOldModuleAndIsReportedByFileAndLine) {
  struct Case {
    const char* name;
    const char* source;
    const char* error;  // what follows "<file>:"
  };
  const Case cases[] = {
      {"syntax", "return { Value = function() return 2 end\n", "2: '}' expected"},
      {"runtime", "local x = 1\nerror('broken at load')\nreturn { Value = function() return 2 end }", "2: broken at load"},
      {"not a module", "return { Value = 2 + nil }", "1: attempt to perform arithmetic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Source("game/probe.lua", "return { Value = function() return 1 end }");
    LuaManager* lua = Start("probe = require('game.probe'); function Main() end");
    ASSERT_TRUE(lua->DoString("function OnReload() heard = true end"));
    Source("game/probe.lua", c.source);
    // The list gathers errors over the whole loop, so it is emptied to let the count of one below
    // stand for this case's reload.
    errors.clear();
    EXPECT_TRUE(Reload(lua, {file}).empty());
    EXPECT_EQ(Eval(lua, "probe.Value()"), "1");
    EXPECT_EQ(Eval(lua, "require('game.probe') == probe"), "true");
    EXPECT_EQ(Global(lua, "heard"), "nil") << "nothing was reloaded, so the game hears nothing";
    EXPECT_TRUE(ScriptReloader::LastError().starts_with(file + ":" + c.error)) << ScriptReloader::LastError();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(file + ":" + c.error), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("game.probe keeps its old code"), std::string::npos) << errors[0];
    // The next case calls Start again, so this case's node is destroyed and a frame is run before
    // that.
    node->Destroy();
    engine::Loop::Instance().RunFrames(1);
  }
}

// The second reload mixes a success with a failure: only 'good' is returned, yet the error stays.
// bad.lua is unchanged between the two attempts, so the error text can be compared exactly.
TEST_F(ScriptReloaderTest, TheLastErrorStaysUntilAReloadGoesThroughWithoutOne) {
  const std::string good = Source("good.lua", "return { v = 1 }");
  const std::string bad = Source("bad.lua", "return { v = 1 }");
  LuaManager* lua = Start("require('good'); require('bad'); function Main() end");
  ScriptReloader reloader(*lua->GetLuaState(), src.string());
  Source("bad.lua", "return {");
  reloader.Reload({bad});
  const std::string error = ScriptReloader::LastError();
  ASSERT_FALSE(error.empty());
  Source("good.lua", "return { v = 2 }");
  EXPECT_EQ(reloader.Reload({good, bad}), std::vector<std::string>{"good"});
  EXPECT_EQ(ScriptReloader::LastError(), error) << "bad.lua still fails";
  Source("bad.lua", "return { v = 2 }");
  EXPECT_EQ(reloader.Reload({bad}), std::vector<std::string>{"bad"});
  EXPECT_EQ(ScriptReloader::LastError(), "");
}

// Neither reload here changes a module, so OnReload must not be called and 'calls' stays nil. A
// deleted file is no error either, as the log must stay empty.
TEST_F(ScriptReloaderTest, OnlyRequiredModulesReloadAndADeletedFileKeepsItsModule) {
  const std::string kept = Source("game/kept.lua", "return { v = 'loaded' }");
  LuaManager* lua = Start("kept = require('game.kept'); function Main() end");
  ASSERT_TRUE(lua->DoString("function OnReload(names) calls = (calls or 0) + 1 end"));
  const std::string fresh = Source("game/fresh.lua", "ranEarly = true; return { v = 'fresh' }");
  const std::string other = Source("notes.txt", "not a script");
  EXPECT_TRUE(Reload(lua, {fresh, other}).empty());
  EXPECT_EQ(Global(lua, "ranEarly"), "nil") << "a module nobody required waits for its first require";
  EXPECT_EQ(Eval(lua, "require('game.fresh').v"), "fresh");
  fs::remove(kept);
  EXPECT_TRUE(Reload(lua, {kept}).empty());
  // Gives "loaded" only when require still returns the very same table; otherwise the expression
  // would be "false".
  EXPECT_EQ(Eval(lua, "require('game.kept') == kept and kept.v"), "loaded");
  EXPECT_EQ(Global(lua, "calls"), "nil");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The files are passed as b, a, c and reported as a, b, c. OnReload overwrites 'heard' on each
// call, so finding all three names there means they came in one call. It sets the global before it
// raises its error, so the value survives the failure.
TEST_F(ScriptReloaderTest, OnReloadHearsEveryNameOfOneBurstAndItsErrorIsOnlyLogged) {
  std::vector<std::string> files;
  std::string requireAll;
  for (const char* name : {"b", "a", "c"}) {
    files.push_back(Source(std::string("m/") + name + ".lua", "return {}"));
    requireAll += std::string("require('m.") + name + "'); ";
  }
  LuaManager* lua = Start(requireAll + R"(
    function Main() end
    function OnReload(names) heard = table.concat(names, ' '); error('listener failed') end
  )");
  EXPECT_EQ(Reload(lua, files), (std::vector<std::string>{"m.a", "m.b", "m.c"}));
  EXPECT_EQ(Global(lua, "heard"), "m.a m.b m.c");
  EXPECT_TRUE(ErrorLogged("listener failed"));
  EXPECT_EQ(ScriptReloader::LastError(), "") << "the modules did reload";
}

// Replaces the folder from SetUp with one that was never created. Main.lua is therefore written
// with WriteScript, and the game must start from it although reloading is off.
TEST_F(ScriptReloaderTest, AWatchFolderThatCannotBeWatchedLeavesTheGameRunning) {
  WriteScript("Main.lua", "function Main() started = true end");
  ScriptReloader::SetWatchFolder((src / "missing").string());
  LuaManager* lua = StartLua();
  EXPECT_EQ(Global(lua, "started"), "true");
  EXPECT_TRUE(ErrorLogged("script reload is off: no folder at ")) << (errors.empty() ? "" : errors.front());
}

}  // namespace
}  // namespace sprout::testing
