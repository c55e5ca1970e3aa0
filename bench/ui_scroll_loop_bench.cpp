// Scrolling a recycling list with a 12-item pool: the same 4 000 drag steps down lists of 1 000,
// 100 000 and 1 000 000 entries. Prints the time per scroll event and the listener calls per event
// for each; the work is meant to follow what is visible, not the length, so the three times match.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Node.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/widgets/UIScrollViewLoop.h"

using namespace sprout;
using namespace sprout::engine;

namespace {

constexpr int kPool = 12;
constexpr int kEvents = 4000;
constexpr float kStep = 19;  // pixels per drag step: a new line every four to five steps

struct List {
  Node* root = nullptr;
  ScrollRect* scroll = nullptr;
  UIScrollViewLoop* loop = nullptr;
  std::shared_ptr<long> calls = std::make_shared<long>(0);
};

List Make(int entries) {
  List list;
  list.root = Node::Create("List");
  list.root->SetActive(false);  // fields first, then it wakes
  list.root->AddComponent<RectTransform>()->SetSizeDelta({600, 1000});
  list.scroll = list.root->AddComponent<ScrollRect>();
  list.scroll->horizontal = false;
  list.scroll->movementType = ScrollRect::MovementType::Unrestricted;
  Node* viewport = Node::Create("Viewport", list.root);
  viewport->AddComponent<RectTransform>()->Stretch();
  Node* content = Node::Create("Content", viewport);
  auto* contentRect = content->AddComponent<RectTransform>();
  auto* grid = content->AddComponent<GridLayoutGroup>();
  grid->cellSize = {560, 80};
  grid->spacing = {0, 8};
  grid->padding = {20, 20, 10, 10};
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid->constraintCount = 1;
  list.scroll->content = contentRect;
  list.scroll->viewport = viewport->GetComponent<RectTransform>();
  list.loop = list.root->AddComponent<UIScrollViewLoop>();
  list.loop->mScroll = list.scroll;
  list.loop->mGridLayout = grid;
  list.root->SetActive(true);
  std::vector<UILayer*> items;
  for (int i = 0; i < kPool; ++i) {
    Node* item = Node::Create("Item" + std::to_string(i), content);
    item->AddComponent<RectTransform>();
    item->AddComponent<Image>();
    items.push_back(item->AddComponent<UILayer>());
  }
  list.loop->SetLuaTable(items);
  list.loop->AddUpdateListener([calls = list.calls](UILayer*, int, int) { ++*calls; });
  list.loop->SetMaxCount(entries, false);
  return list;
}

// Seconds for kEvents drag steps down the list, as the pointer would deliver them.
double Scroll(List& list) {
  PointerEventData drag;
  list.scroll->OnBeginDrag(drag);
  drag.delta = {0, kStep};
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; ++i) list.scroll->OnDrag(drag);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  list.scroll->OnEndDrag(drag);
  return seconds;
}

}  // namespace

int main() {
  std::printf("recycling list, %d-item pool, %d drag steps of %.0f px:\n", kPool, kEvents, kStep);
  for (int entries : {1000, 100000, 1000000}) {
    double best = 1e9;
    long calls = 0;
    for (int round = 0; round < 5; ++round) {
      List list = Make(entries);
      *list.calls = 0;
      best = std::min(best, Scroll(list));
      calls = *list.calls;
      list.root->Destroy();
    }
    std::printf("  %8d entries: %.3f us per scroll event, %.2f listener calls per event\n", entries, best / kEvents * 1e6,
                double(calls) / kEvents);
  }
  return 0;
}
