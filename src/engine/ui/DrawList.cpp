/*
 * Flattens the active scene into a list of graphics in drawing order. A recursive walk carries
 * inherited state (frame, opacity, clipping, sorting group) down the tree and files each graphic
 * under its group; the groups are then sorted and joined. Drawing and hit testing share this walk,
 * so what is on top for the eye is also on top for the pointer. A hit test only adds a point that
 * filters the items as they are made.
 */
#include "engine/ui/DrawList.h"

#include <algorithm>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"

namespace sprout::engine {

namespace {

// Rectangles that do not meet give a size of 0, not a negative one: spans 0..10 and 20..30 give x
// = 20 and width 0.
Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect Visible(const DrawItem& item) {
  Rect world = item.frame.WorldRect();
  return item.clipped ? Intersect(world, item.clip) : world;
}

// The clip counts as well as the frame, so the part of a graphic hidden by a mask takes no hits.
bool Hits(const DrawItem& item, Vector2 p) {
  if (!item.raycastable) return false;
  Rect r = Visible(item);
  return r.width > 0 && r.height > 0 && r.Contains(p);
}

// The items of one sorting group in the order of the walk. sequence is the order in which groups
// were met and settles ties of depth and order.
struct Group {
  float depth = 0;
  int order = 0;
  int sequence = 0;
  const Camera* camera = nullptr;
  std::vector<DrawItem> items;
};

// What a node hands down to its children. It is passed by value, so a change reaches the subtree
// but not the siblings. group is an index because groups_ may reallocate as it grows; -1 means no
// enabled canvas has been met yet, and graphics there are left out.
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
  // With a point, only the ray-cast targets over it are kept (a hit test needs no more).
  explicit Builder(const Vector2* point = nullptr) : point_(point) {}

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
  // What a component is to the walk, worked out once per concrete type: casts are dear and the
  // walk meets every component of the UI on every ray cast.
  enum class Kind { Other, Rect, Graphic, Canvas, Raycaster, Group, Mask };
  // Looks up the exact type of the component; a subclass takes the kind of the first cast that
  // succeeds. A type's kind cannot change, so entries stay valid for good.
  static Kind KindOf(Component* p) {
    static std::unordered_map<const std::type_info*, Kind> kinds;
    const std::type_info* type = &typeid(*p);
    auto it = kinds.find(type);
    if (it != kinds.end()) return it->second;
    Kind kind = dynamic_cast<RectTransform*>(p)      ? Kind::Rect
                : dynamic_cast<engine::Graphic*>(p)  ? Kind::Graphic
                : dynamic_cast<Canvas*>(p)           ? Kind::Canvas
                : dynamic_cast<GraphicRaycaster*>(p) ? Kind::Raycaster
                : dynamic_cast<CanvasGroup*>(p)      ? Kind::Group
                : dynamic_cast<RectMask2D*>(p)       ? Kind::Mask
                                                     : Kind::Other;
    kinds.emplace(type, kind);
    return kind;
  }

  struct Parts {
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    CanvasGroup* group = nullptr;
    RectMask2D* mask = nullptr;
    bool graphics = false;
  };
  // Gathers what the walk needs from a node in one pass. Should a kind occur twice, the last one
  // counts; graphics are merely flagged, since Visit goes through them itself.
  static Parts Classify(const Node& node) {
    Parts parts;
    for (auto& c : node.Components()) {
      Component* p = c.get();
      if (p->IsDestroying()) continue;
      switch (KindOf(p)) {
        case Kind::Rect: parts.rect = static_cast<RectTransform*>(p); break;
        case Kind::Graphic: parts.graphics = true; break;
        case Kind::Canvas: parts.canvas = static_cast<Canvas*>(p); break;
        case Kind::Raycaster: parts.raycaster = static_cast<GraphicRaycaster*>(p); break;
        case Kind::Group: parts.group = static_cast<CanvasGroup*>(p); break;
        case Kind::Mask: parts.mask = static_cast<RectMask2D*>(p); break;
        case Kind::Other: break;
      }
    }
    return parts;
  }

  // The order of the steps matters. Canvas, ray-caster and group come before the graphics, so they
  // affect those on their own node; the mask comes after, so it clips only the nodes below.
  void Visit(Node& node, State state) {
    if (!node.ActiveInHierarchy() || node.IsDestroying()) return;
    Parts parts = Classify(node);
    // A rect with no frame above it uses its own frame. A node without a rect breaks the chain,
    // and its own graphics are not listed.
    if (parts.rect) state.frame = state.frame ? parts.rect->FrameIn(*state.frame) : parts.rect->Frame();
    else state.frame.reset();

    if (Canvas* canvas = parts.canvas; canvas && canvas->Enabled()) {
      // A nested canvas without overrideSorting opens no group, and its graphics join the one
      // around it.
      if (state.group < 0 || canvas->overrideSorting) {
        Group g;
        const Camera* camera = canvas->worldCamera.Get();
        // A nested group without a camera takes that of the group around it, and with it the depth
        // and culling mask.
        if (!camera && state.group >= 0) camera = groups_[size_t(state.group)].camera;
        g.camera = camera;
        g.depth = camera ? camera->depth : 0;
        g.order = canvas->sortingOrder;
        g.sequence = int(groups_.size());
        state.group = int(groups_.size());
        groups_.push_back(std::move(g));
      }
    }
    if (parts.raycaster && parts.raycaster->Enabled()) state.raycaster = true;
    if (CanvasGroup* group = parts.group; group && group->Enabled()) {
      // Groups of 0.5 inside 0.5 give 0.25; if the inner one ignores its parents, the result is
      // 0.5.
      state.alpha = group->ignoreParentGroups ? group->alpha : state.alpha * group->alpha;
      state.blocks = group->ignoreParentGroups ? group->blocksRaycasts : state.blocks && group->blocksRaycasts;
    }

    if (parts.graphics && state.group >= 0 && state.frame) {
      Group& g = groups_[size_t(state.group)];
      // The layer is tested per node, so children of an unseen node are still visited and judged
      // by their own layer.
      if (!g.camera || g.camera->Sees(node.Layer())) {
        for (auto& c : node.Components()) {
          if (c->IsDestroying() || !c->Enabled() || KindOf(c.get()) != Kind::Graphic) continue;
          auto* graphic = static_cast<engine::Graphic*>(c.get());
          DrawItem item;
          item.graphic = graphic;
          item.frame = *state.frame;
          item.alpha = state.alpha;
          item.clipped = state.clipped;
          item.clip = state.clip;
          item.raycastable = graphic->raycastTarget && state.raycaster && state.blocks;
          if (point_ && !Hits(item, *point_)) continue;
          g.items.push_back(item);
        }
      }
    }

    if (parts.mask && parts.mask->Enabled() && state.frame) {
      Rect world = state.frame->WorldRect();
      // Nested masks narrow the clip; an inner one cannot show what an outer one hides.
      state.clip = state.clipped ? Intersect(state.clip, world) : world;
      state.clipped = true;
    }
    for (size_t i = 0; i < node.ChildCount(); ++i) Visit(*node.GetChild(i), state);
  }

  // Null when building the draw list. Otherwise it points at the caller's value, which must
  // outlive Run.
  const Vector2* point_;
  std::vector<Group> groups_;
};

}  // namespace

std::vector<DrawItem> BuildDrawList() { return Builder().Run(); }
std::vector<DrawItem> BuildHitList(Vector2 screenPoint) { return Builder(&screenPoint).Run(); }

}  // namespace sprout::engine
