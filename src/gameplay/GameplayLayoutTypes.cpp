/*
 * Binds type names used in layouts to component classes, and field names to their members, so that
 * a layout can create and fill them. The registration runs during static initialisation and may be
 * called again without effect.
 */
#include "gameplay/GameplayLayoutTypes.h"

#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/ui/LayoutTypes.h"
#include "gameplay/AnimFrameEvent.h"
#include "gameplay/EffectParameter.h"
#include "gameplay/EffectPlayComplete.h"
#include "gameplay/MonsterJobManager.h"
#include "gameplay/MonsterJobs.h"
#include "gameplay/Player.h"
#include "gameplay/Rotate.h"
#include "gameplay/SpineWeapon.h"

namespace sprout {

void RegisterGameplayLayoutTypes() {
  static bool done = false;
  // The static initialiser below and an explicit call can both get here; the flag keeps the types
  // from being registered twice.
  if (done) return;
  done = true;
  using namespace engine;
  LayoutType<SkeletonAnimation>("SkeletonAnimation").Field("timeScale", &SkeletonAnimation::timeScale);
  // The colour goes through SetColor, while the other two entries are bound straight to data
  // members.
  LayoutType<SkeletonGraphic>("SkeletonGraphic")
      .Property("color", &SkeletonGraphic::SetColor)
      .Field("raycastTarget", &SkeletonGraphic::raycastTarget)
      .Field("pixelsPerUnit", &SkeletonGraphic::pixelsPerUnit);
  LayoutType<SpineWeapon>("SpineWeapon");
  LayoutType<MonsterJobManager>("MonsterJobManager").Field("isPause", &MonsterJobManager::isPause);
  LayoutType<MonsterJobs>("MonsterJobs")
      .Field("speed", &MonsterJobs::speed)
      .Field("type", &MonsterJobs::type)
      .Field("dirPos", &MonsterJobs::dirPos);
  LayoutType<EffectPlayComplete>("EffectPlayComplete").Field("maxTime", &EffectPlayComplete::maxTime);
  // Only the flag can be set from a layout; the script value is not registered.
  LayoutType<EffectParameter>("EffectParameter").Field("die", &EffectParameter::die);
  LayoutType<AnimFrameEvent>("AnimFrameEvent");
  LayoutType<Rotate>("Rotate");
  LayoutType<Player>("Player").Field("targets", &Player::targets).Field("speed", &Player::speed);
}

// Layouts are read before any script runs, so the types are there from start-up.
static const bool registeredAtStart = (RegisterGameplayLayoutTypes(), true);

}  // namespace sprout
