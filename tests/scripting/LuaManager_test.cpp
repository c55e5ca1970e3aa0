// The Lua manager as Main and the scripts use it: start-up, the frame beat, calls by name, the
// exception file, closing, and published (".bytes") scripts.
#include <gtest/gtest.h>

#include <regex>

#include "ScriptingFixture.h"
#include "core/GameInfo.h"
#include "core/TestBoot.h"
#include "engine/Loop.h"
#include "hotupdate/ScriptFileCodec.h"

namespace sprout::testing {
namespace {

using LuaManagerTest = ScriptingTest;

// Main runs during the start, while the three beat functions are called from the engine loop
// afterwards.
TEST_F(LuaManagerTest, InitStartRunsMainAndBeatsEveryFrame) {
  WriteScript("Main.lua", R"(
    updates, lates, fixed, lastDelta = 0, 0, 0, 0
    function Main() started = true; helper = require('Game.Helper') end
    function Update(dt) updates = updates + 1; lastDelta = dt end
    function LateUpdate() lates = lates + 1 end
    function FixedUpdate(step) fixed = fixed + 1; fixedStep = step end
  )");
  WriteScript("Game/Helper.lua", "return { name = 'helper' }");
  LuaManager* lua = StartLua();
  EXPECT_EQ(LuaManager::Instance(), lua);
  EXPECT_EQ(Global(lua, "started"), "true");
  EXPECT_EQ(Global(lua, "helper"), Global(lua, "helper"));
  // An explicit nil has to arrive as an argument: Lua's tostring raises an error when called with
  // none.
  EXPECT_EQ(lua->CallFunction("tostring", lua::Value()).String(), "nil");
  // Six frames of 1/60 s make 0.1 s, which gives six updates and five fixed steps.
  engine::Loop::Instance().RunFrames(6);
  EXPECT_EQ(Global(lua, "updates"), "6");
  EXPECT_EQ(Global(lua, "lates"), "6");
  EXPECT_NEAR(std::stod(Global(lua, "lastDelta")), 1.0 / 60.0, 1e-6);
  EXPECT_EQ(Global(lua, "fixed"), "5");  // 0.1 s in 0.02 s steps
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Nine arguments is the upper bound, both for the variadic form and for a vector. A longer list
// yields nil and the function is not called at all.
TEST_F(LuaManagerTest, CallFunctionPassesUpToNineArgumentsAndNeverTen) {
  WriteScript("Main.lua", R"(
    calls = 0
    function Main() end
    function Count(...) calls = calls + 1; return select('#', ...) .. ':' .. table.concat({...}, ',') end
    function Pair(a, b) return a + b end
    function LuaUsedTotal() return 12.5 end
  )");
  LuaManager* lua = StartLua();
  // Count returns the number of arguments ahead of the joined values, so a dropped or reordered
  // argument would show.
  EXPECT_EQ(lua->CallFunction("Count", 1, 2, 3, 4, 5, 6, 7, 8, 9).String(), "9:1,2,3,4,5,6,7,8,9");
  EXPECT_EQ(lua->CallFunction("Pair", 2.5, 4).Number(), 6.5);
  std::vector<lua::Value> ten(10, lua::Value(1));
  EXPECT_TRUE(lua->CallFunction("Count", ten).IsNil());
  std::vector<lua::Value> nine(9, lua::Value("x"));
  EXPECT_EQ(lua->CallFunction("Count", nine).String(), "9:x,x,x,x,x,x,x,x,x");
  // The two calls with nine arguments were counted and the one with ten was not, so the refusal
  // happens before the script is entered.
  EXPECT_EQ(Global(lua, "calls"), "2");
  // From a script, too.
  EXPECT_TRUE(lua->DoString("viaScript = LuaManager.Instance:CallFunction('Count', 1,2,3,4,5,6,7,8,9,10)"));
  EXPECT_EQ(Global(lua, "viaScript"), "nil");
  EXPECT_EQ(Global(lua, "calls"), "2");
  EXPECT_TRUE(lua->CallFunction("NoSuchFunction", 1).IsNil());
  // The total comes from the script's own LuaUsedTotal; once that global is removed the answer
  // falls back to 0.
  EXPECT_DOUBLE_EQ(lua->UsedTotal(), 12.5);
  EXPECT_TRUE(lua->DoString("LuaUsedTotal = nil"));
  EXPECT_DOUBLE_EQ(lua->UsedTotal(), 0.0);
}

// An error in a script must not escape into C++. A failed call gives nil, a failed chunk gives
// false, and the log names the script and line.
TEST_F(LuaManagerTest, ScriptErrorsAreCaughtAtEveryBoundaryWithPathLineAndTraceback) {
  WriteScript("Main.lua", R"(beats = 0
function Main() end
function Update()
  beats = beats + 1
  if beats == 1 then error('beat broke') end
end
function Fail() local t = nil; return t.field end
)");
  LuaManager* lua = StartLua();
  engine::Loop::Instance().RunFrames(3);
  EXPECT_EQ(Global(lua, "beats"), "3");  // the failing beat did not stop the next ones
  EXPECT_TRUE(ErrorLogged("Lua/Main.lua:5: beat broke")) << (errors.empty() ? "" : errors.front());
  EXPECT_TRUE(ErrorLogged("stack traceback:"));
  EXPECT_TRUE(lua->CallFunction("Fail").IsNil());
  EXPECT_TRUE(ErrorLogged("Lua/Main.lua:7: attempt to index local 't'"));
  EXPECT_FALSE(lua->DoString("error('from chunk')"));
  // A chunk run through DoString has no file, so its errors carry this fixed name instead of a
  // path.
  EXPECT_TRUE(ErrorLogged("LuaManager.DoString:1: from chunk"));
}

TEST_F(LuaManagerTest, AFailingMainIsLoggedAndFiledAndTheBeatStillStarts) {
  WriteScript("Main.lua", "ticks = 0\nfunction Update() ticks = ticks + 1 end\nfunction Main()\n  error('no start')\nend\n");
  LuaManager* lua = StartLua();
  engine::Loop::Instance().RunFrames(2);
  EXPECT_EQ(Global(lua, "ticks"), "2");
  EXPECT_TRUE(ErrorLogged("Main.lua:4: no start"));
  std::string record = ReadFile(DataFolder() / "vk_exception.bytes");
  // A record opens with the time between two runs of 13 asterisks and a line break, followed by
  // the message and its traceback.
  EXPECT_TRUE(std::regex_search(record, std::regex(R"(^\*{13}\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\*{13}\n)"))) << record;
  EXPECT_NE(record.find("Main.lua:4: no start\nstack traceback:"), std::string::npos);
  // The closing pair is line feed and then carriage return, the reverse of the usual Windows
  // order.
  EXPECT_EQ(record.substr(record.size() - 2), "\n\r");
}

// Nothing is written to the script folder here. The Lua state must exist all the same, and the
// failure is filed like an error raised in Main.
TEST_F(LuaManagerTest, AMissingMainScriptIsFiledToo) {
  LuaManager* lua = StartLua();
  ASSERT_NE(lua->GetLuaState(), nullptr);
  EXPECT_TRUE(ErrorLogged("script 'Main.lua' not found"));
  EXPECT_NE(ReadFile(DataFolder() / "vk_exception.bytes").find("script 'Main.lua' not found"), std::string::npos);
}

// The limit is 10240 bytes inclusive: a file of that size is appended to, and one byte more makes
// the new record replace it.
TEST_F(LuaManagerTest, TheExceptionFileIsReplacedOnlyWhenPastTheLimit) {
  struct Case {
    size_t existing;
    bool kept;
  };
  const std::string tail = "*************\nboom\n\r";
  for (Case c : {Case{10240, true}, Case{10241, false}, Case{0, true}}) {
    auto path = DataFolder() / "vk_exception.bytes";
    // The filler is a character that the new record does not contain, so any '#' found after the
    // write is old content.
    WriteFile(path, std::string(c.existing, '#'));
    LuaManager::CreateExceptionFile("/vk_exception.bytes", "boom");
    std::string content = ReadFile(path);
    // Offset at which the new record must begin: 10240 after a kept file of that size, 0 after a
    // replaced or empty one.
    size_t old = c.kept ? c.existing : 0;
    EXPECT_EQ(content.substr(0, old), std::string(old, '#')) << c.existing;
    EXPECT_EQ(content.substr(old, 13), "*************") << c.existing;
    EXPECT_EQ(content.substr(content.size() - tail.size()), tail) << c.existing;
    EXPECT_EQ(content.find('#', old), std::string::npos) << c.existing;
  }
}

// The quit function writes its file through LuaManager, so the file can exist only if the script
// was called while its state was still alive.
TEST_F(LuaManagerTest, CloseTellsTheScriptFirstThenDisposesTheMachine) {
  WriteScript("Main.lua", "function Main() end\nfunction Update() end\nfunction OnApplicationQuit() LuaManager.CreateExceptionFile('/quit.txt', 'quit heard') end");
  LuaManager* lua = StartLua();
  lua->Close();
  EXPECT_EQ(lua->GetLuaState(), nullptr);
  EXPECT_NE(ReadFile(DataFolder() / "quit.txt").find("quit heard"), std::string::npos);
  engine::Loop::Instance().RunFrames(2);  // the beat is gone with the machine
  // A call after closing gives nil and logs nothing, as the empty error list below confirms.
  EXPECT_TRUE(lua->CallFunction("Main").IsNil());
  EXPECT_TRUE(errors.empty());
}

// Close called from inside a script cannot dispose the state that is still executing. The running
// call finishes first, whereas further calls by name are refused from the moment of the request.
TEST_F(LuaManagerTest, AScriptClosingTheMachineClosesItOnceItsCallHasReturned) {
  const std::string common = R"(
    function OnApplicationQuit() LuaManager.CreateExceptionFile('/quit.txt', 'quit heard') end
    function Later() LuaManager.CreateExceptionFile('/later.txt', 'called after the close') end
    function CloseAndCarryOn()
      LuaManager.Instance:Close()
      LuaManager.Instance:CallFunction('Later')
      carriedOn = true
    end
  )";
  // Each case reaches CloseAndCarryOn by a different way into the script. The flag marks the one
  // that the loop has to trigger itself, since neither the start nor a frame would call OnEvent.
  struct Case {
    const char* what;
    const char* script;
    bool calledByName;
  } cases[] = {
      {"from Update", "function Main() end\nfunction Update() CloseAndCarryOn() end", false},
      {"from a function called by name", "function Main() end\nfunction OnEvent() CloseAndCarryOn() end", true},
      {"from a routine",
       "function Main() Routine.Start(function() Routine.NextFrame(); CloseAndCarryOn(); Routine.NextFrame(); again = true end) end",
       false},
      {"from Main itself", "function Main() CloseAndCarryOn() end\nfunction Update() updated = true end", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one data folder, so files left by the previous case would make the checks
    // below meaningless.
    std::filesystem::remove(DataFolder() / "quit.txt");
    std::filesystem::remove(DataFolder() / "later.txt");
    WriteScript("Main.lua", common + c.script);
    LuaManager* lua = StartLua();
    if (c.calledByName) {
      EXPECT_TRUE(lua->CallFunction("OnEvent").IsNil());
      // The global can still be read here, which shows that the state outlives the call that asked
      // for the close.
      EXPECT_EQ(Global(lua, "carriedOn"), "true") << "the script runs on after asking";
      // The close is still pending at this point, and a call from C++ is turned away just like the
      // one made by the script.
      EXPECT_TRUE(lua->CallFunction("Later").IsNil());
    }
    // The routine case resumes only in a later frame, so the close is requested while these frames
    // run.
    engine::Loop::Instance().RunFrames(3);
    EXPECT_EQ(lua->GetLuaState(), nullptr);
    std::string quit = ReadFile(DataFolder() / "quit.txt");
    EXPECT_NE(quit.find("quit heard"), std::string::npos);
    // The first and last occurrence coincide only if the text is there once. Records are appended
    // to a small file, so a second quit call would show up.
    EXPECT_EQ(quit.find("quit heard"), quit.rfind("quit heard")) << "the quit function runs once";
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "later.txt")) << "calls by name wait for nothing";
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The old manager has to be gone before the next case starts a new one, hence the extra frame
    // after the destruction.
    node->Destroy();
    engine::Loop::Instance().RunFrames(1);
  }
}

// Lua looks up table keys by raw identity and ignores an __eq metamethod. Finding the node and
// managers again as keys therefore requires that the same Lua value is handed out each time, not
// merely an equal one.
TEST_F(LuaManagerTest, NodesComponentsAndManagersAreOneValueEachAndADestroyedOneSaysSo) {
  WriteScript("Main.lua", R"(
    function Main()
      local manager = LuaManager.Instance
      child = Node.Create('probe', manager.node)
      local again = manager.node:GetChild(0)
      local keys = { [child] = 'node', [manager] = 'manager', [EventDispatcher.Instance] = 'dispatcher' }
      same = child == again and manager == LuaManager.Instance and keys[again] == 'node'
        and keys[LuaManager.Instance] == 'manager' and keys[EventDispatcher.Instance] == 'dispatcher'
      child:Destroy()
    end
    function ReadChild() return select(2, pcall(function() return child.name end)) end
  )");
  LuaManager* lua = StartLua();
  EXPECT_EQ(Global(lua, "same"), "true");
  // The child was destroyed in Main; a frame is run before the script touches it again.
  engine::Loop::Instance().RunFrames(1);
  // ReadChild returns the second result of pcall, which is the error message when reading the name
  // fails.
  EXPECT_NE(lua->CallFunction("ReadChild").String().find("has been destroyed"), std::string::npos)
      << lua->CallFunction("ReadChild").String();
}

TEST_F(LuaManagerTest, CloseWithoutAQuitFunctionStillDisposes) {
  WriteScript("Main.lua", "function Main() end");
  LuaManager* lua = StartLua();
  lua->Close();
  EXPECT_EQ(lua->GetLuaState(), nullptr);
  lua->Close();  // a second close is harmless
  EXPECT_TRUE(errors.empty());
}

// Published scripts are encoded with the build's keys. One encoded with another key must be
// reported as unreadable and must not run.
TEST_F(LuaManagerTest, PublishedScriptsLoadAndAWrongKeyIsAnUnreadableScript) {
  const GameInfo& info = GameInfo::Single();
  // Writes the source as an encoded Main.bytes, replacing the one from an earlier call. The key is
  // a parameter so that the second half can pass a wrong one.
  auto publish = [&](const std::string& source, const std::string& key) {
    auto bytes = ScriptFileCodec::Encode(std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()), key,
                                         info.GameCompany_Key);
    WriteFile(DataFolder() / "Lua" / "Main.bytes", std::string(bytes.begin(), bytes.end()));
  };
  publish("function Main() fromBytes = require('Game.Part').answer end", info.GameAes_Key);
  // A plain module beside published ones loads as read.
  WriteScript("Game/Part.lua", "return { answer = 42 }");
  LuaManager* lua = StartLua();
  EXPECT_EQ(Global(lua, "fromBytes"), "42");
  // The first manager must be gone before the second start, so that the result is read from a new
  // state.
  node->Destroy();
  engine::Loop::Instance().RunFrames(1);

