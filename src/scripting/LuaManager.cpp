#include "scripting/LuaManager.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "core/Boot.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/AppPaths.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "lua/LuaLog.h"
#include "lua/NativeModules.h"
#include "lua/ScriptFaces.h"
#include "lua/ScriptRoutines.h"
#include "scripting/ScriptDecoding.h"

namespace sprout {

// Each new manager overwrites this, so the latest one created is the one Instance returns.
static engine::Ref<LuaManager> liveManager;

LuaManager* LuaManager::Instance() { return liveManager.Get(); }

LuaManager::LuaManager() : lua(std::make_unique<lua::State>()) {
  lua::Log(engine::LogLevel::Info, "LuaManager Awake");
  liveManager = this;
  lua->OpenStandardLibraries();
  OpenLibs();
  lua_settop(lua->L(), 0);
  lua::RegisterScriptFaces(lua->L());
  lua::ScriptRoutines::Install(lua->L(), this);
  lua->Loader().SetBytesDecoder(DecodeScriptFile);
}

LuaManager::~LuaManager() = default;

void LuaManager::OpenLibs() {
  Logger::Log(std::string("OpenLibs"));
  lua::OpenNativeModules(lua->L());
}

// Plain ".lua" scripts are for development; without a boot component (tools, tests) there is no
// release to protect.
static bool IsDevelopBuild() {
  Boot* main = Boot::Instance();
  return !main || main->projectType == EProjectType::Develop;
}

void LuaManager::InitStart() {
  if (!lua) return;
  lua::Log(engine::LogLevel::Info, "启动LUAVM");
  const std::string& watched = ScriptReloader::WatchFolder();
  // The sources being edited come before the published scripts they stand for.
  if (!watched.empty()) lua->Loader().AddSearchPath(watched);
  lua->Loader().AddSearchPath(ResourcesUtil::LOCAL_RES_PATH + "Lua");
  lua->Loader().SetPlainSourcesAllowed(!watched.empty() || IsDevelopBuild());
  if (!watched.empty() && !reloader_) WatchScripts(watched);
  StartMain();
  if (!loop && !closing_) {
    auto* beat = node().AddComponent<lua::LuaLoop>();
    beat->SetState(lua.get());
    loop = beat;
  }
}

void LuaManager::WatchScripts(const std::string& folder) {
  reloader_ = std::make_unique<ScriptReloader>(*lua, folder);
  if (!reloader_->Error().empty()) {
    Logger::LogError("script reload is off: " + reloader_->Error());
    reloader_.reset();
    return;
  }
  lua::Log(engine::LogLevel::Info, "script reload: watching " + folder);
}

void LuaManager::StartMain() {
  lua_State* L = lua->L();
  std::string error;
  bool ok = lua->Loader().Load(L, "Main.lua", &error) && lua::ProtectedCall(L, 0, 0, &error);
  if (ok) {
    // Running the file is only the first half: it must leave a global function Main, which is the
    // real entry point. A failure at any stage ends in the log and the exception file.
    lua_getfield(L, LUA_GLOBALSINDEX, "Main");
    if (lua_isfunction(L, -1)) {
      ok = lua::ProtectedCall(L, 0, 0, &error);
    } else {
      lua_pop(L, 1);
      error = "Main.lua defines no global function Main";
      ok = false;
    }
  }
  if (ok) return;
  Logger::LogError(error);
  CreateExceptionFile("/vk_exception.bytes", error);
}

bool LuaManager::DoFile(const std::string& filename) { return lua && lua->DoFile(filename); }

bool LuaManager::DoString(const std::string& chunk) { return lua && lua->DoString(chunk, "LuaManager.DoString"); }

// BeginCall comes here for three causes. Without a machine or with a close waiting it stays
// silent, so the message is left for a call from the wrong thread.
bool LuaManager::Refuse(const char* name) const {
  if (lua && !closing_) lua::Log(engine::LogLevel::Error, std::string("CallFunction(") + name + ") off the main thread was refused");
  return false;
}

lua::Value LuaManager::Failed(const char* name, int base) {
  lua_State* L = lua->L();
  // Calling a global that is not there fails like any call; that case is only a warning.
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  bool missing = lua_isnil(L, -1);
  lua_pop(L, 1);
  if (missing) {
    lua_settop(L, base);
    lua::Log(engine::LogLevel::Warning, std::string("Lua function ") + name + " does not exist");
    return {};
  }
  // With the probe popped, the error value from the failed call is on top again. lua_tolstring
  // gives null when that value is neither a string nor a number.
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  std::string error = text ? std::string(text, length) : "(error without message)";
  lua_settop(L, base);
  lua::ReportScriptError(name, error);
  return {};
}

lua::Value LuaManager::CallFunction(const char* funcName, const std::vector<lua::Value>& args) {
  if (args.size() > kMaxArguments) return {};
  int base = 0;
  if (!BeginCall(funcName, base)) return {};
  for (const auto& arg : args) arg.Push(lua->L());
  return FinishCall(funcName, base, int(args.size()));
}

void LuaManager::CallFunction(const std::string& name, const std::vector<LuaHost::Argument>& args) {
  std::vector<lua::Value> values;
  values.reserve(args.size());
  for (const auto& arg : args) std::visit([&](const auto& v) { values.emplace_back(v); }, arg);
  CallFunction(name.c_str(), values);
}

void LuaManager::InstallAsLuaHost() {
  LuaHost::SetFactory([](engine::Node& node) -> LuaHost* { return node.AddComponent<LuaManager>(); });
}

// The figure comes from a script global; a missing function, a failed call or a result that is not
// a number gives 0.
double LuaManager::UsedTotal() {
  lua::Value used = CallFunction("LuaUsedTotal");
  return used.IsNumber() ? used.Number() : 0.0;
}

void LuaManager::LuaGC() {
  if (lua) lua->CollectGarbage();
}

void LuaManager::Close() {
  if (lua && lua->InCall()) {
    // A repeated request is dropped here, so only one chain of queued retries runs.
    if (closing_) return;
    closing_ = true;
    // The beat loses the machine at once and not only when the delayed close happens.
    if (auto* beat = loop.Get()) beat->SetState(nullptr);
    CloseWhenReturned(this);
    return;
  }
  CloseNow();
}

// Posts a check that posts itself again while a call is still under way. It holds a Ref because
// the manager may be destroyed before the queue reaches it.
void LuaManager::CloseWhenReturned(engine::Ref<LuaManager> self) {
  engine::MainThreadQueue::Instance().Post([self] {
    LuaManager* manager = self.Get();
    if (!manager || !manager->lua) return;
    if (manager->lua->InCall()) CloseWhenReturned(self);
    else manager->CloseNow();
  });
}

void LuaManager::CloseNow() {
  // Cleared first because BeginCall refuses calls by name while it is set, and OnApplicationQuit
  // may lead to such calls.
  closing_ = false;
  if (lua) {
    lua_State* L = lua->L();
    lua_getfield(L, LUA_GLOBALSINDEX, "OnApplicationQuit");
    if (lua_isfunction(L, -1)) lua::ProtectedCall(L, 0, 0, "OnApplicationQuit");
    else lua_pop(L, 1);
  }
  Dispose();
}

void LuaManager::Dispose() {
  if (auto* beat = loop.Get()) {
    beat->SetState(nullptr);
    beat->Destroy();
    loop = {};
  }
  // Script routines hold the machine's threads; they end before it goes.
  StopAllRoutines();
  reloader_.reset();
  lua.reset();
}

// Destroyed without Close (a scene torn down in a test, say): the machine goes, the script is
// not told.
void LuaManager::OnDestroy() { Dispose(); }

void LuaManager::CreateExceptionFile(const std::string& fileName, const std::string& errorStr) {
  namespace fs = std::filesystem;
  // Trailing slashes are cut because fileName brings its own: "/data/" and "/vk_exception.bytes"
  // give "/data/vk_exception.bytes".
  std::string folder = engine::AppPaths::dataFolder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  fs::path path = folder + fileName;
  std::error_code ec;
  // A file of exactly 10240 bytes is still appended to, while one of 10241 is deleted first. The
  // error_code overloads keep a file system error from throwing here.
  if (fs::exists(path, ec) && fs::file_size(path, ec) > 10240) fs::remove(path, ec);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::ostringstream record;
  record << "*************" << std::put_time(&local, "%Y/%m/%d %H:%M:%S") << "*************\n" << errorStr << "\n\r";
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << record.str();
  if (!out) lua::Log(engine::LogLevel::Error, "cannot write exception file " + path.string());
}

}  // namespace sprout
