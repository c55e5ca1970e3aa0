// The script-visible side of resource loading: ResourceInfo and ResourceManager with the members
// scripts call, plus the asset types they receive. Records and bundles reach the scripts as small
// owning handles, so a record removed from the loader's list stays valid in a script that holds it.
#include "resources/resources_lua.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Layout.h"
#include "engine/assets/Material.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "lua/Callback.h"
#include "lua/Class.h"
#include "resources/ResourceManager.h"

namespace sprout {

namespace {

using engine::Asset;
using lua::Bytes;

// Holds the record through its owning pointer. Identity is the record's address, so two handles
// made separately for one record give the same value. The members registered below dereference the
// record without a test, so a handle must not be made around null.
struct ScriptRecord {
  ResourceInfoPtr record;
  const void* Identity() const { return record.get(); }
};
// The members registered below use the bundle without a null test, so a handle is made only around
// a real bundle, as the LoadAssetBundle getter does.
struct ScriptBundle {
  engine::AssetBundlePtr bundle;
  const void* Identity() const { return bundle.get(); }
};
// Holds the request itself, so a script can keep one handle and ask it again until the load is
// done.
struct ScriptResourceRequest {
  std::shared_ptr<engine::ResourceRequest> request;
  const void* Identity() const { return request.get(); }
};

// Turns a null record into an empty optional instead of a handle around null. The ResourceInfo
// members rely on this, since none of them tests h.record.
std::optional<ScriptRecord> ToScript(const ResourceInfoPtr& record) {
  return record ? std::optional<ScriptRecord>(ScriptRecord{record}) : std::nullopt;
}

// Order and length are kept, and a null entry stays null. The raw pointers carry no ownership.
std::vector<Asset*> RawAssets(const std::vector<engine::AssetPtr>& assets) {
  std::vector<Asset*> raw;
  for (auto& asset : assets) raw.push_back(asset.get());
  return raw;
}

// What a script stored, or a data file's bytes as a Lua string.
lua::Value UserDataOf(const ScriptRecord& h) {
  // The pointer form of any_cast gives null on another type instead of throwing, so the stored
  // types can be tried in turn. The string is built from a range, so zero bytes survive: the bytes
  // 65, 0, 66 become a string of length 3.
  if (auto* bytes = std::any_cast<std::vector<uint8_t>>(&h.record->mUserData))
    return lua::Value(std::string(bytes->begin(), bytes->end()));
  // This is the form the UserData setter stores. If the field is empty or holds another type, the
  // script gets a default Value.
  if (auto* value = std::any_cast<lua::Value>(&h.record->mUserData)) return *value;
  return {};
}

// Asset is registered before the classes that name it as their base. Getters for sprites and
// textures pass on the raw pointer from get(), so an empty result reaches the binding as null.
void RegisterAssets(lua_State* L) {
  lua::Class<Asset>(L, "Asset").Property("name", [](Asset& a) { return a.Name(); });
  lua::Class<engine::TextAsset, Asset>(L, "TextAsset")
      .Property("text", &engine::TextAsset::Text)
      .Property("bytes", [](engine::TextAsset& t) { return t.Bytes(); });
  lua::Class<engine::Texture, Asset>(L, "Texture")
      .Property("width", &engine::Texture::Width)
      .Property("height", &engine::Texture::Height);
  lua::Class<engine::Sprite, Asset>(L, "Sprite")
      .Property("texture", [](engine::Sprite& s) { return s.GetTexture().get(); })
      .Property("pivot", &engine::Sprite::Pivot)
      .Property("width", [](engine::Sprite& s) { return s.Rect().width; })
      .Property("height", [](engine::Sprite& s) { return s.Rect().height; });
  // The name lookup is the atlas's own, and an empty result is passed on as a null pointer. The
  // count is narrowed to int for the script.
  lua::Class<engine::SpriteAtlas, Asset>(L, "SpriteAtlas")
      .Method("GetSprite", [](engine::SpriteAtlas& a, const std::string& name) { return a.GetSprite(name).get(); })
      .Property("spriteCount", [](engine::SpriteAtlas& a) { return int(a.SpriteCount()); });
  lua::Class<engine::AudioClip, Asset>(L, "AudioClip")
      .Property("length", &engine::AudioClip::Length)
      .Property("channels", &engine::AudioClip::Channels)
      .Property("frequency", &engine::AudioClip::Frequency);
  lua::Class<engine::Material, Asset>(L, "Material").Property("shader", &engine::Material::ShaderName);
  // Each read of text dumps the document again, so a script that needs it several times should
  // keep the string.
  lua::Class<engine::Layout, Asset>(L, "Layout").Property("text", [](engine::Layout& l) { return l.Document().dump(); });

  // Unload passes the script's flag straight to the bundle. It does not clear the handle, which
  // goes on holding its bundle pointer.
  lua::Class<ScriptBundle>(L, "AssetBundle")
      .Property("name", [](ScriptBundle& b) { return b.bundle->Name(); })
      .Method("GetAllAssetNames", [](ScriptBundle& b) { return b.bundle->GetAllAssetNames(); })
      .Method("Unload", [](ScriptBundle& b, bool unloadAllLoadedObjects) { b.bundle->Unload(unloadAllLoadedObjects); });
  // Both properties ask the request at every read, so a script can poll isDone and then take asset
  // from the same handle.
  lua::Class<ScriptResourceRequest>(L, "ResourceRequest")
      .Property("isDone", [](ScriptResourceRequest& r) { return r.request->IsDone(); })
      .Property("asset", [](ScriptResourceRequest& r) { return r.request->GetAsset().get(); });
}

// Members act on the shared record and not on a copy, so a change made through one handle shows in
// every other handle to it. The ResourceInfoObject setter gets a raw pointer and recovers
// ownership with shared_from_this, which requires that the asset is already owned by a shared
// pointer; nil clears the object.
void RegisterResourceInfo(lua_State* L) {
  // The setters for isUnload, Path and ReferenceCount only assign. Writing a count of 0, for
  // instance, does not call Release; the script has to do that itself.
  lua::Class<ScriptRecord>(L, "ResourceInfo")
      .Method("LoadLocalObjectSys",
              [](ScriptRecord& h) { return ScriptResourceRequest{h.record->LoadLocalObjectSys()}; })
      .Method("LoadAll", [](ScriptRecord& h) { return RawAssets(h.record->LoadAll()); })
      .Method("Release", [](ScriptRecord& h) { h.record->Release(); })
      .Property(
          "isUnload", [](ScriptRecord& h) { return h.record->isUnload; },
          [](ScriptRecord& h, bool on) { h.record->isUnload = on; })
      .Property(
          "Path", [](ScriptRecord& h) { return h.record->Path; },
          [](ScriptRecord& h, std::string path) { h.record->Path = std::move(path); })
      .Property(
          "ReferenceCount", [](ScriptRecord& h) { return h.record->ReferenceCount; },
          [](ScriptRecord& h, int32_t count) { h.record->ReferenceCount = count; })
      .Property(
          "LoadAssetBundle",
          [](ScriptRecord& h) {
            // A record without a bundle gives an empty optional, which keeps the rule that a
            // ScriptBundle holds a real bundle.
            auto& bundle = h.record->LoadAssetBundle;
            return bundle ? std::optional<ScriptBundle>(ScriptBundle{bundle}) : std::nullopt;
          },
          [](ScriptRecord& h, std::optional<ScriptBundle> bundle) {
            // Assigning nil drops the record's pointer, and assigning a handle shares that
            // handle's bundle. Neither calls Unload on the bundle being replaced.
            h.record->LoadAssetBundle = bundle ? bundle->bundle : nullptr;
          })
      .Property("UserData", &UserDataOf, [](ScriptRecord& h, lua::Value value) { h.record->mUserData = std::move(value); })
      .Property(
          "ResourceInfoObject", [](ScriptRecord& h) { return h.record->ResourceInfoObject().get(); },
          [](ScriptRecord& h, Asset* asset) { h.record->SetResourceInfoObject(asset ? asset->shared_from_this() : nullptr); });
}

// Adapts a script callback that takes a raw pointer to the shared-pointer signature of the typed
// loads.
template <typename T>
auto TypedAction(lua::Callback<void(T*)> action) {
  // The callback is captured by value because the load may finish after the binding has returned.
  // An empty object still calls the script, with a null pointer.
  return [action](const std::shared_ptr<T>& object) { action(object.get()); };
}

// The same adaptation for records: ToScript makes the handle, and a null record arrives as an
// empty optional. Inside this file the name means this function, not the alias in ResourceManager.
auto RecordAction(lua::Callback<void(std::optional<ScriptRecord>)> action) {
  return [action](const ResourceInfoPtr& record) { action(ToScript(record)); };
}

// Functions that deal only in strings and bytes are bound directly. The others go through lambdas
// that turn records into handles and asset pointers into raw ones, in results and in callback
// arguments alike.
void RegisterResourceManager(lua_State* L) {
  using RM = ResourceManager;
  lua::Class<RM>(L, "ResourceManager")
      .StaticMethod("LocalToAbPath", &RM::LocalToAbPath)
      .StaticMethod("LoadResourceInfo", [](const std::string& path) { return ToScript(RM::LoadResourceInfo(path)); })
      .StaticMethod("LoadBytesFileInfo", &RM::LoadBytesFileInfo)
      .StaticMethod("LoadUTF8FileInfo", &RM::LoadUTF8FileInfo)
      .StaticMethod("LoadFileInfo",
                    [](const std::string& path, lua::Callback<void(std::optional<Bytes>)> handle) {
                      // The optional is passed on as it is, so a handler can tell having no bytes
                      // from a file of length zero.
                      RM::LoadFileInfo(path, [handle](const RM::MaybeBytes& bytes) { handle(bytes); });
                    })
      .StaticMethod("LoadResource", [](const std::string& path) { return RM::LoadResource(path).get(); })
      .StaticMethod("SynLoadResource",
                    [](const std::string& path, lua::Callback<void(Asset*)> action) {
                      RM::SynLoadResource(path, [action](const engine::AssetPtr& asset) { action(asset.get()); });
                    })
      .StaticMethod("SynLoadResourceWithPath",
                    [](const std::string& path, lua::Callback<void(std::optional<ScriptRecord>)> action) {
                      RM::SynLoadResourceWithPath(path, RecordAction(action));
                    })
      .StaticMethod("OnDownloadFile",
                    [](const std::string& abPath, lua::Callback<void(std::optional<ScriptRecord>)> action) {
                      RM::OnDownloadFile(abPath, RecordAction(action));
                    })
      .StaticMethod("LoadAtlas",
                    [](const std::string& path, bool isUnload, lua::Callback<void(engine::SpriteAtlas*)> action) {
                      RM::LoadAtlas(path, isUnload, TypedAction(action));
                    })
      .StaticMethod("LoadSprite",
                    [](const std::string& path, bool isUnload, lua::Callback<void(engine::Sprite*)> action) {
                      RM::LoadSprite(path, isUnload, TypedAction(action));
                    })
      .StaticMethod("LoadTextAsset", [](const std::string& path, lua::Callback<void(engine::TextAsset*)> action) {
        RM::LoadTextAsset(path, TypedAction(action));
      });
}

}  // namespace

// The asset types come first, since members of the two classes registered after them return or
// pass those types.
void RegisterResourcesLua(lua_State* L) {
  RegisterAssets(L);
  RegisterResourceInfo(L);
  RegisterResourceManager(L);
}

}  // namespace sprout