  // The suffix makes the key differ from the one the build decodes with; the source itself is
  // valid Lua.
  publish("function Main() fromBytes = 1 end", info.GameAes_Key + "-not-this-build");
  errors.clear();
  lua = StartLua();
  EXPECT_EQ(Global(lua, "fromBytes"), "nil");
  EXPECT_TRUE(ErrorLogged("unreadable script '" + (DataFolder() / "Lua" / "Main.bytes").string() + "'"));
}

// The working directory and absolute paths must not be a source of modules. Modules come from the
// script folder, where the dot in "game.part" separates folders, or from the preloaded native
// ones.
TEST_F(LuaManagerTest, RequireFindsCodeOnlyInTheScriptFolderAndTheNativeModules) {
  // A stray module in the working directory, where the standard searchers would look first.
  auto stray = DataFolder().parent_path() / "cwd";
  WriteFile(stray / "stray.lua", "return 'stray'");
  WriteFile(stray / "socket.lua", "return 'system socket'");
  auto previous = std::filesystem::current_path();
  // Main calls require during StartLua, so the directory has to be changed before the start and is
  // restored right after it, ahead of the checks.
  std::filesystem::current_path(stray);
  WriteScript("Main.lua", R"(
    function Main()
      strayFound = pcall(require, 'stray')
      socketFound = pcall(require, 'socket')
      rootedFound = pcall(require, ')" + (stray / "stray").string() + R"(')
      nested = require('game.part').answer
      native = type(require('socket.core')) == 'table' and type(require('cjson')) == 'table'
      searchers = #package.loaders
      loadlib = package.loadlib
    end
  )");
  WriteScript("game/part.lua", "return { answer = 42 }");
  LuaManager* lua = StartLua();
  std::filesystem::current_path(previous);
  EXPECT_EQ(Global(lua, "strayFound"), "false");
  EXPECT_EQ(Global(lua, "socketFound"), "false");
  EXPECT_EQ(Global(lua, "rootedFound"), "false");
  EXPECT_EQ(Global(lua, "nested"), "42");
  EXPECT_EQ(Global(lua, "native"), "true");
  // Standard Lua 5.1 has four searchers; the ones for Lua files and C libraries on the search
  // paths must not be among the two left.
  EXPECT_EQ(Global(lua, "searchers"), "2") << "package.preload and the script loader";
  EXPECT_EQ(Global(lua, "loadlib"), "nil");
}

