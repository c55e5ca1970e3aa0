/*
 * Keeps a Box2D world in step with the scene's 2D bodies and colliders and reports their contacts.
 * Step pushes component state into Box2D, simulates, copies the results back to the nodes, gathers
 * the touching pairs and delivers their enter, stay and exit changes. Bodies are synced before
 * colliders, because a collider attaches to the Box2D body its carrier has by then. Box2D user
 * data holds object ids, not pointers, and delivery looks them up again, so a contact with a side
 * that is gone is dropped.
 */
#include "engine/physics/Physics2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/ContactReceiver.h"
#include "engine/physics/Rigidbody2D.h"

namespace sprout::engine {

namespace {

constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

Vector2 PositionOf(const Node& node) {
  Vector3 p = node.Position();
  return {p.x, p.y};
}

// The world angle of the node's x axis in the plane, radians.
float AngleOf(const Node& node) {
  // A quarter turn about z takes the x axis to (0, 1, 0), which reads as pi/2.
  Vector3 x = node.Rotation().Rotate({1, 0, 0});
  return std::atan2(x.y, x.x);
}

b2Vec2 ToB2(Vector2 v) { return {v.x, v.y}; }
Vector2 FromB2(b2Vec2 v) { return {v.x, v.y}; }

b2BodyType ToB2(RigidbodyType2D type) {
  switch (type) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    case RigidbodyType2D::Dynamic: break;
  }
  return b2_dynamicBody;
}

// The nodes told about a collider's contacts: its own, and its body's when that is another node.
std::vector<ContactReceiver*> ReceiversOf(Collider2D& collider) {
  std::vector<ContactReceiver*> receivers;
  auto collect = [&](Node& node) {
    for (auto& c : node.Components())
      if (auto* r = dynamic_cast<ContactReceiver*>(c.get()); r && !c->IsDestroying()) receivers.push_back(r);
  };
  collect(collider.node());
  if (Rigidbody2D* body = collider.AttachedRigidbody(); body && &body->node() != &collider.node())
    collect(body->node());
  return receivers;
}

}  // namespace

Physics2D& Physics2D::Instance() {
  static Physics2D physics;
  return physics;
}

Physics2D::~Physics2D() = default;

// The value is stored even without a world, because EnsureWorld creates the world from it.
void Physics2D::SetGravity(Vector2 gravity) {
  gravity_ = gravity;
  if (world_) world_->SetGravity(ToB2(gravity));
}

void Physics2D::EnsureWorld() {
  if (!world_) world_ = std::make_unique<b2World>(ToB2(gravity_));
}

// Fixed steps run only while a body or collider is registered. Remembered pairs are dropped with
// the last one, so they cannot surface as exits later.
void Physics2D::UpdateHook() {
  bool holdsAnything = !bodies_.empty() || !colliders_.empty();
  steps_.SetAttached(holdsAnything);
  if (!holdsAnything) pairs_.Clear();
}

void Physics2D::Add(Rigidbody2D* body) {
  EnsureWorld();
  if (std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end()) bodies_.push_back(body);
  UpdateHook();
}

void Physics2D::Remove(Rigidbody2D* body) {
  std::erase(bodies_, body);
  if (body->body_) {
    // Its colliders lose their fixtures with it; each finds its new carrier on the next step.
    for (Collider2D* c : colliders_)
      if (c->fixture_ && c->fixture_->GetBody() == body->body_) c->fixture_ = nullptr;
    world_->DestroyBody(body->body_);
    body->body_ = nullptr;
  }
  UpdateHook();
}

void Physics2D::Add(Collider2D* collider) {
  EnsureWorld();
  if (std::find(colliders_.begin(), colliders_.end(), collider) == colliders_.end()) colliders_.push_back(collider);
  UpdateHook();
}

