#include "util/util_lua.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Sprite.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Camera.h"
#include "engine/ui/RectTransform.h"
#include "lua/Class.h"
#include "lua/Function.h"
#include "lua/Int64.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace {

using engine::Node;
using SpriteHandle = std::shared_ptr<engine::Sprite>;

// Scripts pass the separator as a one-character text or as its character code.
char SeparatorOf(const lua::Value& separator) {
  // A number is cut to an int and then to a char, so 59 means ';'. A longer text counts by its
  // first byte only, and nil, an empty text or any other type falls back to a comma.
  if (separator.IsNumber()) return char(int(separator.Number()));
  if (separator.IsString() && !separator.String().empty()) return separator.String()[0];
  return ',';
}

// Anything but nil counts as existing, even false or a value that has nothing to do with the
// class. The value read is popped again, so the Lua stack is as high afterwards as before.
bool GlobalExists(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  bool exists = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return exists;
}

// The handles the helpers give out, held by the scripts for as long as they keep them; shown
// here unless the engine's own registration already did.
void RegisterHandles(lua_State* L) {
  // Kill may be called without its argument, which then counts as false. The methods reach the
  // tween through the handle's arrow operator.
  if (!GlobalExists(L, "Tween"))
    lua::Class<engine::TweenHandle>(L, "Tween")
        .Method("Kill", [](engine::TweenHandle& t, std::optional<bool> complete) { t->Kill(complete.value_or(false)); })
        .Property("isActive", [](engine::TweenHandle& t) { return t->IsActive(); })
        .Property("isComplete", [](engine::TweenHandle& t) { return t->IsComplete(); });
  // The registered type is the shared_ptr itself, so a sprite value held by a script shares
  // ownership of the sprite. The two texture sizes read as 0 while the sprite has no texture,
  // where the other properties come from the sprite itself.
  if (!GlobalExists(L, "Sprite"))
    lua::Class<SpriteHandle>(L, "Sprite")
        .Property("name", [](SpriteHandle& s) { return s->Name(); })
        .Property("width", [](SpriteHandle& s) { return s->Rect().width; })
        .Property("height", [](SpriteHandle& s) { return s->Rect().height; })
        .Property("pivot", [](SpriteHandle& s) { return s->Pivot(); })
        .Property("textureWidth", [](SpriteHandle& s) { return s->GetTexture() ? s->GetTexture()->Width() : 0; })
        .Property("textureHeight", [](SpriteHandle& s) { return s->GetTexture() ? s->GetTexture()->Height() : 0; });
  if (!GlobalExists(L, "Shader"))
    lua::Class<engine::Shader>(L, "Shader").Property("name", [](engine::Shader& s) { return s.Name(); });
}

// The effect components whose timing the helpers read.
void RegisterEffects(lua_State* L) {
  using engine::Animator;
  using engine::ParticleSystem;
  // Component is named as the base class. The Field entries bind the data members themselves,
  // while Play, Stop and the two state properties go through member functions.
  if (!GlobalExists(L, "ParticleSystem"))
    lua::Class<ParticleSystem, engine::Component>(L, "ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("startDelay", &ParticleSystem::startDelay)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("emissionEnabled", &ParticleSystem::emissionEnabled)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
        .Method("Play", &ParticleSystem::Play)
        .Method("Stop", &ParticleSystem::Stop)
        .Property("isPlaying", &ParticleSystem::IsPlaying)
        .Property("isStopped", &ParticleSystem::IsStopped);
  // Play takes the layer as an optional argument, and layer 0 is used when a script leaves it out.
  if (!GlobalExists(L, "Animator"))
    lua::Class<Animator, engine::Component>(L, "Animator")
        .Field("speed", &Animator::speed)
        .Method("Play", [](Animator& a, const std::string& state, std::optional<int> layer) {
          return a.Play(state, layer.value_or(0));
        });
}

// FindAllChilds(parent[, table]): fills the table it is given (or a new one) and returns it.
lua::Table FindAllChildsInto(lua_State* L, Node* parent, std::optional<lua::Table> list) {
  // The map is keyed by name, so it holds at most one node for each name, and the table gets one
  // entry for each as well.
  std::map<std::string, Node*> found;
  HelperUtil::FindAllChilds(parent, found);
  // Either branch has to leave exactly one table on top of the stack, since the loop below
  // addresses it by relative position. A given table is not cleared, so entries under other names
  // stay in it.
  if (list && !list->Empty()) list->Reference().Push(L);
  else lua_newtable(L);
  for (auto& [name, node] : found) {
    lua::Push(L, name);
    lua::Push(L, node);
    // With name and node pushed, the table sits at -3. lua_settable pops both, which brings the
    // table back to the top for the next round.
    lua_settable(L, -3);
  }
  // The Table has to be taken while the value is still on the stack. The pop after it then undoes
  // the one push from above, so the stack ends at its starting height.
  lua::Table table = lua::Table::FromStack(L, -1);
  lua_pop(L, 1);
  return table;
}

}  // namespace