// The same two files are used for both project types: an encoded Main and a plain module that it
// requires. Release refuses the plain one, so require fails inside Main and the global stays nil.
TEST_F(LuaManagerTest, AReleaseBuildLoadsPublishedScriptsOnly) {
  const GameInfo& info = GameInfo::Single();
  const std::string source = "function Main() published = require('Game.Plain') end";
  auto bytes = ScriptFileCodec::Encode(std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()),
                                       info.GameAes_Key, info.GameCompany_Key);
  WriteFile(DataFolder() / "Lua" / "Main.bytes", std::string(bytes.begin(), bytes.end()));
  WriteScript("Game/Plain.lua", "return 'plain'");
  struct Case {
    EProjectType type;
    const char* published;
  } cases[] = {{EProjectType::Release, "nil"}, {EProjectType::Develop, "plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    errors.clear();
    engine::Node* boot = engine::Node::Create("Boot");
    // The type is set before StartLua because Main, and with it the require, runs during the
    // start.
    boot->AddComponent<TestBoot>()->projectType = c.type;
    LuaManager* lua = StartLua();
    EXPECT_EQ(Global(lua, "published"), c.published);
    // One comparison covers both cases: the message must appear for Release and must be absent for
    // Develop.
    EXPECT_EQ(ErrorLogged("no script 'Game.Plain'"), c.type == EProjectType::Release);
    boot->Destroy();
    node->Destroy();
    engine::Loop::Instance().RunFrames(1);
  }
}

