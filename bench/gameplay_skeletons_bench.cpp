// Posing 1 000 skeletons of 30 bones each per frame (animation state, pose, world transforms),
// through the skeletal-animation component in the real frame loop: first with linear keys, then
// with every skeleton crossfading from those into the same keys on Bezier curves. Prints
// milliseconds per frame for each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture.h"
#include "engine/skeleton/SkeletonAnimation.h"

using namespace sprout::engine;

namespace {

constexpr int kSkeletons = 1000;
constexpr int kBones = 30;

// A chain of 30 bones, each with a slot, every bone turning and every tenth moving in "walk" (linear
// keys) and in "stride" (the same keys on curves).
std::string ChainSkeleton() {
  std::string bones, slots, attachments, timelines;
  for (int i = 0; i < kBones; ++i) {
    std::string n = "b" + std::to_string(i);
    bones += (i ? "," : "") + std::string("{\"name\":\"") + n + "\"" + (i ? ",\"parent\":\"b" + std::to_string(i - 1) + "\"" : "") +
             ",\"x\":1}";
    slots += (i ? "," : "") + std::string("{\"name\":\"s") + std::to_string(i) + "\",\"bone\":\"" + n + "\",\"attachment\":\"p\"}";
    attachments += (i ? "," : "") + std::string("\"s") + std::to_string(i) + "\":{\"p\":{\"region\":\"dot\"}}";
    timelines += (i ? "," : "") + std::string("\"") + n +
                 "\":{\"rotate\":[{\"time\":0,\"angle\":0CURVE},{\"time\":0.5,\"angle\":20CURVE},"
                 "{\"time\":1,\"angle\":0}]" +
                 (i % 10 == 0 ? ",\"translate\":[{\"time\":0,\"x\":0,\"y\":0CURVE},{\"time\":1,\"x\":1,\"y\":2}]" : "") +
                 "}";
  }
  std::string curved = timelines;
  for (size_t at; (at = curved.find("CURVE")) != std::string::npos;)
    curved.replace(at, 5, ",\"curve\":[0.25,0,0.75,1]");
  for (size_t at; (at = timelines.find("CURVE")) != std::string::npos;) timelines.erase(at, 5);
  return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"attachments\":{" + attachments +
         "},\"animations\":{\"walk\":{\"bones\":{" + timelines + "}},\"stride\":{\"bones\":{" + curved + "}}}}";
}

}  // namespace

int main() {
  Log::Instance().SetStderr(false);
  Loop& loop = Loop::Instance();
  loop.SetUncapped(true);
  loop.SetFixedFrameTime(1.0f / 60.0f);
  auto page = std::make_shared<Texture>("page", RgbaImage{4, 4, std::vector<uint8_t>(64, 255)});
  auto atlas = std::make_shared<SpriteAtlas>(
      "atlas", page, std::vector<std::shared_ptr<Sprite>>{std::make_shared<Sprite>("dot", page, SpriteRect{0, 0, 4, 4}, Vector2{0.5f, 0.5f})});
  std::string json = ChainSkeleton();
  std::string error;
  auto data = SkeletonData::Parse(json, error);
  if (!data) {
    std::fprintf(stderr, "skeleton: %s\n", error.c_str());
    return 1;
  }
  std::vector<AnimationState*> states;
  for (int i = 0; i < kSkeletons; ++i) {
    auto* animation = Node::Create("Hero")->AddComponent<SkeletonAnimation>();
    animation->Initialize(data, atlas);
    states.push_back(animation->GetAnimationState());
    states.back()->SetAnimation(0, "walk", true);
  }
  auto measure = [&](const char* what) {
    loop.RunFrame();
    double best = 1e30;
    for (int round = 0; round < 20; ++round) {
      auto t0 = std::chrono::steady_clock::now();
      loop.RunFrames(10);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      best = std::min(best, ms / 10);
    }
    std::printf("posing %d skeletons of %d bones%s: %.3f ms per frame (%.1f ns per bone)\n", kSkeletons, kBones, what,
                best, best * 1e6 / (kSkeletons * kBones));
  };
  measure("");
  for (AnimationState* state : states) {
    state->defaultMix = 1e6f;  // crossfading for the whole run
    state->SetAnimation(0, "stride", true);
  }
  measure(", crossfading into curved keys");
  return 0;
}
