/*
 * Turns native pointers into script values and back. A push looks in a weak cache first; on a miss
 * it makes a Box, gives it the metatable of the class or of its nearest registered base, and
 * caches it. A read climbs from the box's class towards the wanted one, converting the pointer at
 * each step. Class descriptions are shared by the whole process, while metatables and caches live
 * in each machine's registry.
 */
#include "lua/ClassInfo.h"

#include <new>
#include <unordered_map>

#include "lua/Errors.h"

namespace sprout::lua {

// A local static is built on first use, so registration works at any point of program start.
static std::unordered_map<std::type_index, const ClassInfo*>& ClassesByType() {
  static std::unordered_map<std::type_index, const ClassInfo*> classes;
  return classes;
}

const ClassInfo* FindClassByType(std::type_index type) {
  auto& classes = ClassesByType();
  auto it = classes.find(type);
  return it == classes.end() ? nullptr : it->second;
}

void RememberClassType(const ClassInfo* info) { ClassesByType()[info->type] = info; }

// The registry key is the address of the ClassInfo, the same key under which ClassTables::Create
// stores the metatable.
bool PushMetatable(lua_State* L, const ClassInfo* info) {
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// The class itself when registered here, else its nearest registered base.
static const ClassInfo* PushNearestMetatable(lua_State* L, const ClassInfo* info) {
  for (const ClassInfo* c = info; c; c = c->base)
    if (PushMetatable(L, c)) return c;
  throw Error("class " + info->name + " is not registered with the scripts");
}

// Like PushNearestMetatable, but leaves the stack as it was and returns null instead of throwing.
static const ClassInfo* NearestRegistered(lua_State* L, const ClassInfo* info) {
  for (const ClassInfo* c = info; c; c = c->base)
    if (PushMetatable(L, c)) {
      lua_pop(L, 1);
      return c;
    }
  return nullptr;
}

static Box* NewBox(lua_State* L, size_t extra) {
  void* memory = lua_newuserdata(L, sizeof(Box) + extra);
  return new (memory) Box();
}

// One script value per live native object keeps == and table keys working. Each cache holds its
// values weakly: an entry goes when the scripts drop the value.
static void PushWeakCache(lua_State* L, const char* key) {
  lua_getfield(L, LUA_REGISTRYINDEX, key);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, key);
}

// Handles and borrowed pointers of the same object (a sprite, say) are kept apart.
static void PushIdentityCache(lua_State* L, bool owned) {
  PushWeakCache(L, owned ? "sprout.identities.owned" : "sprout.identities.borrowed");
}

// An address alone does not identify an object: it can be reused after a free, and an object
// shares its address with its first member. So the class must match too. It is compared after the
// nearest-base search because that is what PushPointer stored: an unregistered class with a
// registered base is cached as the base.
bool PushKnownBox(lua_State* L, const void* identity, const ClassInfo* info, bool owned) {
  PushIdentityCache(L, owned);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_rawget(L, -2);
  Box* cached = ToBox(L, -1);
  bool same = cached && !cached->objectId && (cached->destroy != nullptr) == owned &&
              cached->cls == NearestRegistered(L, info);
  if (same) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

void RememberBox(lua_State* L, const void* identity, bool owned) {
  PushIdentityCache(L, owned);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  // The box was at -1; the cache and the key pushed above it move it to -3.
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void PushPointer(lua_State* L, const ClassInfo* info, void* ptr) {
  if (!ptr) {
    lua_pushnil(L);
    return;
  }
  if (PushKnownBox(L, ptr, info, false)) return;
  Box* box = NewBox(L, 0);
  box->ptr = ptr;
  box->cls = PushNearestMetatable(L, info);
  // Casting to the nearest registered base keeps the stored pointer of the class it claims.
  for (const ClassInfo* c = info; c != box->cls; c = c->base) box->ptr = c->toBase(box->ptr);
  lua_setmetatable(L, -2);
  // Cached under the pointer passed in, not the converted box->ptr, since PushKnownBox looks it up
  // before any conversion.
  RememberBox(L, ptr, false);
}

void PushEngineObject(lua_State* L, const ClassInfo* info, engine::Object* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  PushWeakCache(L, "sprout.objects");
  lua_rawgeti(L, -1, lua_Integer(object->Id()));
  // A box made for a derived class also serves a request for its base. The other way round the
  // test fails, and the new box takes over the cache entry.
  if (Box* cached = ToBox(L, -1); cached && cached->cls->IsA(info)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  Box* box = NewBox(L, 0);
  box->objectId = object->Id();
  box->cls = PushNearestMetatable(L, info);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, lua_Integer(object->Id()));
  lua_remove(L, -2);
}

Box* NewValueBox(lua_State* L, const ClassInfo* info, size_t size) {
  // The extra alignment bytes leave room to move the value's start up to an aligned address.
  Box* box = NewBox(L, size + alignof(std::max_align_t));
  box->cls = PushNearestMetatable(L, info);
  // The metatable may be set before the value exists, because __gc skips a box whose destroy is
  // still null.
  lua_setmetatable(L, -2);
  auto address = reinterpret_cast<uintptr_t>(box + 1);
  // Rounds up to the next multiple of the alignment: with 16, address 40 gives (40 + 15) & ~15 =
  // 48, and 48 stays 48.
  address = (address + alignof(std::max_align_t) - 1) & ~uintptr_t(alignof(std::max_align_t) - 1);
  box->ptr = reinterpret_cast<void*>(address);
  return box;
}

engine::Object* ToEngineObject(lua_State* L, int index) {
  Box* box = ToBox(L, index);
  return box && box->objectId ? engine::Object::FindById(box->objectId) : nullptr;
}

void* CastBox(const Box& box, const ClassInfo* wanted) {
  if (box.objectId) {
    engine::Object* object = engine::Object::FindById(box.objectId);
    if (!object) return nullptr;
    // A dynamic_cast from the live object also reaches classes below the box's own, which climbing
    // the base chain could not.
    if (wanted->fromObject) return wanted->fromObject(object);
    // The wanted class has no cast from Object, so it can only be found as a registered base:
    // start at the box's class and climb.
    void* p = box.cls->fromObject(object);
    for (const ClassInfo* c = box.cls; p && c; c = c->base) {
      if (c == wanted) return p;
      p = c->toBase ? c->toBase(p) : nullptr;
    }
    return nullptr;
  }
  void* p = box.ptr;
  for (const ClassInfo* c = box.cls; c; c = c->base) {
    if (c == wanted) return p;
    if (!c->toBase) return nullptr;
    // A base may lie at another offset inside the object, so the pointer has to be converted at
    // every step.
    p = c->toBase(p);
  }
  return nullptr;
}

}  // namespace sprout::lua