void RegisterUtilLua(lua_State* L) {
  RegisterHandles(L);
  RegisterEffects(L);
  using H = HelperUtil;
  lua::Class<H>(L, "HelperUtil")
      .StaticMethod("GetMd5Str32", &H::GetMd5Str32)
      .StaticMethod("PBKDF2", &H::PBKDF2)
      .StaticMethod("Sha256Encode", &H::Sha256Encode)
      .StaticMethod("OnGetLinks", &H::OnGetLinks)
      .StaticMethod("RegisterChildrenComponent", &H::RegisterChildrenComponent)
      .StaticMethod("RegisterAllChildrenComponent", &H::RegisterAllChildrenComponent)
      .StaticMethod("FindAllChilds", &FindAllChildsInto)
      .StaticMethod("FindChildrenByName", &H::FindChildrenByName)
      .StaticMethod("ScreenPointToWorldPoint", &H::ScreenPointToWorldPoint)
      .StaticMethod("ScreenPointToLocalPoint", &H::ScreenPointToLocalPoint)
      .StaticMethod("GetScreenPointToLocalPointInRectangle", &H::GetScreenPointToLocalPointInRectangle)
      .StaticMethod("ParseVector3", [](std::optional<std::string> s, const lua::Value& separator) {
        // The separator arrives as a raw Lua value because scripts may pass a number, a text or
        // nothing; it is narrowed to one char here. ParseVector2 below does the same.
        return H::ParseVector3(s, SeparatorOf(separator));
      })
      .StaticMethod("ParseVector2", [](std::optional<std::string> s, const lua::Value& separator) {
        return H::ParseVector2(s, SeparatorOf(separator));
      })
      .StaticMethod("TryGetEffectDuration", &H::TryGetEffectDuration)
      .StaticMethod("TryGetAnimtorMaxTime", &H::TryGetAnimtorMaxTime)
      .StaticMethod("TryGetMaxLifeTime", &H::TryGetMaxLifeTime)
      .StaticMethod("CreateTexture", &H::CreateTexture)
      .StaticMethod("CreateWhiteTexture", &H::CreateWhiteTexture)
      .StaticMethod("LoadShader", [](const std::string& path) { return H::LoadShader(path).get(); })
      .StaticMethod("OnAddModelClick", &H::OnAddModelClick)
      .StaticMethod("TweenTo", &H::TweenTo)
      .StaticMethod("OnTweenTo", &H::OnTweenTo)
      .StaticMethod("TweenTo2", &H::TweenTo2)
      .StaticMethod("StopTween", [](std::optional<engine::TweenHandle> t) { H::StopTween(t.value_or(nullptr)); })
      .StaticMethod("GetIP", &H::GetIP)
      .StaticMethod("DeviceUniqueIdentifier", &H::DeviceUniqueIdentifier)
      .StaticMethod("GetTimeStamp", &H::GetTimeStamp)
      .StaticMethod("GetMilliSecond", &H::GetMilliSecond)
      .StaticMethod("GetTimeTicks", [] { return lua::Int64{H::GetTimeTicks()}; })
      .StaticMethod("OnDeleteFile", &H::OnDeleteFile)
      .StaticMethod("OnDeleteFolder", &H::OnDeleteFolder)
      .StaticMethod("OnSaveByteFile", &H::OnSaveByteFile)
      .StaticMethod("OnReadByteFile", &H::OnReadByteFile)
      .StaticMethod("OnSaveJsonFile", &H::OnSaveJsonFile)
      .StaticMethod("OnReadJsonFile", &H::OnReadJsonFile)
      .StaticMethod("EditorRefresh", &H::EditorRefresh)
      .StaticMethod("CopyWord", &H::CopyWord)
      .StaticMethod("OnMobileShake", &H::OnMobileShake)
      .StaticMethod("OnColseGame", &H::OnColseGame);
}

}  // namespace sprout
