// A frame of a scene with 1 000 sprite renderers and 10 particle systems of 1 000 particles, against
// the same scene without the renderers. A frame is the loop's step (the particles simulate in
// both) plus the pass a draw starts with: every enabled renderer in drawing order and its world
// bounds. Prints both times per frame and their ratio (the renderers' cost).
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/SpriteRenderer.h"

using namespace sprout::engine;

namespace {

constexpr int kSprites = 1000, kSystems = 10, kParticles = 1000, kFrames = 300;

Node* BuildScene(bool withRenderers) {
  Node* root = Node::Create(withRenderers ? "WithRenderers" : "Plain");
  auto material = std::make_shared<Material>("sprite", Shader::kDefaultUI);
  for (int i = 0; i < kSprites; ++i) {
    Node* n = Node::Create("Sprite", root);
    n->localPosition = {float(i % 40) * 20, float(i / 40) * 20, 0};
    if (!withRenderers) continue;
    auto* sprite = n->AddComponent<SpriteRenderer>();
    sprite->size = {16, 16};
    sprite->sortingOrder = i % 3;
    sprite->SetSharedMaterial(material);
  }
  for (int i = 0; i < kSystems; ++i) {
    Node* n = Node::Create("Effect", root);
    n->localPosition = {float(i) * 60, 300, 0};
    auto* system = n->AddComponent<ParticleSystem>();
    system->maxParticles = kParticles;
    system->startLifetime = 1e6f;  // every particle stays: 1 000 simulated each frame
    system->emissionRate = 0;
    system->randomSeed = uint32_t(i + 1);
    system->Emit(kParticles);
    if (withRenderers) n->AddComponent<ParticleSystemRenderer>()->SetSharedMaterial(material);
  }
  return root;
}

double SecondsPerFrame(bool withRenderers, size_t& drawn) {
  Node* root = BuildScene(withRenderers);
  Loop::Instance().RunFrames(5);  // wake, start, settle
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      Loop::Instance().RunFrames(1);
      drawn = 0;
      for (Renderer* r : Renderer::InDrawingOrder()) drawn += r->bounds().empty ? 0 : 1;
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kFrames);
  }
  root->Destroy();
  Loop::Instance().RunFrames(1);
  return best;
}

}  // namespace

int main() {
  Loop::Instance().SetUncapped(true);
  Loop::Instance().SetFixedFrameTime(1.0f / 60.0f);
  size_t plainDrawn = 0, drawn = 0;
  double plain = SecondsPerFrame(false, plainDrawn);
  double rendered = SecondsPerFrame(true, drawn);
  std::printf("frame of %d sprites and %d x %d particles: %.1f us without renderers, %.1f us with %zu renderers, ratio %.2f\n",
              kSprites, kSystems, kParticles, plain * 1e6, rendered * 1e6, drawn, rendered / plain);
  return 0;
}
