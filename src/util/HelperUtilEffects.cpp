/*
 * Estimates how long an effect runs. Two methods time a single particle system or animator, and a
 * recursive walk over a node's subtree keeps the largest of their results.
 */
#include <algorithm>

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "util/HelperUtil.h"

namespace sprout {

float HelperUtil::TryGetMaxLifeTime(engine::ParticleSystem* ps) {
  if (!ps) return 0.0f;
  // With delay 1, lifetime 2, duration 5 and rate 30, an emitting system gives 1 + 5 + 0.5 = 6.5;
  // without emission it gives 1 + 2 = 3.
  float life = ps->startDelay + ps->startLifetime;
  if (ps->emissionEnabled && ps->emissionRate > 0)
    life = ps->startDelay + std::max(ps->duration, ps->startLifetime) + ps->emissionRate / 60.0f;
  return std::max(life, 0.0f);
}

float HelperUtil::TryGetAnimtorMaxTime(engine::Animator* ani) {
  if (!ani) return 0.0f;
  return std::max(ani->GetCurrentAnimatorStateInfo(0).length, 0.0f);
}

// The running maximum is shared by reference through the recursion, so it must start at a value
// such as 0.
static void CollectLongest(engine::Node& node, float& longest) {
  for (auto* ps : node.GetComponents<engine::ParticleSystem>())
    longest = std::max(longest, HelperUtil::TryGetMaxLifeTime(ps));
  for (auto* animator : node.GetComponents<engine::Animator>())
    longest = std::max(longest, HelperUtil::TryGetAnimtorMaxTime(animator));
  for (engine::Node* child : node.Children()) CollectLongest(*child, longest);
}

float HelperUtil::TryGetEffectDuration(engine::Node* effect) {
  float longest = 0.0f;
  if (effect) CollectLongest(*effect, longest);
  return longest;
}

}  // namespace sprout
