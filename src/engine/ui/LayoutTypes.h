#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Object.h"

namespace sprout::engine {

using LayoutJson = nlohmann::ordered_json;

// What is wrong with a layout, said where it is wrong.
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Finds nodes of the layout being built by name (anywhere below its root, first in tree order) or
// by '/'-path below the root; references resolve after every node exists.
class LayoutContext {
 public:
  explicit LayoutContext(Node* root) : root_(root) {}
  Node* Resolve(const std::string& nameOrPath) const;
  Component* ResolveComponent(const std::string& nameOrPath, const std::string& typeName) const;
  void Defer(std::function<void()> step) { deferred_.push_back(std::move(step)); }
  void RunDeferred();

 private:
  Node* root_;
  std::vector<std::function<void()>> deferred_;
};

using LayoutFieldSetter = std::function<void(Component&, const LayoutJson&, LayoutContext&)>;

struct LayoutTypeInfo {
  std::string name;
  std::function<Component*(Node&)> add;
  // A component of this type on a node, if it has one (for typed references by name).
  std::function<Component*(Node&)> find;
  std::map<std::string, LayoutFieldSetter> fields;
};

// The component types a layout may name, with the fields it may set on each.
class LayoutTypes {
 public:
  static const LayoutTypeInfo* Find(const std::string& name);
  static LayoutTypeInfo& Entry(const std::string& name);
};

// Conversions from layout values. Numbers, booleans and texts as they are; vectors and colours
// as arrays ([x, y], [r, g, b, a]) or colours as "#RRGGBB" / "#RRGGBBAA".
template <typename V, typename = void>
struct LayoutValue;

template <>
struct LayoutValue<bool> {
  static bool From(const LayoutJson& j) {
    if (!j.is_boolean()) throw LayoutError("expected true or false");
    return j.get<bool>();
  }
};
template <typename V>
struct LayoutValue<V, std::enable_if_t<std::is_arithmetic_v<V> && !std::is_same_v<V, bool>>> {
  static V From(const LayoutJson& j) {
    if (!j.is_number()) throw LayoutError("expected a number");
    if constexpr (std::is_integral_v<V>) {
      if (!j.is_number_integer()) throw LayoutError("expected a whole number");
    }
    return j.get<V>();
  }
};
template <>
struct LayoutValue<std::string> {
  static std::string From(const LayoutJson& j) {
    if (!j.is_string()) throw LayoutError("expected a text");
    return j.get<std::string>();
  }
};
float LayoutNumberAt(const LayoutJson& array, size_t index, size_t count, const char* what);
template <>
struct LayoutValue<Vector2> {
  static Vector2 From(const LayoutJson& j) { return {LayoutNumberAt(j, 0, 2, "[x, y]"), LayoutNumberAt(j, 1, 2, "[x, y]")}; }
};
template <>
struct LayoutValue<Vector3> {
  static Vector3 From(const LayoutJson& j) {
    return {LayoutNumberAt(j, 0, 3, "[x, y, z]"), LayoutNumberAt(j, 1, 3, "[x, y, z]"), LayoutNumberAt(j, 2, 3, "[x, y, z]")};
  }
};
template <>
struct LayoutValue<Color> {
  static Color From(const LayoutJson& j);
};
template <typename V>
struct LayoutValue<std::vector<V>> {
  static std::vector<V> From(const LayoutJson& j) {
    if (!j.is_array()) throw LayoutError("expected an array");
    std::vector<V> out;
    for (auto& item : j) out.push_back(LayoutValue<V>::From(item));
    return out;
  }
};

// The target of a reference value {"ref": "name or path"} with an optional "component" type name.
struct LayoutReference {
  std::string path;
  std::string component;
  static LayoutReference From(const LayoutJson& j);
};

template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <typename T>
struct IsRefList : std::false_type {};
template <typename T>
struct IsRefList<std::vector<Ref<T>>> : std::true_type {};

// Registers a component type for layouts, one field per call:
//
//   LayoutType<Text>("Text").Field("fontSize", &Text::fontSize).Property("text", &Text::SetText);
//
// A field of type Ref<X> or X* takes a reference; X is a node, a component type or any object.
template <typename T>
class LayoutType {
 public:
  explicit LayoutType(const std::string& name) : info_(LayoutTypes::Entry(name)) {
    info_.name = name;
    info_.find = [](Node& n) -> Component* { return n.GetComponent<T>(); };
    if constexpr (std::is_default_constructible_v<T>) info_.add = [](Node& n) -> Component* { return n.AddComponent<T>(); };
  }
  // Types without a default constructor say how to add them.
  LayoutType& AddWith(std::function<Component*(Node&)> add) {
    info_.add = std::move(add);
    return *this;
  }

