#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/physics/Rigidbody2D.h"

namespace sprout {

// A monster's movement parameters; registers the monster with the scene's MonsterJobManager.
class MonsterJobs : public engine::Component {
 public:
  static constexpr int32_t kFixedDirection = 3;

  engine::Ref<engine::Rigidbody2D> rigidbody;
  engine::Ref<engine::Node> bodyNode;
  float speed = 0;
  int32_t type = 0;
  engine::Vector3 dirPos;
  bool isRandomSPos = false;
  engine::Vector3 randomSPos;
  bool isMove = false;

  // randomSPos when set, else the manager's role's world position, else the origin.
  engine::Vector3 targetPos() const;

  void OnInitMonster(engine::Node* body, int32_t t, float sp, engine::Vector3 dir);
  void OnDieMonster();

  // Monsters come by the thousand and the frame's pass reads every one: kept side by side in memory
  // instead of scattered over the heap, the reads stream.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};

}  // namespace sprout