void Physics2D::Remove(Collider2D* collider) {
  std::erase(colliders_, collider);
  // The fixture goes before its standalone body: destroying the body frees its fixtures too, and
  // fixture_ would then point at freed memory.
  DestroyFixture(*collider);
  if (collider->standaloneBody_) {
    world_->DestroyBody(collider->standaloneBody_);
    collider->standaloneBody_ = nullptr;
  }
  // A collider that goes away ends its contacts at once, while both sides still exist.
  Deliver(pairs_.Drop(collider->Id()));
  // This must follow the delivery, since it clears the pairs once nothing is registered, and the
  // exits would be lost.
  UpdateHook();
}

void Physics2D::DestroyFixture(Collider2D& collider) {
  if (collider.fixture_) collider.fixture_->GetBody()->DestroyFixture(collider.fixture_);
  collider.fixture_ = nullptr;
  collider.builtWith_.clear();
}

// Brings the Box2D body in line with the component before a step. A node that no longer reads as
// it did at the last sync was moved from outside, and the body jumps there.
void Physics2D::SyncBody(Rigidbody2D& rb) {
  const Node& node = rb.node();
  Vector2 position = PositionOf(node);
  float angle = AngleOf(node);
  if (!rb.body_) {
    b2BodyDef def;
    def.type = ToB2(rb.bodyType);
    def.position = ToB2(position);
    def.angle = angle;
    def.userData.pointer = rb.Id();
    rb.body_ = world_->CreateBody(&def);
  } else if (position != rb.syncedPosition_ || angle != rb.syncedAngle_) {
    rb.body_->SetTransform(ToB2(position), angle);  // moved by hand: teleport
  }
  // A requested move wins over the node's position but keeps its angle, and is used up by this
  // step. The node itself follows in WriteBack.
  if (rb.pendingMove_) {
    position = *rb.pendingMove_;
    rb.pendingMove_.reset();
    rb.body_->SetTransform(ToB2(position), angle);
  }
  if (rb.body_->IsEnabled() != rb.simulated) rb.body_->SetEnabled(rb.simulated);
  rb.syncedPosition_ = position;
  rb.syncedAngle_ = angle;
  if (rb.body_->GetType() != ToB2(rb.bodyType)) rb.body_->SetType(ToB2(rb.bodyType));
  rb.body_->SetGravityScale(rb.gravityScale);
  rb.body_->SetFixedRotation(rb.fixedRotation);
  // The component's velocity replaces the body's before each step, and WriteBack stores the solved
  // one, so changes made between steps take effect.
  rb.body_->SetLinearVelocity(ToB2(rb.velocity));
  // The solver changes velocities on impact, so the value from before the step is kept for the
  // contacts' relative velocity.
  rb.stepStartVelocity_ = rb.velocity;
  rb.body_->SetAngularVelocity(rb.angularVelocity / kRadToDeg);
}