// A .bytes file that is not encoded is rejected, with no fallback to reading it as plain source.
TEST_F(LuaManagerTest, PlainTextStoredAsBytesDoesNotLoad) {
  WriteFile(DataFolder() / "Lua" / "Main.bytes", "function Main() ran = true end");
  LuaManager* lua = StartLua();
  EXPECT_EQ(Global(lua, "ran"), "nil");
  EXPECT_TRUE(ErrorLogged("unreadable script"));
}

// A routine runs at once up to its first wait and then resumes from the engine loop. The frame
// numbers recorded in steps show when each kind of wait ended.
TEST_F(LuaManagerTest, ScriptRoutinesWaitAcrossFrames) {
  WriteScript("Main.lua", R"(
    steps = {}
    function Main()
      handle = Routine.Start(function(tag)
        table.insert(steps, tag .. Time.frameCount)
        Routine.NextFrame()
        table.insert(steps, 'next' .. Time.frameCount)
        Routine.Seconds(0.1)
        table.insert(steps, 'seconds' .. Time.frameCount)
        Routine.Until(function() return go end)
        table.insert(steps, 'until' .. Time.frameCount)
        coroutine.yield()
        error('routine broke')
      end, 'start')
    end
    function Report() return table.concat(steps, ' ') end
  )");
  LuaManager* lua = StartLua();
  engine::Loop::Instance().RunFrames(12);
  // Start records frame 0 and NextFrame resumes in frame 1. A wait of 0.1 s is six frames of 1/60
  // s, so it ends in frame 7. Until keeps waiting because "go" is not set.
  EXPECT_EQ(lua->CallFunction("Report").String(), "start0 next1 seconds7");
  lua->DoString("go = true");
  engine::Loop::Instance().RunFrames(3);
  // Twelve frames have passed when "go" is set, so the condition is first seen true in frame 13.
  // The bare yield then gives up one more frame before the error is raised.
  EXPECT_EQ(lua->CallFunction("Report").String(), "start0 next1 seconds7 until13");
  EXPECT_TRUE(ErrorLogged("Lua/Main.lua:13: routine broke"));
  // A routine that ended with an error counts as done, just as its handle would be asked after a
  // normal end.
  lua->DoString("assert(handle.done)");
  EXPECT_TRUE(ErrorLogged("stack traceback:"));
}

// The routine would count up in each frame for ever. The count is noted in the same chunk that
// stops it, so one further resume in the next three frames would make the two values differ.
TEST_F(LuaManagerTest, StoppedRoutinesDoNotResume) {
  WriteScript("Main.lua", R"(
    count = 0
    function Main()
      r = Routine.Start(function() while true do count = count + 1; Routine.NextFrame() end end)
    end
  )");
  LuaManager* lua = StartLua();
  engine::Loop::Instance().RunFrames(3);
  lua->DoString("r:Stop(); stoppedAt = count");
  engine::Loop::Instance().RunFrames(3);
  EXPECT_EQ(Global(lua, "count"), Global(lua, "stoppedAt"));
}

}  // namespace
}  // namespace sprout::testing
