/*
 * Shows scripts the UI event components and the types that reach their callbacks: pointer data,
 * colliders, bodies and collision records. RegisterUiEventsLua first makes sure the layout types
 * exist, then registers the types that are handed out, then the components. The handed-out types
 * are tested first, because another registration may have shown them already; the components are
 * registered without such a test. UIEventTrigger offers events made on demand, while the other
 * components offer plain fields that hold one callback each.
 */
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/ContactReceiver.h"
#include "engine/physics/Rigidbody2D.h"
#include "lua/Class.h"
#include "ui/events/EventLayoutTypes.h"
#include "ui/events/EventsRegistration.h"
#include "ui/events/UICollideEvent.h"
#include "ui/events/UICollisionCollider.h"
#include "ui/events/UIDrag.h"
#include "ui/events/UIEventTrigger.h"
#include "ui/events/UITriggerCollider.h"
#include "ui/events/UITriggerEvent.h"

namespace sprout {

namespace {

using engine::Component;
using Game::UIEventTrigger;

// The types the events hand out, unless another registration already showed them.
template <typename T>
bool Registered(lua_State* L) {
  // The lookup goes by the C++ type's own record, not by its script name. A metatable that is
  // found has been pushed, so it must be popped to keep the stack level.
  if (!lua::PushMetatable(L, &lua::InfoOf<T>())) return false;
  lua_pop(L, 1);
  return true;
}

void RegisterPointerData(lua_State* L) {
  // When the type is already there, its existing set of members stands and none of the names below
  // are added to it.
  if (Registered<engine::PointerEventData>(L)) return;
  using engine::PointerEventData;
  // The four properties have getters only and hand out whatever the reference holds at that
  // moment. Listeners of a Game.UIEvent receive a copy of the data, so calling Use or writing a
  // field there does not change the event the engine is passing around.
  lua::Class<PointerEventData>(L, "PointerEventData")
      .Field("pointerId", &PointerEventData::pointerId)
      .Field("position", &PointerEventData::position)
      .Field("delta", &PointerEventData::delta)
      .Field("pressPosition", &PointerEventData::pressPosition)
      .Field("dragging", &PointerEventData::dragging)
      .Field("clickCount", &PointerEventData::clickCount)
      .Field("used", &PointerEventData::used)
      .Property("pointerCurrentRaycast", [](PointerEventData& e) { return e.hit.Get(); })
      .Property("pointerEnter", [](PointerEventData& e) { return e.pointerEnter.Get(); })
      .Property("pointerPress", [](PointerEventData& e) { return e.pointerPress.Get(); })
      .Property("pointerDrag", [](PointerEventData& e) { return e.pointerDrag.Get(); })
      .Method("Use", &PointerEventData::Use);
}

void RegisterPhysics(lua_State* L) {
  using namespace engine;
  if (!Registered<BoxCollider>(L))
    lua::Class<BoxCollider, Component>(L, "BoxCollider")
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size)
        .Field("isTrigger", &BoxCollider::isTrigger);
  // One test covers three classes: where Collider2D is already known, the box and the circle are
  // skipped too, so whoever registers the base must register both shapes. The base comes before
  // the classes that name it.
  if (!Registered<Collider2D>(L)) {
    lua::Class<Collider2D, Component>(L, "Collider2D")
        .Field("isTrigger", &Collider2D::isTrigger)
        .Field("offset", &Collider2D::offset)
        .Property("attachedRigidbody", &Collider2D::AttachedRigidbody);
    lua::Class<BoxCollider2D, Collider2D>(L, "BoxCollider2D").Field("size", &BoxCollider2D::size);
    lua::Class<CircleCollider2D, Collider2D>(L, "CircleCollider2D").Field("radius", &CircleCollider2D::radius);
  }
  // The enum is registered with the body, so scripts have names for the values of bodyType. It is
  // skipped along with the body.
  if (!Registered<Rigidbody2D>(L)) {
    lua::Enum<RigidbodyType2D>(L, "RigidbodyType2D")
        .Value("Dynamic", RigidbodyType2D::Dynamic)
        .Value("Kinematic", RigidbodyType2D::Kinematic)
        .Value("Static", RigidbodyType2D::Static);
    lua::Class<Rigidbody2D, Component>(L, "Rigidbody2D")
        .Field("bodyType", &Rigidbody2D::bodyType)
        .Field("gravityScale", &Rigidbody2D::gravityScale)
        .Field("velocity", &Rigidbody2D::velocity)
        .Field("angularVelocity", &Rigidbody2D::angularVelocity);
  }
  // Records of something that has happened: scripts can read the members but not assign them.
  if (!Registered<Collision2D>(L))
    lua::Class<Collision2D>(L, "Collision2D")
        .ReadOnly("collider", &Collision2D::collider)
        .ReadOnly("otherCollider", &Collision2D::otherCollider)
        .ReadOnly("rigidbody", &Collision2D::rigidbody)
        .ReadOnly("normal", &Collision2D::normal)
        .ReadOnly("contacts", &Collision2D::contacts)
        .ReadOnly("relativeVelocity", &Collision2D::relativeVelocity);
  if (!Registered<Collision>(L))
    lua::Class<Collision>(L, "Collision")
        .ReadOnly("collider", &Collision::collider)
        .ReadOnly("otherCollider", &Collision::otherCollider)
        .ReadOnly("normal", &Collision::normal)
        .ReadOnly("point", &Collision::point)
        .ReadOnly("depth", &Collision::depth);
}

// An event property: reading creates the event on first use, writing replaces it (nil removes it).
template <auto Slot>
auto LazyEvent() {
  // The inner parentheses are needed because a plain dot binds tighter than the member-pointer
  // operator. Reading has a lasting effect: after a script reads onClick once, mOnClick is filled,
  // and every later click builds a script argument even if no listener was added.
  return [](UIEventTrigger& t) -> Game::UIEvent {
    if (!(t.*Slot)) (t.*Slot).emplace();
    return *(t.*Slot);
  };
}
template <auto Slot>
auto ReplaceEvent() {
  // The optional lets nil arrive as an empty value, which clears the slot. Raise then skips the
  // event, and the next read through LazyEvent makes a new one without the old listeners.
  return [](UIEventTrigger& t, std::optional<Game::UIEvent> event) { t.*Slot = std::move(event); };
}

}  // namespace

