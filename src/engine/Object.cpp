#include "engine/Object.h"

#include <unordered_map>

namespace sprout::engine {

// Main-thread only, like the scene itself.
static std::unordered_map<uint64_t, Object*>& Registry() {
  static std::unordered_map<uint64_t, Object*> registry;
  return registry;
}
static uint64_t nextId = 1;

Object::Object() : id_(nextId++) { Registry().emplace(id_, this); }

Object::~Object() { Registry().erase(id_); }

Object* Object::FindById(uint64_t id) {
  auto& registry = Registry();
  auto it = registry.find(id);
  return it == registry.end() ? nullptr : it->second;
}

size_t Object::LiveCount() { return Registry().size(); }

}  // namespace sprout::engine
