/*
 * Registers the component types, and the fields of each, that a layout may name. The work is done
 * by one function that runs at most once, whether the static at the end of the code or the script
 * registration calls it first. Callbacks are not layout fields; code or scripts set them on the
 * finished components.
 */
#include "ui/events/EventLayoutTypes.h"

#include "engine/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/LayoutTypes.h"
#include "ui/events/BtnScaleAni.h"
#include "ui/events/UIAnimationCallBackEvent.h"
#include "ui/events/UIClickSound.h"
#include "ui/events/UICollideEvent.h"
#include "ui/events/UICollisionCollider.h"
#include "ui/events/UIDrag.h"
#include "ui/events/UIEventClickTrigger.h"
#include "ui/events/UIEventTrigger.h"
#include "ui/events/UITriggerCollider.h"
#include "ui/events/UITriggerEvent.h"

namespace sprout {

namespace {

// Each concrete 2D collider type lists the shared fields for itself through this helper, so a
// field added here appears on both the box and the circle.
template <typename C>
void Collider2DFields(engine::LayoutType<C>& type) {
  type.Field("isTrigger", &C::isTrigger).Field("offset", &C::offset).Field("density", &C::density);
}

}  // namespace

void RegisterUiEventLayoutTypes() {
  // Initialised with a constant, so it is ready even when the first call comes during static
  // initialisation. A second call returns before it can register a type twice.
  static bool done = false;
  if (done) return;
  done = true;
  using namespace engine;

  // Layouts use the plain name, while scripts know the same class as "Game.UIEventTrigger".
  LayoutType<Game::UIEventTrigger>("UIEventTrigger");
  LayoutType<UIDrag>("UIDrag");
  LayoutType<UITriggerEvent>("UITriggerEvent");
  LayoutType<UICollideEvent>("UICollideEvent");
  LayoutType<UITriggerCollider>("UITriggerCollider");
  LayoutType<UICollisionCollider>("UICollisionCollider");
  LayoutType<UIEventClickTrigger>("UIEventClickTrigger");
  LayoutType<UIClickSound>("UIClickSound");
  // The scale and duration of the press animation are constants of the class, so a layout can set
  // only whether the button is interactable.
  LayoutType<BtnScaleAni>("BtnScaleAni").Field("interactable", &BtnScaleAni::interactable);
  LayoutType<UIAnimationCallBackEvent>("UIAnimationCallBackEvent");

  LayoutType<BoxCollider>("BoxCollider")
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size)
      .Field("isTrigger", &BoxCollider::isTrigger);
  // Kept in a named variable because Collider2DFields takes a non-const reference, which a
  // temporary cannot bind to.
  LayoutType<BoxCollider2D> box2D("BoxCollider2D");
  box2D.Field("size", &BoxCollider2D::size);
  Collider2DFields(box2D);
  LayoutType<CircleCollider2D> circle("CircleCollider2D");
  circle.Field("radius", &CircleCollider2D::radius);
  Collider2DFields(circle);
  // Layouts write the body type as one of these three words. Velocities are left to the scripts.
  LayoutType<Rigidbody2D>("Rigidbody2D")
      .Enum("bodyType", &Rigidbody2D::bodyType,
            {{"Dynamic", RigidbodyType2D::Dynamic}, {"Kinematic", RigidbodyType2D::Kinematic},
             {"Static", RigidbodyType2D::Static}})
      .Field("gravityScale", &Rigidbody2D::gravityScale)
      .Field("fixedRotation", &Rigidbody2D::fixedRotation);
  LayoutType<ParticleSystem>("ParticleSystem")
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("emissionEnabled", &ParticleSystem::emissionEnabled)
      .Field("emissionRate", &ParticleSystem::emissionRate)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("maxParticles", &ParticleSystem::maxParticles);
}

// Layouts are read before any script runs, so the types are there from start-up.
static const bool registeredAtStart = (RegisterUiEventLayoutTypes(), true);

}  // namespace sprout