void RegisterUiEventsLua(lua_State* L) {
  // Usually start-up has done this already and the call returns at once.
  RegisterUiEventLayoutTypes();  // also links the layout types in wherever scripts can reach these
  // Without this type on the Lua state, ScriptArgument would report an error and hand listeners
  // nil instead of the pointer data.
  RegisterPointerData(L);
  RegisterPhysics(L);

  // Each event has two names. Reading onClick creates the event when the slot is empty, whereas
  // mOnClick shows the slot as it stands, so a script can look at it without creating anything.
  // Both write to the same slot.
  lua::Class<UIEventTrigger, Component>(L, "Game.UIEventTrigger")
      .StaticMethod("Get", &UIEventTrigger::Get)
      .Property("onClick", LazyEvent<&UIEventTrigger::mOnClick>(), ReplaceEvent<&UIEventTrigger::mOnClick>())
      .Property("onDown", LazyEvent<&UIEventTrigger::mOnDown>(), ReplaceEvent<&UIEventTrigger::mOnDown>())
      .Property("onUp", LazyEvent<&UIEventTrigger::mOnUp>(), ReplaceEvent<&UIEventTrigger::mOnUp>())
      .Property("onEnter", LazyEvent<&UIEventTrigger::mOnEnter>(), ReplaceEvent<&UIEventTrigger::mOnEnter>())
      .Property("onExit", LazyEvent<&UIEventTrigger::mOnExit>(), ReplaceEvent<&UIEventTrigger::mOnExit>())
      .Property("onBeginDrag", LazyEvent<&UIEventTrigger::mOnBeginDrag>(), ReplaceEvent<&UIEventTrigger::mOnBeginDrag>())
      .Property("onDrag", LazyEvent<&UIEventTrigger::mOnDrag>(), ReplaceEvent<&UIEventTrigger::mOnDrag>())
      .Property("onEndDrag", LazyEvent<&UIEventTrigger::mOnEndDrag>(), ReplaceEvent<&UIEventTrigger::mOnEndDrag>())
      .Field("mOnClick", &UIEventTrigger::mOnClick)
      .Field("mOnDown", &UIEventTrigger::mOnDown)
      .Field("mOnUp", &UIEventTrigger::mOnUp)
      .Field("mOnEnter", &UIEventTrigger::mOnEnter)
      .Field("mOnExit", &UIEventTrigger::mOnExit)
      .Field("mOnBeginDrag", &UIEventTrigger::mOnBeginDrag)
      .Field("mOnDrag", &UIEventTrigger::mOnDrag)
      .Field("mOnEndDrag", &UIEventTrigger::mOnEndDrag);

  // Scripts may call the three handlers themselves, which runs the matching callback as a real
  // drag would. The wrappers take the data by value because the handlers want a non-const
  // reference; they work on that local copy.
  lua::Class<UIDrag, Component>(L, "UIDrag")
      .StaticMethod("Get", &UIDrag::Get)
      .Method("OnBeginDrag", [](UIDrag& d, engine::PointerEventData e) { d.OnBeginDrag(e); })
      .Method("OnDrag", [](UIDrag& d, engine::PointerEventData e) { d.OnDrag(e); })
      .Method("OnEndDrag", [](UIDrag& d, engine::PointerEventData e) { d.OnEndDrag(e); })
      .Field("OnBeginEvent", &UIDrag::OnBeginEvent)
      .Field("OnDragEvent", &UIDrag::OnDragEvent)
      .Field("OnEndEvent", &UIDrag::OnEndEvent);

  // The names without "2D" carry 3D contacts, and those with it carry 2D contacts.
  lua::Class<UITriggerEvent, Component>(L, "UITriggerEvent")
      .Field("OnTriggerEnterEvent", &UITriggerEvent::OnTriggerEnterEvent)
      .Field("OnTriggerStayEvent", &UITriggerEvent::OnTriggerStayEvent)
      .Field("OnTriggerExitEvent", &UITriggerEvent::OnTriggerExitEvent)
      .Field("OnTriggerEnter2DEvent", &UITriggerEvent::OnTriggerEnter2DEvent)
      .Field("OnTriggerStay2DEvent", &UITriggerEvent::OnTriggerStay2DEvent)
      .Field("OnTriggerExit2DEvent", &UITriggerEvent::OnTriggerExit2DEvent);

  lua::Class<UICollideEvent, Component>(L, "UICollideEvent")
      .Field("mEnterAction", &UICollideEvent::mEnterAction)
      .Field("mStayAction", &UICollideEvent::mStayAction)
      .Field("mExitAction", &UICollideEvent::mExitAction)
      .Field("mEnter2DAction", &UICollideEvent::mEnter2DAction)
      .Field("mStay2DAction", &UICollideEvent::mStay2DAction)
      .Field("mExit2DAction", &UICollideEvent::mExit2DAction);

  // Same field names as the 3D ones of UITriggerEvent, but here they carry 2D contacts. Moving a
  // script from one component to the other changes which contacts it hears.
  lua::Class<UITriggerCollider, Component>(L, "UITriggerCollider")
      .Field("OnTriggerEnterEvent", &UITriggerCollider::OnTriggerEnterEvent)
      .Field("OnTriggerStayEvent", &UITriggerCollider::OnTriggerStayEvent)
      .Field("OnTriggerExitEvent", &UITriggerCollider::OnTriggerExitEvent);

  // Covers 2D collisions only; 3D ones need UICollideEvent.
  lua::Class<UICollisionCollider, Component>(L, "UICollisionCollider")
      .Field("OnCollisionEnterEvent", &UICollisionCollider::OnCollisionEnterEvent)
      .Field("OnCollisionStayEvent", &UICollisionCollider::OnCollisionStayEvent)
      .Field("OnCollisionExitEvent", &UICollisionCollider::OnCollisionExitEvent);
}

}  // namespace sprout
