/*
 * Turns a parsed layout document into a tree of nodes with their components. Instantiate creates a
 * sleeping root, and Builder::Fill walks the document depth first, adding nodes and components and
 * setting plain values at once. Reference fields only queue a step in the shared LayoutContext,
 * since their target may come later in the document; RunDeferred runs those steps once the tree is
 * complete. Only then is the root parented and activated. Errors travel as exceptions up to
 * Instantiate, which destroys the partial tree and hands back the message.
 */
#include "engine/ui/LayoutInstantiator.h"

#include "engine/Node.h"
#include "engine/ui/LayoutText.h"
#include "engine/ui/RenderLayers.h"

namespace sprout::engine {

namespace {

// Null only when the key is absent: a key holding JSON null still gives a pointer, so whoever
// reads the value refuses it. The result points into the document.
const LayoutJson* Member(const LayoutJson& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

int LayerOf(const LayoutJson& j) {
  if (j.is_number_integer()) {
    int layer = j.get<int>();
    if (layer < 0 || layer >= 32) throw LayoutError("\"layer\" must be 0 to 31");
    return layer;
  }
  if (j.is_string()) {
    int layer = RenderLayers::NameToLayer(j.get<std::string>());
    if (layer < 0) throw LayoutError("\"layer\" names no render layer: \"" + j.get<std::string>() + "\"");
    return layer;
  }
  throw LayoutError("\"layer\" must be a number or a layer name");
}

class Builder {
 public:
  static constexpr int kMaxDepth = 64;

  explicit Builder(LayoutContext& ctx) : ctx_(ctx) {}

  // Fills `node` from its description; `where` names it in errors.
  void Fill(Node& node, const LayoutJson& j, const std::string& where, int depth = 0) {
    if (!j.is_object()) throw LayoutError(where + ": a node must be an object");
    // The root is depth 0, so a node 64 levels below it passes and one at 65 is refused, which
    // bounds the recursion.
    if (depth > kMaxDepth) throw LayoutError(where + ": nodes nest deeper than " + std::to_string(kMaxDepth) + " levels");
    if (auto* layer = Member(j, "layer")) node.SetLayer(LayerOf(*layer));
    if (auto* p = Member(j, "position")) node.localPosition = LayoutValue<Vector3>::From(*p);
    if (auto* s = Member(j, "scale")) node.localScale = LayoutValue<Vector3>::From(*s);
    if (auto* c = Member(j, "components")) {
      if (!c->is_array()) throw LayoutError(where + ": \"components\" must be an array");
      for (auto& component : *c) AddComponent(node, component, where);
    }
    if (auto* children = Member(j, "children")) {
      if (!children->is_array()) throw LayoutError(where + ": \"children\" must be an array");
      for (auto& child : *children) {
        // The name is checked before the node is created, so its errors carry the parent's path.
        std::string name = NameOf(child, where);
        Node* n = Node::Create(name, &node);
        Fill(*n, child, where + "/" + name, depth + 1);
        if (auto* active = Member(child, "active")) n->SetActive(LayoutValue<bool>::From(*active));
      }
    }
  }

  static std::string NameOf(const LayoutJson& j, const std::string& where) {
    if (!j.is_object()) throw LayoutError(where + ": a node must be an object");
    auto* name = Member(j, "name");
    if (!name || !name->is_string() || name->get<std::string>().empty()) throw LayoutError(where + ": a node needs a \"name\"");
    // The slash separates names in reference paths and in error locations.
    if (name->get<std::string>().find('/') != std::string::npos) throw LayoutError(where + ": a node name may not hold '/'");
    return name->get<std::string>();
  }

 private:
  void AddComponent(Node& node, const LayoutJson& j, const std::string& where) {
    // The order of the tests matters: the const lookup j["type"] needs an object that has the key.
    if (!j.is_object() || !Member(j, "type") || !j["type"].is_string())
      throw LayoutError(where + ": a component needs a \"type\"");
    std::string typeName = j["type"].get<std::string>();
    const LayoutTypeInfo* type = LayoutTypes::Find(typeName);
    if (!type || !type->add) throw LayoutError(where + ": unknown component type \"" + typeName + "\"");
    Component* component = type->add(node);
    // Fields are set in document order, which LayoutJson keeps, and an unknown one is an error
    // rather than ignored.
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "type") continue;
      auto field = type->fields.find(it.key());
      if (field == type->fields.end()) throw LayoutError(where + ": " + typeName + " has no field \"" + it.key() + "\"");
      try {
        field->second(*component, it.value(), ctx_);
      } catch (const LayoutError& e) {
        // Reads like "Menu/Title: Text.fontSize: expected a number".
        throw LayoutError(where + ": " + typeName + "." + it.key() + ": " + e.what());
      } catch (const std::exception& e) {
        throw LayoutError(where + ": " + typeName + "." + it.key() + ": " + e.what());
      }
    }
  }

  LayoutContext& ctx_;
};

}  // namespace

Node* LayoutInstantiator::Instantiate(const LayoutJson& document, Node* parent, std::string& error) {
  Node* root = nullptr;
  try {
    std::string name = Builder::NameOf(document, "layout");
    root = Node::Create(name, nullptr);
    // Built asleep: nothing wakes before its fields and references are in place.
    root->SetActive(false);
    // Queued steps hold a reference to this context, so it must live until RunDeferred returns.
    LayoutContext ctx(root);
    Builder(ctx).Fill(*root, document, name);
    try {
      ctx.RunDeferred();
    } catch (const LayoutError& e) {
      throw LayoutError(name + ": " + e.what());
    }
    bool active = true;
    if (auto* a = Member(document, "active")) active = LayoutValue<bool>::From(*a);
    // Parented before it is activated, so components wake in their final place.
    if (parent) root->SetParent(parent);
    root->SetActive(active);
    return root;
  } catch (const std::exception& e) {
    error = e.what();
    if (root) root->Destroy();
    return nullptr;
  }
}

Node* LayoutInstantiator::InstantiateText(const std::string& text, Node* parent, std::string& error) {
  auto document = LayoutText::Parse(text, error);
  return document ? Instantiate(*document, parent, error) : nullptr;
}

}  // namespace sprout::engine
