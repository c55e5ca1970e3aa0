#include "gameplay/gameplay_lua.h"
#include "engine/assets/TextAsset.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "gameplay/AnimFrameEvent.h"
#include "gameplay/EffectParameter.h"
#include "gameplay/EffectPlayComplete.h"
#include "gameplay/GameplayLayoutTypes.h"
#include "gameplay/MonsterJobManager.h"
#include "gameplay/MonsterJobs.h"
#include "gameplay/SpineWeapon.h"
#include "lua/Class.h"
#include "lua/RefProperty.h"

namespace sprout {

namespace {

// The skeletal-animation engine types the scripts set up characters with.
void RegisterSkeletons(lua_State* L) {
  using engine::SkeletonAnimation;
  lua::Class<SkeletonAnimation, engine::Component>(L, "SkeletonAnimation")
      .Method("Initialize",
              [](SkeletonAnimation& a, engine::TextAsset* skeleton, engine::SpriteAtlas* atlas) {
                if (!skeleton || !atlas) return false;
                // The skeleton keeps its atlas alive.
                return a.Initialize(skeleton->Text(), std::static_pointer_cast<engine::SpriteAtlas>(atlas->shared_from_this()));
              })
      .Method("SetAnimation",
              [](SkeletonAnimation& a, int track, const std::string& name, bool loop) {
                return a.GetAnimationState() && a.GetAnimationState()->SetAnimation(track, name, loop);
              })
      .Method("SetMix",
              [](SkeletonAnimation& a, const std::string& from, const std::string& to, float duration) {
                return a.GetAnimationState() && a.GetAnimationState()->SetMix(from, to, duration);
              })
      .Property("isValid", &SkeletonAnimation::IsValid)
      // Held by the animation state, so it is set after Initialize.
      .Property(
          "defaultMix",
          [](SkeletonAnimation& a) { return a.GetAnimationState() ? a.GetAnimationState()->defaultMix : 0.0f; },
          [](SkeletonAnimation& a, float seconds) {
            if (a.GetAnimationState()) a.GetAnimationState()->defaultMix = seconds;
          })
      .Field("timeScale", &SkeletonAnimation::timeScale);
  lua::Class<engine::SkeletonGraphic, engine::Graphic>(L, "SkeletonGraphic")
      .Field("pixelsPerUnit", &engine::SkeletonGraphic::pixelsPerUnit);
}

}  // namespace

void RegisterGameplayLua(lua_State* L) {
  RegisterGameplayLayoutTypes();  // also links the layout types in wherever scripts can reach these
  RegisterSkeletons(L);
  using engine::Component;
  using lua::RefGetter;
  using lua::RefSetter;
  // Instance is a static property, so scripts read it from the class itself and not from an
  // object. role passes through RefGetter and RefSetter, while isPause is bound directly as a
  // field.
  lua::Class<MonsterJobManager, Component>(L, "MonsterJobManager")
      .StaticProperty("Instance", &MonsterJobManager::Instance)
      .Method("OnInitMap", &MonsterJobManager::OnInitMap)
      .Method("OnInitSide", &MonsterJobManager::OnInitSide)
      .Method("OnAddMonster", &MonsterJobManager::OnAddMonster)
      .Method("OnRemoveMonster", &MonsterJobManager::OnRemoveMonster)
      .Field("isPause", &MonsterJobManager::isPause)
      .Property("role", RefGetter(&MonsterJobManager::role), RefSetter(&MonsterJobManager::role));
  // targetPos is bound with a single accessor, whereas rigidbody and bodyNode each get a getter
  // and a setter.
  lua::Class<MonsterJobs, Component>(L, "MonsterJobs")
      .Method("OnInitMonster", &MonsterJobs::OnInitMonster)
      .Method("OnDieMonster", &MonsterJobs::OnDieMonster)
      .Property("rigidbody", RefGetter(&MonsterJobs::rigidbody), RefSetter(&MonsterJobs::rigidbody))
      .Property("bodyNode", RefGetter(&MonsterJobs::bodyNode), RefSetter(&MonsterJobs::bodyNode))
      .Field("speed", &MonsterJobs::speed)
      .Field("type", &MonsterJobs::type)
      .Field("dirPos", &MonsterJobs::dirPos)
      .Field("isRandomSPos", &MonsterJobs::isRandomSPos)
      .Field("randomSPos", &MonsterJobs::randomSPos)
      .Field("isMove", &MonsterJobs::isMove)
      .Property("targetPos", &MonsterJobs::targetPos);

  // Scripts must use these exact spellings, so changing a string here breaks its callers. allNode
  // and spAnim are not bound and stay on the C++ side.
  lua::Class<SpineWeapon, Component>(L, "SpineWeapon")
      .Method("OnPlayAction", &SpineWeapon::OnPlayAction)
      .Method("OnLaodWeapon", &SpineWeapon::OnLaodWeapon)
      .Method("OnLaodTowWeapon", &SpineWeapon::OnLaodTowWeapon)
      .Method("OnLaodTowParent", &SpineWeapon::OnLaodTowParent);

  lua::Class<EffectPlayComplete, Component>(L, "EffectPlayComplete")
      .Method("OnSetEffectSpeed", &EffectPlayComplete::OnSetEffectSpeed)
      .Method("AddOnCompleteCallBack", &EffectPlayComplete::AddOnCompleteCallBack)
      .Method("RemoveCompleteCallBack", &EffectPlayComplete::RemoveCompleteCallBack)
      .Method("GetEffectMaxTime", &EffectPlayComplete::GetEffectMaxTime);
  lua::Class<EffectParameter, Component>(L, "EffectParameter")
      .Field("die", &EffectParameter::die)
      .Field("parameter", &EffectParameter::parameter);
  // The two event members are bound as fields, unlike EffectPlayComplete above, which takes its
  // callbacks through methods.
  lua::Class<AnimFrameEvent, Component>(L, "AnimFrameEvent")
      .Method("CallBack", &AnimFrameEvent::CallBack)
      .Method("TrapFrameEvent", &AnimFrameEvent::TrapFrameEvent)
      .Field("onEventAct", &AnimFrameEvent::onEventAct)
      .Field("onTrapAnimEventAct", &AnimFrameEvent::onTrapAnimEventAct);
}

}  // namespace sprout
