/*
 * Turns a layout path into a live node tree, and re-parents or ends such trees. A load yields an
 * asset, the asset is resolved to a JSON document, and the document is instantiated under the
 * parent. The header's templates then look for the layer's class on the root and call Discard when
 * it is absent. The direct and the callback route meet in Instantiate, so both fail alike, with a
 * log line and no node.
 */
#include "ui/UILayer.h"

#include "engine/BuiltinResources.h"
#include "engine/assets/Layout.h"
#include "engine/assets/TextAsset.h"
#include "engine/ui/LayoutInstantiator.h"
#include "engine/ui/LayoutText.h"
#include "engine/ui/RectTransform.h"
#include "resources/LoaderManager.h"
#include "resources/ResourceManager.h"
#include "ui/UIParameter.h"

namespace sprout {

using engine::Node;

namespace {

// Initialising this constant registers the type as a side effect, so no explicit call is needed.
const bool registered = [] {
  engine::LayoutType<UIParameter>("UIParameter")
      .Field("die", &UIParameter::die)
      .Field("isBox", &UIParameter::isBox)
      .Field("parameter", &UIParameter::parameter);
  return true;
}();

// Layouts come as layout assets from bundles, or as JSON text from the built-in
// resources (read into `parsed`). The asset's own document is used in place: a
// copy of a deep one is deep work.
const engine::LayoutJson *DocumentOf(const engine::AssetPtr &asset,
                                     std::optional<engine::LayoutJson> &parsed,
                                     std::string &error) {
  if (auto layout = engine::AssetAs<engine::Layout>(asset))
    return &layout->Document();
  if (auto text = engine::AssetAs<engine::TextAsset>(asset)) {
    // The caller owns `parsed`, so the returned pointer stays valid after this function ends.
    parsed = engine::LayoutText::Parse(text->Text(), error);
    return parsed ? &*parsed : nullptr;
  }
  error = asset ? "not a layout" : "not found";
  return nullptr;
}

}  // namespace

engine::AssetPtr UILayer::LoadLayout(const std::string& path) {
  if (LoaderManager::Instance()) return ResourceManager::LoadResource(path);
  // Before the loader is up (tools, early screens) layouts come from the package alone.
  if (auto text = engine::BuiltinResources::LoadText(path))
    return std::make_shared<engine::TextAsset>(path, std::vector<uint8_t>(text->begin(), text->end()));
  return nullptr;
}

void UILayer::LoadLayoutAsync(const std::string& path, std::function<void(const engine::AssetPtr&)> done) {
  if (LoaderManager::Instance()) {
    ResourceManager::SynLoadResource(path, std::move(done));
    return;
  }
  // Without a loader the callback runs before this function returns.
  done(LoadLayout(path));
}

Node* UILayer::Instantiate(const engine::AssetPtr& asset, const std::string& path, Node* parent) {
  std::string error;
  std::optional<engine::LayoutJson> parsed;
  const engine::LayoutJson *document = DocumentOf(asset, parsed, error);
  // `error` is filled by DocumentOf when there is no document and by the instantiator otherwise;
  // the log wording below follows the same test.
  Node* node = document ? engine::LayoutInstantiator::Instantiate(*document, parent, error) : nullptr;
  if (!node) {
    engine::LogError("UILayer: layout \"" + path + "\" " + (document ? "is malformed: " : "is ") + error);
    return nullptr;
  }
  ResetTransform(*node);
  return node;
}

// Destroys the whole tree, since the caller gets null and would have no handle to remove it from
// the parent.
void UILayer::Discard(Node* node, const std::string& path) {
  engine::LogError("UILayer: layout \"" + path + "\" has no component of the layer's class on its root");
  node->Destroy();
}

void UILayer::ResetTransform(Node& node) {
  node.localScale = {1, 1, 1};
  node.localRotation = {};
  if (auto* rt = node.GetComponent<engine::RectTransform>()) rt->SetLocalPosition({0, 0, 0});
  else node.localPosition = {0, 0, 0};
}

void UILayer::AddLayer(UILayer* layer) { AddLayer(layer, &node()); }

void UILayer::AddLayer(UILayer* layer, Node* parent) {
  if (!layer) return;
  // The reset follows the move, so the layer ends with neutral local values under its new parent.
  layer->node().SetParent(parent);
  ResetTransform(layer->node());
}

void UILayer::Remove(UILayer* layer) {
  if (layer) layer->node().Destroy();
}

void UILayer::OnEixt() { node().Destroy(); }

void UILayer::RemoveAll() {
  for (Node* child : node().Children()) child->SetParent(nullptr);
}

}  // namespace sprout
