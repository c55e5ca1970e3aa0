#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeindex>

#include "engine/Object.h"
#include "lua/Lua.h"

namespace sprout::engine {
class Component;
class Node;
}  // namespace sprout::engine

namespace sprout::lua {

// What the binding layer knows about one C++ class, shared by every machine; each machine keeps
// its own metatable for it in the registry.
struct ClassInfo {
  std::string name;  // script name; dots nest it in tables ("Game.UIEventTrigger")
  std::type_index type = typeid(void);
  const ClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;  // this class's pointer to its base's pointer
  // Engine objects are held by id so a destroyed one reads as gone instead of dangling.
  bool engineObject = false;
  void* (*fromObject)(engine::Object*) = nullptr;  // dynamic_cast from Object, null if not one
  // Set for default-constructible components: adds one to a node (LuaComponent.Add).
  engine::Component* (*addComponent)(engine::Node&) = nullptr;

  bool IsA(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
};

// The registered class of a polymorphic object's dynamic type, or null.
const ClassInfo* FindClassByType(std::type_index type);
void RememberClassType(const ClassInfo* info);

template <typename T>
ClassInfo& InfoOf() {
  static ClassInfo info = [] {
    ClassInfo i;
    i.name = typeid(T).name();
    i.type = typeid(T);
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      i.engineObject = true;
      i.fromObject = [](engine::Object* o) -> void* { return dynamic_cast<T*>(o); };
    }
    return i;
  }();
  return info;
}

// The userdata behind every registered object: a borrowed pointer, an engine object id, or an
// owned value stored right after the box.
struct Box {
  static constexpr uint32_t kMagic = 0x5350524f;  // marks our userdata among foreign ones
  uint32_t magic = kMagic;
  const ClassInfo* cls = nullptr;
  void* ptr = nullptr;
  uint64_t objectId = 0;
  void (*destroy)(void*) = nullptr;  // owned values only
};

// Pushes the metatable of `info` for this machine; false (nothing pushed) when not registered.
bool PushMetatable(lua_State* L, const ClassInfo* info);

// Pushes the value already made for `identity` as class `info` (an owned handle when `owned`, else
// a borrowed pointer) and returns true; false, with nothing pushed, when there is none.
bool PushKnownBox(lua_State* L, const void* identity, const ClassInfo* info, bool owned);
// Makes the box on top of the stack the value of `identity`.
void RememberBox(lua_State* L, const void* identity, bool owned);

// Pushes a borrowed pointer of class `info` (or of its nearest registered base), the same value
// each time for the same pointer.
void PushPointer(lua_State* L, const ClassInfo* info, void* ptr);
// Pushes an engine object by id, reusing the userdata already made for it.
void PushEngineObject(lua_State* L, const ClassInfo* info, engine::Object* object);
// Allocates an owned value box with room for `size` bytes at box->ptr; the caller constructs the
// value there and only then sets box->destroy.
Box* NewValueBox(lua_State* L, const ClassInfo* info, size_t size);

// The Box at `index`, or null when the value is not one of ours.
inline Box* ToBox(lua_State* L, int index) {
  // Only userdata have an address; a light one has no length.
  auto* box = static_cast<Box*>(lua_touserdata(L, index));
  if (!box || lua_objlen(L, index) < sizeof(Box)) return nullptr;
  return box->magic == Box::kMagic ? box : nullptr;
}
// The box's pointer cast to class `wanted`; null when it does not hold (or no longer holds) one.
void* CastBox(const Box& box, const ClassInfo* wanted);
// The pointer at `index` cast to class `wanted`; null when the value is not (or no longer) one.
inline void* ToPointer(lua_State* L, int index, const ClassInfo* wanted) {
  Box* box = ToBox(L, index);
  if (!box) return nullptr;
  // Most values are borrowed or owned objects of exactly the class asked for: no cast then.
  if (!box->objectId && box->cls == wanted) return box->ptr;
  return CastBox(*box, wanted);
}
// The engine object at `index`, or null.
engine::Object* ToEngineObject(lua_State* L, int index);

}  // namespace sprout::lua