// Puts the fixture on the carrier's body, or on a static body of the collider's own when there is
// none, and rebuilds it only when the body or an input has changed.
void Physics2D::SyncCollider(Collider2D& c) {
  const Node& node = c.node();
  Rigidbody2D* carrier = c.AttachedRigidbody();
  b2Body* body = carrier ? carrier->body_ : nullptr;
  if (body && c.standaloneBody_) {
    DestroyFixture(c);
    world_->DestroyBody(c.standaloneBody_);
    c.standaloneBody_ = nullptr;
  }
  if (!body) {
    if (!c.standaloneBody_) {
      if (c.fixture_) DestroyFixture(c);
      b2BodyDef def;
      def.type = b2_staticBody;
      c.standaloneBody_ = world_->CreateBody(&def);
    }
    body = c.standaloneBody_;
    Vector2 position = PositionOf(node);
    float angle = AngleOf(node);
    if (FromB2(body->GetPosition()) != position || body->GetAngle() != angle) body->SetTransform(ToB2(position), angle);
  }

  // The shape is placed in the body's frame: with an unrotated body at (10, 0) and a world centre
  // of (13, 0), the local centre is (3, 0).
  Vector3 worldCenter = node.TransformPoint({c.offset.x, c.offset.y, 0});
  Vector2 center = FromB2(body->GetLocalPoint({worldCenter.x, worldCenter.y}));
  float angle = AngleOf(node) - body->GetAngle();
  Vector3 scale = node.LossyScale();
  Vector2 size{std::abs(scale.x), std::abs(scale.y)};

  // Everything that shapes the fixture must be in this list; a value left out could change without
  // causing a rebuild.
  std::vector<float> wanted{center.x, center.y, angle, size.x, size.y, c.isTrigger ? 1.0f : 0.0f, c.density, c.friction, c.restitution};
  auto own = c.ShapeParameters();
  wanted.insert(wanted.end(), own.begin(), own.end());
  if (c.fixture_ && c.fixture_->GetBody() == body && wanted == c.builtWith_) return;

  DestroyFixture(c);
  b2FixtureDef def;
  def.isSensor = c.isTrigger;
  def.density = c.density;
  def.friction = c.friction;
  def.restitution = c.restitution;
  def.userData.pointer = c.Id();
  // Contact pairs are keyed by collider id, so replacing the fixture does not by itself end a
  // contact that still touches after the step.
  c.fixture_ = c.CreateFixture(*body, def, center, angle, size);
  c.builtWith_ = std::move(wanted);
}

// Static and unsimulated bodies are left out, so their nodes stay as they are. For the others the
// plane's results replace the node's x, y and whole rotation, while z is kept.
void Physics2D::WriteBack(Rigidbody2D& rb) {
  if (!rb.body_ || rb.bodyType == RigidbodyType2D::Static || !rb.simulated) return;
  Node& node = rb.node();
  Vector2 position = FromB2(rb.body_->GetPosition());
  float angle = rb.body_->GetAngle();
  node.SetPosition({position.x, position.y, node.Position().z});
  Quaternion world = Quaternion::Euler(0, 0, angle * kRadToDeg);
  node.SetRotation(world);
  rb.velocity = FromB2(rb.body_->GetLinearVelocity());
  rb.angularVelocity = rb.body_->GetAngularVelocity() * kRadToDeg;
  // What the node now reads back, so rounding in the transform is not taken for a move.
  rb.syncedPosition_ = PositionOf(node);
  rb.syncedAngle_ = AngleOf(node);
}

void Physics2D::Step(float seconds) {
  if (!world_) return;
  // Copies: a collider's Start or a callback may register more while this runs.
  auto bodies = bodies_;
  for (Rigidbody2D* rb : bodies) SyncBody(*rb);
  for (Collider2D* c : std::vector<Collider2D*>(colliders_)) SyncCollider(*c);
  world_->Step(seconds, kVelocityIterations, kPositionIterations);
  // Nodes are updated before contacts are delivered, so callbacks see the positions after the
  // step.
  for (Rigidbody2D* rb : bodies) WriteBack(*rb);
  CollectTouches();
  Deliver(pairs_.Finish());
}

// Standalone colliders' bodies carry no id and never move.
Vector2 Physics2D::StepStartVelocity(b2Body* body) {
  // The id belongs to the Rigidbody2D that owns the body; when none is found the velocity counts
  // as zero.
  auto* rb = dynamic_cast<Rigidbody2D*>(Object::FindById(body->GetUserData().pointer));
  return rb ? rb->stepStartVelocity_ : Vector2{};
}

