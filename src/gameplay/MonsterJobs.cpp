#include "gameplay/MonsterJobs.h"

#include <boost/pool/singleton_pool.hpp>
#include <new>

#include "gameplay/MonsterJobManager.h"

namespace sprout {

namespace {
struct MonsterJobsPoolTag {};
// Components are made and destroyed on the main thread only: no lock.
using MonsterJobsPool =
    boost::singleton_pool<MonsterJobsPoolTag, sizeof(MonsterJobs), boost::default_user_allocator_new_delete,
                          boost::details::pool::null_mutex>;
}  // namespace

void* MonsterJobs::operator new(size_t size) {
  if (size != sizeof(MonsterJobs)) return ::operator new(size);
  if (void* block = MonsterJobsPool::malloc()) return block;
  throw std::bad_alloc();
}

void MonsterJobs::operator delete(void* block, size_t size) {
  if (size != sizeof(MonsterJobs)) return ::operator delete(block);
  MonsterJobsPool::free(block);
}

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
