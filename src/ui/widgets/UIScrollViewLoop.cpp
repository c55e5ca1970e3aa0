/*
 * Shows a long list with a small pool of items, moving them to the lines in view as the content
 * scrolls. The disabled grid supplies cell sizes, spacing and padding, and its node is the content
 * that moves. SetItemList hands over the pool and SetMaxCount sizes the content and starts a pass.
 * After that, scroll changes reach OnMoveScrollCall, which works out the first line in view and
 * calls UpdateStart when it differs. UpdateStart places the items and tells the listener which
 * entry each now shows.
 */
#include "ui/widgets/UIScrollViewLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "engine/Node.h"

namespace sprout {

using engine::RectTransform;
using engine::Vector2;

namespace {

// floor(num / den) as a whole number; 0 when the ratio has no value (an empty cell size), and
// kept far inside the integer range so positions from outside cannot overflow an index.
int64_t FloorRatio(double num, double den) {
  if (den == 0) return 0;
  // Rounds down, not toward zero: -30 over 110 gives -1, where a plain cast would give 0 and take
  // a position before the first cell for the first cell.
  double r = std::floor(num / den);
  if (!std::isfinite(r)) return 0;
  return int64_t(std::clamp(r, -1e12, 1e12));
}

int ToInt(int64_t v) {
  return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void UIScrollViewLoop::Awake() {
  // Minus one means not set yet. The first SetMaxCount therefore always sizes the content, even
  // for a count of 0, and the first pass always runs.
  MaxCount = -1;
  mCurrStartIndex = -1;
  // The grid is kept as a source of measures only. Left enabled, it would lay out the items itself
  // and undo the positions set here.
  if (engine::GridLayoutGroup* grid = mGridLayout.Get()) grid->SetEnabled(false);
  if (engine::ScrollRect* scroll = mScroll.Get()) {
    engine::Ref<UIScrollViewLoop> self(this);
    scrollListener_ = scroll->onValueChanged.AddListener([self](Vector2) {
      UIScrollViewLoop* loop = self.Get();
      if (!loop) return;
      engine::ScrollRect* scroll = loop->mScroll.Get();
      // A glide's own steps arrive here too, so stopping it without the drag test would end it at
      // its first step.
      if (scroll && scroll->Dragging()) loop->StopGlide();  // the finger wins over a glide
      loop->OnMoveScrollCall();
    });
  }
  IsSameRefresh = true;
}

void UIScrollViewLoop::OnDestroy() {
  StopGlide();
  if (engine::ScrollRect* scroll = mScroll.Get()) scroll->onValueChanged.RemoveListener(scrollListener_);
}

UIScrollViewLoop::Mode UIScrollViewLoop::GetMode() const {
  engine::ScrollRect* scroll = mScroll.Get();
  if (!scroll) return Mode::None;
  // Vertical wins when the scroll view allows both directions.
  if (scroll->vertical) return Mode::Vertical;
  if (scroll->horizontal) return Mode::Horizontal;
  return Mode::None;
}

UIScrollViewLoop::Cells UIScrollViewLoop::GetCells() const {
  Cells c;
  if (engine::GridLayoutGroup* grid = mGridLayout.Get()) {
    // Filled by position, so the order must match the fields of Cells.
    c = {grid->cellSize.x, grid->cellSize.y, grid->spacing.x, grid->spacing.y, float(grid->padding.left),
         float(grid->padding.right), float(grid->padding.top), float(grid->padding.bottom)};
  }
  return c;
}

int UIScrollViewLoop::XViewCount() const {
  int64_t count = 1;
  engine::GridLayoutGroup* grid = mGridLayout.Get();
  if (grid && grid->constraint == engine::GridLayoutGroup::Constraint::FixedColumnCount) {
    count = grid->constraintCount;
  } else if (GetMode() != Mode::Vertical) {
    count = 1;
  } else {
    Cells c = GetCells();
    // mScroll is not null here, since GetMode gives Vertical only when there is a scroll view.
    RectTransform* own = mScroll->node().GetComponent<RectTransform>();
    float width = own ? own->Size().x : 0;
    // One spacing is added because n cells have n - 1 gaps. With width 440, left padding 10, cells
    // of 100 and spacing 10, 440 / 110 gives 4; without it, 430 / 110 would give 3.
    count = FloorRatio(width - c.left + c.sx, c.sx + c.cw);
  }
  // At least 1, because callers divide by this count.
  return ToInt(std::max<int64_t>(count, 1));
}

Vector2 UIScrollViewLoop::SlotPosition(int64_t index) const {
  Cells c = GetCells();
  int64_t line = 0, column = 0;
  switch (GetMode()) {
    case Mode::Vertical: {
      int64_t perLine = XViewCount();
      line = index / perLine;
      column = index % perLine;
      break;
    }
    case Mode::Horizontal: column = index; break;
    case Mode::None: break;
  }
  return {float(c.cw * 0.5 + c.left + double(c.cw + c.sx) * double(column)),
          float(-(c.ch * 0.5 + c.top + double(c.ch + c.sy) * double(line)))};
}

int64_t UIScrollViewLoop::IndexOfPosition(Vector2 p) const {
  Cells c = GetCells();
  int64_t column = FloorRatio(p.x - (c.cw * 0.5 + c.left), c.cw + c.sx);
  switch (GetMode()) {
    case Mode::Vertical: return column + FloorRatio(-(c.ch * 0.5 + c.top + p.y), c.ch + c.sy) * XViewCount();
    case Mode::Horizontal: return column;
    case Mode::None: return 0;
  }
  return 0;
}

RectTransform* UIScrollViewLoop::Content() const {
  engine::GridLayoutGroup* grid = mGridLayout.Get();
  return grid ? grid->node().GetComponent<RectTransform>() : nullptr;
}

RectTransform* UIScrollViewLoop::Viewport() const {
  if (RectTransform* v = mViewport.Get()) return v;
  engine::ScrollRect* scroll = mScroll.Get();
  if (!scroll) return nullptr;
  if (engine::Node* child = scroll->node().Find("Viewport")) return child->GetComponent<RectTransform>();
  return nullptr;
}

// Only stores and shapes the items; a later pass places them. Null entries keep their place in the
// pool, and the anchors and pivot set here are what SlotPosition counts on.
void UIScrollViewLoop::SetItemList(const std::vector<UILayer*>& items) {
  mItems.clear();
  Cells c = GetCells();
  for (UILayer* item : items) {
    mItems.emplace_back(item);
    if (!item) continue;
    if (RectTransform* rt = item->node().GetComponent<RectTransform>()) {
      rt->SetAnchorMin({0, 1});
      rt->SetAnchorMax({0, 1});
      rt->SetPivot({0.5f, 0.5f});
      rt->SetSizeDelta({c.cw, c.ch});
    }
  }
}

std::vector<UILayer*> UIScrollViewLoop::Items() const { return engine::LiveObjects(mItems); }

void UIScrollViewLoop::SetMaxCount(int maxCount, bool isNowRefresh) {
  if (maxCount < 0) {
    engine::LogWarning("UIScrollViewLoop: a count of " + std::to_string(maxCount) + " entries is taken as 0");
    maxCount = 0;
  }
  if (maxCount != MaxCount) {
    MaxCount = maxCount;
    RectTransform* viewport = Viewport();
    Vector2 view = viewport ? viewport->Size() : Vector2{};
    Cells c = GetCells();
    Vector2 size;
    switch (GetMode()) {
      case Mode::Vertical: {
        // A part-filled last line needs full height: 10 entries at four per line make 3 lines.
        // With cells 80 high, spacing 5 and padding 20 + 20, the height is 85 * 3 + 40 - 5 = 290.
        double lines = std::ceil(double(maxCount) / double(XViewCount()));
        size = {view.x, float((c.ch + c.sy) * lines + (c.top + c.bottom) - c.sy)};
        break;
      }
      case Mode::Horizontal: size = {float(double(c.cw + c.sx) * maxCount + (c.left + c.right) - c.sx), view.y}; break;
      case Mode::None: break;
    }
    // Spacing counts only between cells: with no entries the padding alone, never below nothing.
    size = {std::max(size.x, 0.0f), std::max(size.y, 0.0f)};
    if (RectTransform* content = Content()) {
      content->SetAnchorMin({0, 1});
      content->SetAnchorMax({0, 1});
      content->SetPivot({0, 1});
      content->SetSizeDelta(size);
    }
  }
  // Keeps the scroll position and calls UpdateStart directly, as OnMoveScrollCall would skip an
  // unchanged line. Otherwise the list goes back to its first line.
  if (isNowRefresh && mCurrStartIndex != -1) {
    IsSameRefresh = true;
    UpdateStart(mCurrStartIndex);
  } else {
    UpdateStartIndex(1);
  }
}

Vector2 UIScrollViewLoop::OffsetOfLine(double line) const {
  RectTransform* viewport = Viewport();
  RectTransform* content = Content();
  Vector2 view = viewport ? viewport->Size() : Vector2{};
  Vector2 whole = content ? content->Size() : Vector2{};
  Cells c = GetCells();
  // A line before the first stays at the top: the content never starts below the view's top.
  double lines = std::max(line, 0.0);
  switch (GetMode()) {
    case Mode::Vertical: return {0, float(std::min((c.ch + c.sy) * lines, double(std::max(whole.y - view.y, 0.0f))))};
    case Mode::Horizontal: return {-float(std::min((c.cw + c.sx) * lines, double(std::max(whole.x - view.x, 0.0f)))), 0};
    case Mode::None: break;
  }
  return {};
}

void UIScrollViewLoop::StopGlide() {
  if (glide_) glide_->Kill();
  glide_.reset();
}

void UIScrollViewLoop::UpdateStartIndex(int startIndex) {
  StopGlide();
  IsSameRefresh = true;
  if (RectTransform* content = Content()) content->SetAnchoredPosition(OffsetOfLine(double(startIndex) - 1));
  // No computed start is ever -1, so the call below runs a full pass even when the line is the
  // same.
  mCurrStartIndex = -1;
  OnMoveScrollCall();
}

void UIScrollViewLoop::JumpToIndex(int index, float duration) {
  // MaxCount may be -1 or 0; the inner max keeps the upper bound at 0 or more, as clamp requires.
  int64_t entry = std::clamp<int64_t>(index, 0, std::max(MaxCount, 1) - 1);
  int64_t line = GetMode() == Mode::Vertical ? entry / XViewCount() : entry;
  RectTransform* content = Content();
  if (!(duration > 0) || !content) {
    UpdateStartIndex(ToInt(line + 1));
    return;
  }
  StopGlide();
  Vector2 from = content->AnchoredPosition(), to = OffsetOfLine(double(line));
  engine::Ref<RectTransform> moved(content);
  // One tween over progress carries both axes; the scroll view's own change report places the items.
  glide_ = engine::Tweens::To(
      [] { return 0.0f; },
      [moved, from, to](float t) {
        if (RectTransform* rt = moved.Get())
          rt->SetAnchoredPosition({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
      },
      1.0f, duration, this);
}

void UIScrollViewLoop::OnMoveScrollCall() {
  if (mItems.empty()) return;
  RectTransform* content = Content();
  Vector2 position = content ? content->AnchoredPosition() : Vector2{};
  Vector2 whole = content ? content->Size() : Vector2{};
  Cells c = GetCells();
  int64_t start = 0;
  switch (GetMode()) {
    case Mode::Vertical: {
      float p = std::clamp(position.y, 0.0f, std::max(whole.y, 0.0f));
      // A line stops being first once its cell has scrolled out, without waiting for the gap after
      // it. With top 20, height 80 and spacing 5, position 100 gives (100 - 20 + 5) / 85 = 1.
      // Inside the top padding the result can be -1, which is raised to 0 below.
      start = FloorRatio(p - c.top + c.sy, c.sy + c.ch);
      break;
    }
    case Mode::Horizontal: {
      float p = std::clamp(-position.x, 0.0f, std::max(whole.x, 0.0f));
      start = FloorRatio(p - c.left + c.sx, c.sx + c.cw);
      break;
    }
    case Mode::None: break;
  }
  start = std::max<int64_t>(start, 0);
  if (start != mCurrStartIndex) UpdateStart(ToInt(start));
}

void UIScrollViewLoop::UpdateStart(int start) {
  mCurrStartIndex = start;
  // A copy: the listener may hand over a new pool or count while this pass runs.
  std::vector<engine::Ref<UILayer>> pool = mItems;
  int64_t first = int64_t(start) * XViewCount();
  int64_t n = int64_t(pool.size());
  for (int64_t i = first; i < first + n; ++i) {
    // The pool works as a ring, so an entry keeps its item while it stays in range. With 6 items,
    // two per line and start 1, entries 2 to 7 use items 2, 3, 4, 5, 0, 1, and only items 0 and 1
    // move.
    UILayer* item = pool[size_t(i % n)].Get();
    if (!item) continue;
    bool shown = i >= 0 && i < MaxCount;
    if (item->node().ActiveSelf() != shown) item->node().SetActive(shown);
    if (!shown) continue;
    RectTransform* rt = item->node().GetComponent<RectTransform>();
    if (!rt) continue;
    // Must be read before the move, since the item's position is the only record of the entry it
    // showed.
    int64_t old = IndexOfPosition(rt->AnchoredPosition());
    rt->SetAnchoredPosition(SlotPosition(i));
    if (i != old || IsSameRefresh) OnItemUpdate(item, old, i);
  }
  IsSameRefresh = false;
}

// The old index may be negative or lie outside the list, for example for an item not placed
// before, so listeners should not use it unchecked.
void UIScrollViewLoop::OnItemUpdate(UILayer* item, int64_t oldIndex, int64_t newIndex) {
  if (newIndex >= 0 && mOnUpdateListener) mOnUpdateListener(item, ToInt(oldIndex), ToInt(newIndex));
}

}  // namespace sprout
