#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/tween/Tween.h"
#include "lua/Callback.h"
#include "ui/UILayer.h"

namespace sprout {

// A list or grid of any length drawn with a small fixed pool of item nodes. Scrolling moves each
// pool item to the slot it now stands for and tells the listener which data index it shows; no
// node is made or destroyed while scrolling. Each pool item keeps one residue class of indices
// (index mod pool size), so the recycle order is the pool order.
class UIScrollViewLoop : public engine::Component {
 public:
  using UpdateListener = lua::Callback<void(UILayer* item, int oldIndex, int newIndex)>;
  enum class Mode { Vertical, Horizontal, None };

  engine::Ref<engine::ScrollRect> mScroll;
  // The visible window; the scroll view's child "Viewport" when not set.
  engine::Ref<engine::RectTransform> mViewport;
  // Supplies cell size, spacing, padding and constraint; its node is the scrolled content.
  engine::Ref<engine::GridLayoutGroup> mGridLayout;
  std::vector<engine::Ref<UILayer>> mItems;
  int MaxCount = -1;
  int mCurrStartIndex = -1;
  bool IsSameRefresh = true;
  UpdateListener mOnUpdateListener;

  // The pool from a script's sequence of layers.
  void SetLuaTable(const std::vector<UILayer*>& items) { SetItemList(items); }
  void SetItemList(const std::vector<UILayer*>& items);
  void SetMaxCount(int maxCount, bool isNowRefresh);
  // Scrolls so that line `startIndex` (1-based) is at the top, as far as the content allows.
  void UpdateStartIndex(int startIndex);
  // Scrolls so that the line holding data index `index` (0-based, as the listener reports it;
  // clamped to the entries) is at the top, as far as the content allows. With a duration above 0
  // it glides there over that many seconds; a drag or another jump takes over from a glide.
  void JumpToIndex(int index, float duration = 0);
  void AddUpdateListener(UpdateListener onUpdateListener) { mOnUpdateListener = std::move(onUpdateListener); }
  // The live pool items, in pool order.
  std::vector<UILayer*> Items() const;

  // Runs on every value change of the scroll view; places items when the first line changed.
  void OnMoveScrollCall();

  Mode GetMode() const;
  // Items per line (at least 1).
  int XViewCount() const;
  // Centre of the cell of data index i, in the content's top-left-anchored space.
  engine::Vector2 SlotPosition(int64_t index) const;
  // The data index a cell centre at `position` stands for.
  int64_t IndexOfPosition(engine::Vector2 position) const;
  engine::RectTransform* Content() const;
  engine::RectTransform* Viewport() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  struct Cells {
    float cw = 0, ch = 0, sx = 0, sy = 0;
    float left = 0, right = 0, top = 0, bottom = 0;
  };
  Cells GetCells() const;
  // The content position that puts line `line` (0-based) at the top, clamped to the content.
  engine::Vector2 OffsetOfLine(double line) const;
  void StopGlide();
  void UpdateStart(int start);
  void OnItemUpdate(UILayer* item, int64_t oldIndex, int64_t newIndex);

  int scrollListener_ = 0;
  engine::TweenHandle glide_;
};

}  // namespace sprout