  template <typename M, typename C>
  LayoutType& Field(const std::string& name, M C::*member) {
    if constexpr (IsRefList<M>::value) {
      // An array of references, resolved together once every node exists.
      info_.fields[name] = [member](Component& c, const LayoutJson& j, LayoutContext& ctx) {
        if (!j.is_array()) throw LayoutError("expected an array of references");
        std::vector<LayoutReference> refs;
        for (auto& item : j) refs.push_back(LayoutReference::From(item));
        Ref<T> self(&static_cast<T&>(c));
        ctx.Defer([self, member, refs, &ctx] {
          T* t = self.Get();
          if (!t) return;
          M targets;
          for (auto& ref : refs) targets.push_back(ResolveTarget<typename M::value_type>(ref, ctx));
          t->*member = std::move(targets);
        });
      };
    } else if constexpr (IsRef<M>::value || std::is_pointer_v<M>) {
      info_.fields[name] = [member](Component& c, const LayoutJson& j, LayoutContext& ctx) {
        LayoutReference ref = LayoutReference::From(j);
        Ref<T> self(&static_cast<T&>(c));
        ctx.Defer([self, member, ref, &ctx] {
          if (T* t = self.Get()) t->*member = ResolveTarget<M>(ref, ctx);
        });
      };
    } else {
      info_.fields[name] = [member](Component& c, const LayoutJson& j, LayoutContext&) {
        static_cast<T&>(c).*member = LayoutValue<M>::From(j);
      };
    }
    return *this;
  }

  // A value passed to a setter (member function or callable taking T&).
  template <typename V, typename C>
  LayoutType& Property(const std::string& name, void (C::*setter)(V)) {
    using Value = std::decay_t<V>;
    info_.fields[name] = [setter](Component& c, const LayoutJson& j, LayoutContext&) {
      (static_cast<T&>(c).*setter)(LayoutValue<Value>::From(j));
    };
    return *this;
  }
  template <typename V>
  LayoutType& Property(const std::string& name, std::function<void(T&, V)> setter) {
    info_.fields[name] = [setter](Component& c, const LayoutJson& j, LayoutContext&) {
      setter(static_cast<T&>(c), LayoutValue<std::decay_t<V>>::From(j));
    };
    return *this;
  }

  // An enumeration written by member name (or by number).
  template <typename E, typename C>
  LayoutType& Enum(const std::string& name, E C::*member, std::vector<std::pair<std::string, E>> names) {
    info_.fields[name] = [member, names](Component& c, const LayoutJson& j, LayoutContext&) {
      if (j.is_number_integer()) {
        static_cast<T&>(c).*member = static_cast<E>(j.get<int>());
        return;
      }
      if (j.is_string())
        for (auto& [n, v] : names)
          if (n == j.get<std::string>()) {
            static_cast<T&>(c).*member = v;
            return;
          }
      std::string known;
      for (auto& [n, v] : names) known += (known.empty() ? "" : ", ") + n;
      throw LayoutError("expected one of " + known);
    };
    return *this;
  }

 private:
  template <typename M>
  static M ResolveTarget(const LayoutReference& ref, LayoutContext& ctx) {
    using X = std::conditional_t<IsRef<M>::value, typename IsRef<M>::Target, std::remove_pointer_t<M>>;
    X* target = nullptr;
    if constexpr (std::is_same_v<X, Node>) {
      target = ctx.Resolve(ref.path);
    } else if constexpr (std::is_base_of_v<Component, X>) {
      Node* n = ctx.Resolve(ref.path);
      target = ref.component.empty() ? n->GetComponent<X>() : dynamic_cast<X*>(ctx.ResolveComponent(ref.path, ref.component));
    } else {
      target = ref.component.empty() ? static_cast<X*>(ctx.Resolve(ref.path)) : static_cast<X*>(ctx.ResolveComponent(ref.path, ref.component));
    }
    if (!target) throw LayoutError("reference \"" + ref.path + "\" has no component of the field's type");
    return M(target);
  }

  LayoutTypeInfo& info_;
};

// Registers the engine's own UI components (called before the first instantiation).
void RegisterEngineLayoutTypes();

}  // namespace sprout::engine
