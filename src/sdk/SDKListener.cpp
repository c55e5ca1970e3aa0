/*
 * Forwards SDK text to a named Lua function once a Lua state exists.
 */
#include "sdk/SDKListener.h"

#include "scripting/LuaManager.h"

namespace sprout {

void SDKListener::OnReceiveSDK(const std::string& jsonData) {
  if (jsonData.empty()) return;
  if (LuaManager* lua = LuaManager::Instance(); lua && lua->GetLuaState()) lua->CallFunction("SDKReceiveListener", jsonData);
}

}  // namespace sprout
