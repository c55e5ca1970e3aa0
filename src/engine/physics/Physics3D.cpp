/*
 * Finds overlaps between 3D boxes and tells the components on both nodes. Step sweeps the
 * registered boxes along x, records overlapping pairs in pairs_ and hands the changes that Finish
 * returns to Deliver. Remove sends its changes through Deliver too, without waiting for the next
 * step. Raycast reads the same collider list but leaves the contact state alone. Add and Remove
 * end in UpdateHook, which keeps the fixed steps attached while a box is registered.
 */
#include "engine/physics/Physics3D.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/ContactReceiver.h"

namespace sprout::engine {

Physics3D& Physics3D::Instance() {
  static Physics3D physics;
  return physics;
}

void Physics3D::UpdateHook() {
  steps_.SetAttached(!colliders_.empty());
  if (colliders_.empty()) pairs_.Clear();
}

void Physics3D::Add(BoxCollider* collider) {
  // A box added twice keeps one entry, so a step doesn't test its pairs twice.
  if (std::find(colliders_.begin(), colliders_.end(), collider) == colliders_.end()) colliders_.push_back(collider);
  UpdateHook();
}

void Physics3D::Remove(BoxCollider* collider) {
  std::erase(colliders_, collider);
  // The changes from dropping this box's pairs go out before UpdateHook, which clears pairs_ when
  // the last box is gone.
  Deliver(pairs_.Drop(collider->Id()));
  UpdateHook();
}

void Physics3D::Step() {
  // Sweep along x: sorted by their lowest x, a box only meets the ones that start before it ends.
  struct Entry {
    BoxCollider* collider;
    OrientedBox box;
    float minX, maxX;
  };
  std::vector<Entry> entries;
  entries.reserve(colliders_.size());
  for (BoxCollider* c : colliders_) {
    OrientedBox box = OrientedBox::Of(*c);
    // Half the turned box's width along x: each half extent times the x part of its axis. Half
    // extents 2 and 1 turned 90 degrees about z give 2 * 0 + 1 * 1 = 1.
    float reach = box.halfExtents.x * std::abs(box.axes[0].x) + box.halfExtents.y * std::abs(box.axes[1].x) +
                  box.halfExtents.z * std::abs(box.axes[2].x);
    entries.push_back({c, box, box.center.x - reach, box.center.x + reach});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.minX < b.minX; });
  for (size_t i = 0; i < entries.size(); ++i) {
    // With the list sorted by minX, the first box that starts at or past this one's end rules out
    // those after it. Boxes that merely touch along x, one ending at 3 and one starting at 3, are
    // no contact.
    for (size_t j = i + 1; j < entries.size() && entries[j].minX < entries[i].maxX; ++j) {
      const Entry *a = &entries[i], *b = &entries[j];
      if (&a->collider->node() == &b->collider->node()) continue;
      // The sweep can meet a pair in either order; the lower id goes first so that its key is the
      // same in both.
      if (a->collider->Id() > b->collider->Id()) std::swap(a, b);  // normals run from the key's first
      if (auto overlap = Overlap(a->box, b->box))
        pairs_.Touch(a->collider->Id(), b->collider->Id(),
                     Touch{a->collider->isTrigger || b->collider->isTrigger, *overlap});
    }
  }
  Deliver(pairs_.Finish());
}

std::optional<RaycastHit> Physics3D::Raycast(Vector3 origin, Vector3 direction, float maxDistance) const {
  float length = direction.Length();
  if (length <= 0) return std::nullopt;
  // At unit length the hit distances are in world units and can be compared with maxDistance.
  direction = direction * (1.0f / length);
  std::optional<RaycastHit> nearest;
  for (BoxCollider* c : colliders_) {
    auto distance = RayHit(OrientedBox::Of(*c), origin, direction);
    // The strict comparison keeps the box registered first when two are equally far.
    if (distance && *distance <= maxDistance && (!nearest || *distance < nearest->distance))
      nearest = RaycastHit{c, *distance, origin + direction * *distance};
  }
  return nearest;
}

void Physics3D::Deliver(const std::vector<ContactPairs<Touch>::Change>& changes) {
  deliveries_.Run(changes, [&](const ContactPairs<Touch>::Change& change) {
    // The pair is held by id and looked up for each change; when either box can't be found,
    // neither side is told.
    auto* first = dynamic_cast<BoxCollider*>(Object::FindById(change.key.first));
    auto* second = dynamic_cast<BoxCollider*>(Object::FindById(change.key.second));
    if (!first || !second) return;
    const Touch& t = change.info;
    for (int side = 0; side < 2; ++side) {
      BoxCollider& self = side == 0 ? *first : *second;
      BoxCollider& other = side == 0 ? *second : *first;
      bool ended = change.phase == ContactPhase::Exit;
      // The sign flip makes the normal point from the receiver's own box to the other one on both
      // sides. An ended contact keeps its last normal and point but reports depth 0.
      Collision collision{&other, &self, t.overlap.normal * (side == 0 ? 1.0f : -1.0f), t.overlap.point,
                          ended ? 0.0f : t.overlap.depth};
      for (auto& component : self.node().Components()) {
        auto* r = dynamic_cast<ContactReceiver*>(component.get());
        if (!r || component->IsDestroying()) continue;
        GuardedCall("contact", [&] { Notify(*r, change.phase, t.trigger, other, collision); });
      }
    }
  });
}

}  // namespace sprout::engine
