// Messages from the native SDK on arbitrary bytes: each reaches the script's SDKReceiveListener
// byte for byte (the script reads it with cjson.safe, as a game does), and the same bytes as the
// SDK's value table are loaded or refused, never half-taken.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "boot/ClientWiring.h"
#include "core/ResourcesUtil.h"
#include "engine/AppPaths.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "scripting/LuaManager.h"
#include "sdk/DesktopSdk.h"
#include "sdk/SDKListener.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScript = R"(
local json = require "cjson.safe"
local last, decoded
function Main() end
function SDKReceiveListener(message)
  last = message
  decoded = json.decode(message)
  if type(decoded) == "table" then json.encode(decoded) end
end
function Last() local m = last; last = nil; return m end
)";

const fs::path& Folder() {
  static const fs::path folder = fs::temp_directory_path() / ("sprout-sdk-fuzz-" + std::to_string(::getpid()));
  return folder;
}

sprout::LuaManager* Game() {
  using namespace sprout;
  static LuaManager* lua = [] {
    engine::Log::Instance().SetStderr(false);
    WireClient();
    const fs::path& folder = Folder();
    fs::create_directories(folder / "data/Lua");
    std::ofstream(folder / "data/Lua/Main.lua") << kScript;
    engine::AppPaths::Set((folder / "app").string(), (folder / "data").string(), (folder / "settings.json").string());
    ResourcesUtil::LOCAL_RES_PATH = (folder / "data").string() + "/";
    engine::Node* root = engine::Node::Create("GameRoot");
    root->AddComponent<SDKListener>();
    LuaManager* manager = root->AddComponent<LuaManager>();
    manager->InitStart();
    if (!manager->GetLuaState()) std::abort();
    // Gone before the engine's own statics, so the machine is closed and nothing counts as leaked.
    std::atexit([] { engine::Loop::Instance().Reset(); });
    return manager;
  }();
  return lua;
}

}  // namespace

// LuaJIT keeps its objects in memory it maps itself, which the leak checker does not scan, so
// what only a Lua object points to (the JSON module's buffers, the pb module's pool) looks lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:strbuf_init\nleak:DescriptorPool\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Game();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sprout;
  const std::string message(reinterpret_cast<const char*>(data), size);
  LuaManager* lua = Game();
  if (!DesktopSdk::DeliverToGame("GameRoot", message)) std::abort();
  const auto heard = lua->CallFunction("Last");
  if (message.empty() ? !heard.IsNil() : !heard.IsString() || heard.String() != message) std::abort();

  const fs::path values = Folder() / "sdk_values.json";
  std::ofstream(values, std::ios::binary | std::ios::trunc).write(message.data(), std::streamsize(message.size()));
  DesktopSdk::Instance().SetValue("marker", "kept");
  if (!DesktopSdk::Instance().LoadValues(values.string()) && DesktopSdk::Instance().GetJson("marker") != "kept")
    std::abort();
  return 0;
}
