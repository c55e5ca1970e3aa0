/*
 * Holds one monster's movement state and enters or leaves the manager's lists, from which the
 * frame's pass reads these fields.
 */
#include "gameplay/MonsterJobs.h"

#include "gameplay/MonsterJobManager.h"

namespace sprout {

engine::Vector3 MonsterJobs::targetPos() const {
  if (isRandomSPos) return randomSPos;
  MonsterJobManager* manager = MonsterJobManager::Instance();
  if (manager)
    if (engine::Node* player = manager->role.Get()) return player->Position();
  return {};
}

// Each call adds another entry to the manager, so pair it with one OnDieMonster. The random target
// is cleared, so a chaser starts out heading for the role.
void MonsterJobs::OnInitMonster(engine::Node* body, int32_t t, float sp, engine::Vector3 dir) {
  bodyNode = body;
  speed = sp;
  type = t;
  dirPos = dir;
  isRandomSPos = false;
  randomSPos = {};
  isMove = true;
  rigidbody = node().GetComponent<engine::Rigidbody2D>();
  if (MonsterJobManager* manager = MonsterJobManager::Instance()) manager->OnAddMonster(this, &node());
}

void MonsterJobs::OnDieMonster() {
  isMove = false;
  if (engine::Rigidbody2D* body = rigidbody.Get()) body->simulated = false;
  if (MonsterJobManager* manager = MonsterJobManager::Instance()) manager->OnRemoveMonster(this, &node());
}

}  // namespace sprout
