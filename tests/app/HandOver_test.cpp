// The hand-over to a real Lua manager running a real main script, and what the script hears after
// (life events, and a message from the native SDK replayed from an input file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/FirstScene.h"
#include "app/input/EventKinds.h"
#include "app/input/InputReplay.h"
#include "boot/Main.h"
#include "core/GameInfo.h"
#include "engine/AppPaths.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/Settings.h"
#include "hotupdate/ScriptFileCodec.h"
#include "scripting/LuaManager.h"

namespace sprout::app {
namespace {

namespace fs = std::filesystem;

// The script gathers what it hears in a table and writes it out in OnApplicationQuit, so the
// outcome can be read only after the loop has shut down.
TEST(HandOverTest, ScriptsHearTheBackKeyPauseAndQuitOnlyAfterTheHandOver) {
  // The process id keeps runs going on at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("sprout-handover-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "app/StreamingAssets");
  fs::create_directories(root / "data/Lua");
  const fs::path heard = root / "data/heard.txt";
  std::ostringstream source;
  source << "local heard = {}\n"
         "function Main() heard[#heard + 1] = 'main' end\n"
         "function OnKeyCodeBack() heard[#heard + 1] = 'back' end\n"
         "function OnApplicationPause(p) heard[#heard + 1] = 'pause:' .. tostring(p) end\n"
         "function OnApplicationFocus(f) heard[#heard + 1] = 'focus:' .. tostring(f) end\n"
         "function SDKReceiveListener(j) heard[#heard + 1] = 'sdk:' .. j end\n"
         "function OnApplicationQuit()\n"
         "  local f = assert(io.open('"
         << heard.string()
         << "', 'w'))\n"
         "  f:write(table.concat(heard, ','))\n"
         "  f:close()\n"
         "end\n";
  // A release build runs published scripts only.
  const std::string script = source.str();
  const GameInfo& info = GameInfo::Single();
  auto bytes = ScriptFileCodec::Encode(std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()),
                                       info.GameAes_Key, info.GameCompany_Key);
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before the scene is built.
  std::ofstream(root / "data/Lua/Main.bytes", std::ios::binary) << std::string(bytes.begin(), bytes.end());
  engine::AppPaths::Set((root / "app").string(), (root / "data").string(), (root / "settings.json").string());
  engine::Log::Instance().SetStderr(false);
  engine::Settings::Instance().Load((root / "settings.json").string());
  engine::MainThreadQueue::Instance().BindToCurrentThread();
  GameInfo::Single().mReportState = 0;
  auto& loop = engine::Loop::Instance();
  loop.Reset();
  loop.SetUncapped(true);
  LuaManager::InstallAsLuaHost();

  BuildFirstScene();
  loop.RunFrame();
  loop.SendPause(true);  // during the loading screen: nobody to tell
  engine::Input::SetKey(engine::KeyCode::Escape, true);
  loop.RunFrame();
  // Let go before the hand-over, so that a later 'back' can come only from the second press.
  engine::Input::SetKey(engine::KeyCode::Escape, false);

  // This call makes the hand-over: LuaManager has an instance after it, and 'main' comes first in
  // the expected text.
  Main::Instance()->OnLoginLoaded(nullptr);
  ASSERT_NE(LuaManager::Instance(), nullptr);
  engine::Input::SetKey(engine::KeyCode::Escape, true);
  // The script hears the key once for each frame it is held, not once per press: three frames give
  // three 'back' entries, and the frame after the release adds none.
  loop.RunFrames(3);
  engine::Input::SetKey(engine::KeyCode::Escape, false);
  loop.RunFrame();
  loop.SendPause(true);
  loop.SendFocus(false);
  // A message from the native SDK, replayed from an input file.
  RegisterAllEventKinds();
  InputReplay replay;
  std::string error;
  ASSERT_TRUE(replay.Load(R"({"frame": 1, "kind": "sdk", "json": {"Name": "OnLogin"}})", error)) << error;
  // The replay is not attached to the loop, so its frame 1 is played by hand, whatever frame the
  // loop has reached.
  replay.RunFrame(1);
  loop.Shutdown();

  std::ifstream in(heard);
  std::stringstream text;
  text << in.rdbuf();
  // One pause:true for two SendPause calls shows that the one sent during loading was dropped, not
  // kept for later. The JSON reaches the script written out anew, without the space after the
  // colon.
  EXPECT_EQ(text.str(), R"(main,back,back,back,pause:true,focus:false,sdk:{"Name":"OnLogin"})");
  loop.Reset();
  engine::Log::Instance().SetStderr(true);
  fs::remove_all(root);
}

}  // namespace
}  // namespace sprout::app
