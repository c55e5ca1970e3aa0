// Pointer hit testing on a tree of 5 000 UI nodes (a screen canvas, 50 panels with 99 images
// each, some panels with their own sorting): time per ray cast and per full click.
#include <chrono>
#include <cstdio>
#include <random>

#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

using namespace sprout::engine;

int main() {
  Node* root = Node::Create("Canvas");
  root->localPosition = {375, 750, 0};
  root->AddComponent<RectTransform>()->SetSizeDelta({750, 1500});
  root->AddComponent<Canvas>();
  root->AddComponent<GraphicRaycaster>();
  std::mt19937 random(11);
  int nodes = 1;
  int clicks = 0;
  for (int p = 0; p < 50; ++p) {
    Node* panel = Node::Create("Panel", root);
    auto* rt = panel->AddComponent<RectTransform>();
    rt->SetSizeDelta({300, 300});
    rt->SetAnchoredPosition({float(random() % 450) - 225, float(random() % 1200) - 600});
    if (p % 5 == 0) {
      auto* canvas = panel->AddComponent<Canvas>();
      canvas->overrideSorting = true;
      canvas->sortingOrder = p;
    }
    ++nodes;
    for (int i = 0; i < 99; ++i, ++nodes) {
      Node* item = Node::Create("Item", panel);
      auto* irt = item->AddComponent<RectTransform>();
      irt->SetSizeDelta({30, 30});
      irt->SetAnchoredPosition({float(i % 10) * 30 - 135, float(i / 10) * 30 - 135});
      item->AddComponent<Image>();
      if (i % 3 == 0) item->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    }
  }
  Loop::Instance().RunFrames(1);

  EventSystem& events = EventSystem::Current();
  std::uniform_real_distribution<float> x(0, 750), y(0, 1500);
  const int kEvents = 2000;
  int hits = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; ++i) hits += events.Raycast({x(random), y(random)}) != nullptr;
  double raycast = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kEvents;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; ++i) events.Click({x(random), y(random)});
  // A click is a press and a release: two hit tests and the handler walk.
  double click = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kEvents;
  std::printf("hit test on %d UI nodes: %.1f us per ray cast (%d of %d hit), %.1f us per click (%d button clicks)\n", nodes, raycast * 1e6,
              hits, kEvents, click * 1e6, clicks);
  Loop::Instance().Shutdown();
  return 0;
}
