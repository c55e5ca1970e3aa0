#include "engine/ui/DrawList.h"

#include <algorithm>
#include <optional>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"

namespace sprout::engine {

namespace {

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

struct Group {
  float depth = 0;
  int order = 0;
  int sequence = 0;
  const Camera* camera = nullptr;
  Canvas* canvas = nullptr;
  std::vector<DrawItem> items;
};

struct State {
  std::optional<RectFrame> frame;
  float alpha = 1;
  bool blocks = true;
  bool raycaster = false;
  bool clipped = false;
  Rect clip;
  int group = -1;
};

class Builder {
 public:
  std::vector<DrawItem> Run() {
    for (Node* root : Scene::Active().Roots()) Visit(*root, State{});
    std::stable_sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
      if (a.depth != b.depth) return a.depth < b.depth;
      if (a.order != b.order) return a.order < b.order;
      return a.sequence < b.sequence;
    });
    std::vector<DrawItem> out;
    for (auto& g : groups_) out.insert(out.end(), g.items.begin(), g.items.end());
    return out;
  }

 private:
  void Visit(Node& node, State state) {
    if (!node.ActiveInHierarchy() || node.IsDestroying()) return;
    auto* rt = node.GetComponent<RectTransform>();
    if (rt) state.frame = state.frame ? rt->FrameIn(*state.frame) : rt->Frame();
    else state.frame.reset();

    if (auto* canvas = node.GetComponent<Canvas>(); canvas && canvas->Enabled()) {
      if (state.group < 0 || canvas->overrideSorting) {
        Group g;
        const Camera* camera = canvas->worldCamera.Get();
        if (!camera && state.group >= 0) camera = groups_[size_t(state.group)].camera;
        g.camera = camera;
        g.depth = camera ? camera->depth : 0;
        g.order = canvas->sortingOrder;
        g.sequence = int(groups_.size());
        g.canvas = canvas;
        state.group = int(groups_.size());
        groups_.push_back(std::move(g));
      }
    }
    if (auto* raycaster = node.GetComponent<GraphicRaycaster>(); raycaster && raycaster->Enabled()) state.raycaster = true;
    if (auto* group = node.GetComponent<CanvasGroup>(); group && group->Enabled()) {
      state.alpha = group->ignoreParentGroups ? group->alpha : state.alpha * group->alpha;
      state.blocks = group->ignoreParentGroups ? group->blocksRaycasts : state.blocks && group->blocksRaycasts;
    }

    if (state.group >= 0 && state.frame) {
      Group& g = groups_[size_t(state.group)];
      if (!g.camera || g.camera->Sees(node.Layer())) {
        for (auto& c : node.Components()) {
          auto* graphic = dynamic_cast<Graphic*>(c.get());
          if (!graphic || graphic->IsDestroying() || !graphic->Enabled()) continue;
          DrawItem item;
          item.graphic = graphic;
          item.frame = *state.frame;
          item.alpha = state.alpha;
          item.clipped = state.clipped;
          item.clip = state.clip;
          item.raycastable = graphic->raycastTarget && state.raycaster && state.blocks;
          item.sortingCanvas = g.canvas;
          g.items.push_back(item);
        }
      }
    }

    if (auto* mask = node.GetComponent<RectMask2D>(); mask && mask->Enabled() && state.frame) {
      Rect world = state.frame->WorldRect();
      state.clip = state.clipped ? Intersect(state.clip, world) : world;
      state.clipped = true;
    }
    for (size_t i = 0; i < node.ChildCount(); ++i) Visit(*node.GetChild(i), state);
  }

  std::vector<Group> groups_;
};

}  // namespace

std::vector<DrawItem> BuildDrawList() { return Builder().Run(); }

Rect VisibleRect(const DrawItem& item) {
  Rect world = item.frame.WorldRect();
  return item.clipped ? Intersect(world, item.clip) : world;
}

}  // namespace sprout::engine
