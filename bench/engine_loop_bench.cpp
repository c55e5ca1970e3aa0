// One frame over 100 000 components whose Update is empty, against a plain loop of virtual calls
// over the same objects. Prints nanoseconds per component update and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"

using namespace sprout::engine;

namespace {

int sink = 0;

class Empty : public Component {
 public:
  void Update() override { ++sink; }
};

template <typename F>
double Seconds(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  constexpr int kComponents = 100000;
  constexpr int kRepetitions = 200;
  Log::Instance().SetStderr(false);
  Loop& loop = Loop::Instance();
  loop.SetUncapped(true);
  loop.SetFixedFrameTime(1.0f / 60.0f);

  // Spread over nodes the way a scene is: a few components per node.
  std::vector<Component*> components;
  Node* root = Node::Create("root");
  for (int i = 0; i < kComponents; ++i) {
    static Node* node = nullptr;
    if (i % 4 == 0) node = Node::Create("n", root);
    components.push_back(node->AddComponent<Empty>());
  }
  loop.RunFrame();  // Start every component once

  // Interleaved best-of runs, so a busy machine slows both sides alike.
  double frame = 1e9, plain = 1e9;
  for (int r = 0; r < kRepetitions; ++r) {
    frame = std::min(frame, Seconds([&] { loop.RunFrame(); }));
    plain = std::min(plain, Seconds([&] {
      for (Component* c : components) c->Update();
    }));
  }

  std::printf("frame loop: %d components, one frame %.3f ms, %.2f ns per component update\n", kComponents,
              frame * 1e3, frame * 1e9 / kComponents);
  std::printf("plain virtual calls: %.3f ms, %.2f ns per call\n", plain * 1e3, plain * 1e9 / kComponents);
  std::printf("ratio frame/plain: %.2f (target <= 2)\n", frame / plain);
  return sink == 0;
}
