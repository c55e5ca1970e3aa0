/*
 * Keeps the table of component types that layouts may name and turns layout JSON into engine
 * values and references. Registration fills the table through Entry, and Find reads it back by
 * name. While a tree is being built, field setters queue reference lookups on a LayoutContext;
 * RunDeferred then runs them, and Resolve and ResolveComponent search the tree from its root. Bad
 * input is reported by throwing LayoutError.
 */
#include "engine/ui/LayoutTypes.h"

#include <functional>

#include "engine/render/RenderLayoutTypes.h"

namespace sprout::engine {

namespace {

std::map<std::string, LayoutTypeInfo>& Registry() {
  // Built on first use, so registration doesn't depend on static initialisation order. Map entries
  // keep their address when others are added, which the references from Entry and the pointers
  // from Find rely on.
  static std::map<std::string, LayoutTypeInfo> types;
  return types;
}

Node* FindByName(Node* node, const std::string& name) {
  if (node->Name() == name) return node;
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (Node* found = FindByName(node->GetChild(i), name)) return found;
  return nullptr;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const LayoutTypeInfo* LayoutTypes::Find(const std::string& name) {
  RegisterEngineLayoutTypes();
  RegisterRenderLayoutTypes();
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : &it->second;
}

// Creates an empty entry for a new name. It doesn't trigger registration as Find does, so
// registering code can use it without recursion.
LayoutTypeInfo& LayoutTypes::Entry(const std::string& name) { return Registry()[name]; }

Node* LayoutContext::Resolve(const std::string& nameOrPath) const {
  Node* found = nullptr;
  if (nameOrPath.empty() || nameOrPath == ".") found = root_;
  else if (nameOrPath.find('/') != std::string::npos) found = root_->Find(nameOrPath);
  else found = FindByName(root_, nameOrPath);
  if (!found) throw LayoutError("reference \"" + nameOrPath + "\" names no node of the layout");
  return found;
}

Component* LayoutContext::ResolveComponent(const std::string& nameOrPath, const std::string& typeName) const {
  Node* node = Resolve(nameOrPath);
  const LayoutTypeInfo* type = LayoutTypes::Find(typeName);
  if (!type) throw LayoutError("reference \"" + nameOrPath + "\" asks for an unknown component type \"" + typeName + "\"");
  Component* c = type->find(*node);
  if (!c) throw LayoutError("node \"" + nameOrPath + "\" has no " + typeName);
  return c;
}

void LayoutContext::RunDeferred() {
  // A deferred step may defer more; run until none are left.
  while (!deferred_.empty()) {
    // The steps are moved out first because a running step may call Defer, and growing the vector
    // being looped over would invalidate the loop.
    auto steps = std::move(deferred_);
    deferred_.clear();
    for (auto& step : steps) step();
  }
}

float LayoutNumberAt(const LayoutJson& array, size_t index, size_t count, const char* what) {
  // The whole length is checked on each call, so an array with too many numbers fails as surely as
  // one with too few.
  if (!array.is_array() || array.size() != count) throw LayoutError(std::string("expected ") + what);
  const auto& v = array[index];
  if (!v.is_number()) throw LayoutError(std::string("expected numbers in ") + what);
  return v.get<float>();
}

Color LayoutValue<Color>::From(const LayoutJson& j) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float parts[4] = {1, 1, 1, 1};
      bool ok = true;
      // "#FF8000" gives the pairs FF, 80 and 00, so 1, 128/255 and 0, and alpha keeps its initial
      // 1; nine characters add a fourth pair for alpha.
      for (size_t k = 0; k * 2 + 1 < s.size(); ++k) {
        int hi = HexDigit(s[1 + k * 2]), lo = HexDigit(s[2 + k * 2]);
        if (hi < 0 || lo < 0) ok = false;
        else parts[k] = float(hi * 16 + lo) / 255.0f;
      }
      if (ok) return {parts[0], parts[1], parts[2], parts[3]};
    }
    throw LayoutError("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  }
  if (j.is_array() && j.size() == 3) return {LayoutNumberAt(j, 0, 3, "[r, g, b]"), LayoutNumberAt(j, 1, 3, "[r, g, b]"), LayoutNumberAt(j, 2, 3, "[r, g, b]"), 1};
  return {LayoutNumberAt(j, 0, 4, "[r, g, b, a]"), LayoutNumberAt(j, 1, 4, "[r, g, b, a]"), LayoutNumberAt(j, 2, 4, "[r, g, b, a]"),
          LayoutNumberAt(j, 3, 4, "[r, g, b, a]")};
}

LayoutReference LayoutReference::From(const LayoutJson& j) {
  // The checks run in this order because reading a missing key from const JSON is undefined.
  if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string())
    throw LayoutError("expected a reference {\"ref\": \"name or path\"}");
  LayoutReference r;
  r.path = j["ref"].get<std::string>();
  if (j.contains("component")) {
    if (!j["component"].is_string()) throw LayoutError("a reference's \"component\" must be a text");
    r.component = j["component"].get<std::string>();
  }
  return r;
}

}  // namespace sprout::engine
