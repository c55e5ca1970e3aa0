#include "gameplay/AnimFrameEvent.h"
#include "gameplay/EffectParameter.h"
#include "gameplay/EffectPlayComplete.h"
#include "gameplay/MonsterJobManager.h"
#include "gameplay/MonsterJobs.h"
#include "lua/Class.h"
#include "lua/RefProperty.h"
#include "lua/Registration.h"

namespace sprout {

void RegisterGameplayLua(lua_State* L) {
  using engine::Component;
  using lua::RefGetter;
  using lua::RefSetter;
  lua::Class<MonsterJobManager, Component>(L, "MonsterJobManager")
      .StaticProperty("Instance", &MonsterJobManager::Instance)
      .Method("OnInitMap", &MonsterJobManager::OnInitMap)
      .Method("OnInitSide", &MonsterJobManager::OnInitSide)
      .Method("OnAddMonster", &MonsterJobManager::OnAddMonster)
      .Method("OnRemoveMonster", &MonsterJobManager::OnRemoveMonster)
      .Field("isPause", &MonsterJobManager::isPause)
      .Property("role", RefGetter(&MonsterJobManager::role), RefSetter(&MonsterJobManager::role));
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

  lua::Class<EffectPlayComplete, Component>(L, "EffectPlayComplete")
      .Method("OnSetEffectSpeed", &EffectPlayComplete::OnSetEffectSpeed)
      .Method("AddOnCompleteCallBack", &EffectPlayComplete::AddOnCompleteCallBack)
      .Method("RemoveCompleteCallBack", &EffectPlayComplete::RemoveCompleteCallBack)
      .Method("GetEffectMaxTime", &EffectPlayComplete::GetEffectMaxTime);
  lua::Class<EffectParameter, Component>(L, "EffectParameter")
      .Field("die", &EffectParameter::die)
      .Field("parameter", &EffectParameter::parameter);
  lua::Class<AnimFrameEvent, Component>(L, "AnimFrameEvent")
      .Method("CallBack", &AnimFrameEvent::CallBack)
      .Method("TrapFrameEvent", &AnimFrameEvent::TrapFrameEvent)
      .Field("onEventAct", &AnimFrameEvent::onEventAct)
      .Field("onTrapAnimEventAct", &AnimFrameEvent::onTrapAnimEventAct);
}

}  // namespace sprout