void Physics2D::CollectTouches() {
  for (b2Contact* contact = world_->GetContactList(); contact; contact = contact->GetNext()) {
    // Box2D also lists contacts whose bounding boxes merely overlap, so touching has to be
    // checked.
    if (!contact->IsTouching() || !contact->IsEnabled()) continue;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Touch touch;
    // One sensor is enough to make the pair a trigger. Box2D computes no manifold for sensors, so
    // normal, points and velocity are filled for collisions only.
    touch.trigger = fa->IsSensor() || fb->IsSensor();
    if (!touch.trigger) {
      b2WorldManifold manifold;
      contact->GetWorldManifold(&manifold);
      touch.normal = FromB2(manifold.normal);
      for (int i = 0; i < contact->GetManifold()->pointCount; ++i) touch.points.push_back(FromB2(manifold.points[i]));
      // The manifold normal points from fixture A to B, and the velocity is B's minus A's to
      // match.
      touch.relativeVelocity = StepStartVelocity(fb->GetBody()) - StepStartVelocity(fa->GetBody());
    }
    uint64_t a = fa->GetUserData().pointer, b = fb->GetUserData().pointer;
    // With A's id 9 and B's id 4 the key is (4, 9), so the normal must run from B to A.
    if (a > b) {  // keys run smaller id first; the directions follow
      touch.normal = touch.normal * -1.0f;
      touch.relativeVelocity = touch.relativeVelocity * -1.0f;
    }
    pairs_.Touch(a, b, std::move(touch));
  }
  CollectKinematicTriggers();
}

// Box2D only makes contacts when a dynamic body takes part, but a trigger moved by a kinematic
// body must still notice the static and kinematic colliders it passes over.
void Physics2D::CollectKinematicTriggers() {
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
    if (body->GetType() != b2_kinematicBody || !body->IsEnabled()) continue;
    for (b2Fixture* mine = body->GetFixtureList(); mine; mine = mine->GetNext()) {
      struct Query : b2QueryCallback {
        b2Fixture* mine;
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* other) override {
          b2Body* otherBody = other->GetBody();
          // Pairs with a dynamic body are left to Box2D's own contacts. The query matches bounding
          // boxes only, so the exact shapes are tested as well.
          if (otherBody != mine->GetBody() && otherBody->GetType() != b2_dynamicBody &&
              (mine->IsSensor() || other->IsSensor()) &&
              b2TestOverlap(mine->GetShape(), 0, other->GetShape(), 0, mine->GetBody()->GetTransform(),
                            otherBody->GetTransform()))
            found.push_back(other);
          return true;
        }
      } query;
      query.mine = mine;
      world_->QueryAABB(&query, mine->GetAABB(0));
      // Two kinematic fixtures can find each other and report the pair twice; Touch orders the ids
      // and overwrites, so it still counts once.
      for (b2Fixture* other : query.found)
        pairs_.Touch(mine->GetUserData().pointer, other->GetUserData().pointer, Touch{true, {}, {}, {}});
    }
  }
}

// Tells both sides of each change. If a callback disables a collider, its exits arrive here again
// and are queued until the running delivery is done.
void Physics2D::Deliver(const std::vector<ContactPairs<Touch>::Change>& changes) {
  deliveries_.Run(changes, [&](const ContactPairs<Touch>::Change& change) {
    auto* first = dynamic_cast<Collider2D*>(Object::FindById(change.key.first));
    auto* second = dynamic_cast<Collider2D*>(Object::FindById(change.key.second));
    if (!first || !second) return;  // a side already gone has no one to tell
    const Touch& t = change.info;
    for (int side = 0; side < 2; ++side) {
      Collider2D& self = side == 0 ? *first : *second;
      Collider2D& other = side == 0 ? *second : *first;
      // Stored directions run from first to second, so the second side gets them negated: a normal
      // of (1, 0) reaches it as (-1, 0).
      float toOther = side == 0 ? 1.0f : -1.0f;
      Collision2D collision{&other, &self, other.AttachedRigidbody(), t.normal * toOther,
                            change.phase == ContactPhase::Exit ? std::vector<Vector2>{} : t.points,
                            t.relativeVelocity * toOther};
      for (ContactReceiver* r : ReceiversOf(self)) {
        GuardedCall("contact", [&] { Notify(*r, change.phase, t.trigger, other, collision); });
      }
    }
  });
}

}  // namespace sprout::engine
