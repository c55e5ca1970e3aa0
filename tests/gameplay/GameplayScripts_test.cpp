// The gameplay components as the scripts use them: fields, the manager's instance, callbacks.
#include <gtest/gtest.h>

#include "engine/Animator.h"
#include "engine/Loop.h"
#include "engine/ParticleSystem.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "gameplay/AnimFrameEvent.h"
#include "gameplay/EffectParameter.h"
#include "gameplay/EffectPlayComplete.h"
#include "gameplay/MonsterJobManager.h"
#include "gameplay/MonsterJobs.h"
#include "scripting/ScriptFixture.h"
#include "SkeletonFixture.h"

namespace sprout {
namespace {

using engine::Node;

// Drives gameplay components from Lua and checks what the scripts see and change. Each test builds
// nodes in C++, publishes them as script globals with Expose, runs a chunk, then reads its results
// back as text through Global. A chunk must therefore leave its results in globals, not locals,
// and these last from one Run to the next within a test.
class GameplayScriptsTest : public testing::ScriptTest {};

TEST_F(GameplayScriptsTest, ScriptRegistersAChaserAndReadsWhereItIsGoing) {
  auto* manager = Node::Create("Monsters")->AddComponent<MonsterJobManager>();
  Node* player = Node::Create("Player");
  player->localPosition = {4, 5, 0};
  Node* monster = Node::Create("Monster", &manager->node());
  Expose("player", player);
  Expose("job", monster->AddComponent<MonsterJobs>());
  Expose("body", Node::Create("Body", monster));
  Run(R"(
    local m = MonsterJobManager.Instance
    m.role = player
    m:OnInitMap(-1, -1, -1, -1)
    job:OnInitMonster(body, 1, 60, Vector3(0, 0, 0))
    target = tostring(job.targetPos.x) .. "," .. tostring(job.targetPos.y)
    job.isRandomSPos = true
    job.randomSPos = Vector3(-1, 2, 0)
    random = tostring(job.targetPos.x) .. "," .. tostring(job.targetPos.y)
    kind = job.type .. " " .. tostring(job.isMove) .. " " .. tostring(job.rigidbody)
  )");
  // The target is the role's position until isRandomSPos is set; after that the same property
  // gives randomSPos.
  EXPECT_EQ(Global("target"), "4,5");
  EXPECT_EQ(Global("random"), "-1,2");
  // The monster node was given no Rigidbody2D, and the script sees the absent body as nil.
  EXPECT_EQ(Global("kind"), "1 true nil");
  EXPECT_EQ(manager->mMonsterList.size(), 1u);
  Run("job:OnDieMonster() count = tostring(job.isMove)");
  EXPECT_EQ(Global("count"), "false");
  EXPECT_TRUE(manager->mMonsterList.empty());
}

TEST_F(GameplayScriptsTest, EffectCallbackAndFrameEventsCallScriptFunctions) {
  Node* effect = Node::Create("Effect");
  auto* ps = effect->AddComponent<engine::ParticleSystem>();
  // A system that does not loop can finish: 0.1 s of emission plus 0.1 s of lifetime is over after
  // 0.2 s.
  ps->looping = false;
  ps->duration = 0.1f;
  ps->startLifetime = 0.1f;
  Expose("effect", effect->AddComponent<EffectPlayComplete>());
  Expose("param", effect->AddComponent<EffectParameter>());
  Node* body = Node::Create("Body");
  Expose("events", body->AddComponent<AnimFrameEvent>());
  Run(R"(
    done = "no"
    effect:AddOnCompleteCallBack(function() done = "yes" end)
    limit = effect:GetEffectMaxTime()
    param.parameter = { score = 3 }
    param.die = true
    kept = param.parameter.score
    heard = ""
    events.onEventAct = function(s) heard = heard .. "[" .. s .. "]" end
    events.onTrapAnimEventAct = function(n, a, b) heard = heard .. n.name .. ":" .. a .. "/" .. b end
    events:CallBack("hit")
    events:TrapFrameEvent("attack#begin")
  )");
  // The limit is not simply this system's own 0.2 s.
  EXPECT_EQ(Global("limit"), "10");
  EXPECT_EQ(Global("kept"), "3");
  // Both callbacks append to one string, so their order is checked too. The frame event's text is
  // split at the # into two arguments, after the node that carries the component.
  EXPECT_EQ(Global("heard"), "[hit]Body:attack/begin");
  // Thirty frames at 60 a second make 0.5 s, well past the effect's 0.2 s.
  engine::Loop::Instance().RunFrames(30);
  EXPECT_EQ(Global("done"), "yes");
}

TEST_F(GameplayScriptsTest, ScriptSetsTheCrossfadesBetweenSkeletonAnimations) {
  auto* arm = Node::Create("Hero")->AddComponent<engine::SkeletonAnimation>();
  ASSERT_TRUE(arm->Initialize(testing::kArmSkeleton, testing::ArmAtlas()));
  Expose("arm", arm);
  Run(R"(
    arm.defaultMix = 0.25
    paired = arm:SetMix("swing", "sheathe", 0.5)
    unknown = arm:SetMix("swing", "fly", 1)
    arm:SetAnimation(0, "swing", true)
    arm:SetAnimation(0, "sheathe", false)
    mix = arm.defaultMix
  )");
  EXPECT_EQ(Global("paired"), "true");
  EXPECT_EQ(Global("unknown"), "false");
  EXPECT_EQ(Global("mix"), "0.25");
  engine::AnimationState* state = arm->GetAnimationState();
  // The pair's own mix of 0.5 wins over defaultMix when sheathe replaces swing.
  EXPECT_FLOAT_EQ(state->GetCurrent(0)->mixDuration, 0.5f);
  // A mix holds in one direction only, so the reverse pair falls back to the default.
  EXPECT_FLOAT_EQ(state->GetMix("sheathe", "swing"), 0.25f);
}

}  // namespace
}  // namespace sprout
