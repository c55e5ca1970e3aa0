// Posing 1 000 skeletons of 30 bones each per frame (animation state, pose, world transforms),
// through the skeletal-animation component in the real frame loop. Prints milliseconds per frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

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

// A chain of 30 bones, each with a slot, every bone turning and every tenth moving in "walk".
std::string ChainSkeleton() {
  std::string bones, slots, attachments, timelines;
  for (int i = 0; i < kBones; ++i) {
    std::string n = "b" + std::to_string(i);
    // Only the first bone has no comma before it and no parent. For i = 1 this appends
    // ,{"name":"b1","parent":"b0","x":1}, so a parent is listed before its child.
    bones += (i ? "," : "") + std::string("{\"name\":\"") + n + "\"" + (i ? ",\"parent\":\"b" + std::to_string(i - 1) + "\"" : "") +
             ",\"x\":1}";
    slots += (i ? "," : "") + std::string("{\"name\":\"s") + std::to_string(i) + "\",\"bone\":\"" + n + "\",\"attachment\":\"p\"}";
    // Slot and attachment names must match the slots above, and the region "dot" must match the
    // sprite name given to the atlas in main.
    attachments += (i ? "," : "") + std::string("\"s") + std::to_string(i) + "\":{\"p\":{\"region\":\"dot\"}}";
    // The rotation goes from 0 to 20 and back to 0 within one second, so it joins up when the
    // animation loops. The translate timeline goes to bones 0, 10 and 20 only.
    timelines += (i ? "," : "") + std::string("\"") + n +
                 "\":{\"rotate\":[{\"time\":0,\"angle\":0},{\"time\":0.5,\"angle\":20},{\"time\":1,\"angle\":0}]" +
                 (i % 10 == 0 ? ",\"translate\":[{\"time\":0,\"x\":0,\"y\":0},{\"time\":1,\"x\":1,\"y\":2}]" : "") + "}";
  }
  return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"attachments\":{" + attachments +
         "},\"animations\":{\"walk\":{\"bones\":{" + timelines + "}}}}";
}

}  // namespace

int main() {
  Log::Instance().SetStderr(false);
  Loop& loop = Loop::Instance();
  loop.SetUncapped(true);
  loop.SetFixedFrameTime(1.0f / 60.0f);
  // Four by four pixels at four bytes each need exactly 64 bytes.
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
  for (int i = 0; i < kSkeletons; ++i) {
    auto* animation = Node::Create("Hero")->AddComponent<SkeletonAnimation>();
    // All the components are handed the same parsed data and atlas, so the JSON is parsed once.
    animation->Initialize(data, atlas);
    // Looping matters because the 200 timed frames at 1/60 s cover about 3.3 seconds, longer than
    // the one-second animation.
    animation->GetAnimationState()->SetAnimation(0, "walk", true);
  }
  // One frame runs before the clock starts, so the cost of the first frame stays out of the
  // result.
  loop.RunFrame();
  double best = 1e30;
  for (int round = 0; round < 20; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    loop.RunFrames(10);
    // Each round times ten frames together and divides by ten, which evens out single frames
    // before the minimum is taken.
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 10);
  }
  // Milliseconds become nanoseconds and are spread over 30 000 bones, so 3 ms per frame prints as
  // 100.0 ns per bone.
  std::printf("posing %d skeletons of %d bones: %.3f ms per frame (%.1f ns per bone)\n", kSkeletons, kBones, best,
              best * 1e6 / (kSkeletons * kBones));
  return 0;
}
