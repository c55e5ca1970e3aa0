#include "gameplay/MonsterJobManager.h"

#include <algorithm>

#include "engine/Loop.h"
#include "engine/Time.h"
#include "engine/jobs/ParallelFor.h"
#include "engine/jobs/TempJobArray.h"
#include "engine/physics/Rigidbody2D.h"
#include "gameplay/MonsterJobs.h"

namespace sprout {

namespace {

// Removes the last occurrence, searching from the end; an absent entry is skipped.
template <typename T>
void RemoveLast(std::vector<engine::Ref<T>>& list, const T* item) {
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].Id() == (item ? item->Id() : 0)) {
      list.erase(list.begin() + std::ptrdiff_t(i));
      return;
    }
  }
}

}  // namespace

MonsterJobManager::MonsterJobManager() { _instance = this; }

MonsterJobManager::~MonsterJobManager() {
  if (_instance == this) _instance = nullptr;
}

void MonsterJobManager::OnEnable() {
  // After every late update of the frame: monsters move once all other per-frame work is done.
  passHook_ = engine::Loop::Instance().AddFrameHook(engine::FramePhase::LateUpdate, [this] { MovePass(); });
}

void MonsterJobManager::OnDisable() {
  engine::Loop::Instance().RemoveFrameHook(passHook_);
  passHook_ = 0;
}

void MonsterJobManager::OnDestroy() {
  mPositionJobHandle.Complete();
  if (isInit) mTransformsAccessArray.Dispose();
  isInit = false;
}

void MonsterJobManager::OnInitMap(float rRight, float rLeft, float rDown, float rUp) {
  mJob.MaxRoleRight = rRight;
  mJob.MaxRoleLeft = rLeft;
  mJob.MaxRoleDown = rDown;
  mJob.MaxRoleUp = rUp;
}

void MonsterJobManager::OnInitSide(float minSideX, float maxSideX, float minSideY, float maxSideY) {
  mJob.MinBossSideX = minSideX;
  mJob.MaxBossSideX = maxSideX;
  mJob.MinBossSideY = minSideY;
  mJob.MaxBossSideY = maxSideY;
}

void MonsterJobManager::OnAddMonster(MonsterJobs* job, engine::Node* monster) {
  mMonsterList.emplace_back(monster);
  mMonsterJobsList.emplace_back(job);
  RebuildTransforms();
  isInit = true;
}

void MonsterJobManager::OnRemoveMonster(MonsterJobs* job, engine::Node* monster) {
  RemoveLast(mMonsterList, monster);
  RemoveLast(mMonsterJobsList, job);
  RebuildTransforms();
}

// Registering n monsters one by one would rebuild n times; the set is rebuilt once, before the
// next pass that uses it.
void MonsterJobManager::RebuildTransforms() { transformsStale_ = true; }

void MonsterJobManager::RefreshTransforms() {
  if (!transformsStale_) return;
  transformsStale_ = false;
  if (isInit) mTransformsAccessArray.Dispose();
  mTransformsAccessArray = engine::TransformSet(mMonsterList);
}

void MonsterJobManager::MovePass() {
  if (mMonsterList.empty() || !isInit || isPause) return;
  RefreshTransforms();
  mTransformsAccessArray.Resolve();
  const size_t count = mMonsterJobsList.size();
  // Each monster is looked up once a pass; the role's position is the same for every chaser.
  engine::TempJobArray<MonsterJobs*> monsters(count);
  engine::TempJobArray<engine::Vector3> targetPos(count), dirPos(count);
  engine::TempJobArray<int32_t> type(count);
  engine::TempJobArray<float> speeds(count);
  engine::TempJobArray<engine::Vector2> values(mMonsterList.size());
  engine::TempJobArray<bool> dires(count);
  engine::Node* player = role.Get();
  const engine::Vector3 rolePosition = player ? player->Position() : engine::Vector3{};
  for (size_t i = 0; i < count; ++i) {
    // A monster whose component is gone still gets its step, with zero speed.
    MonsterJobs* monster = monsters[i] = mMonsterJobsList[i].Get();
    if (!monster) continue;
    type[i] = monster->type;
    speeds[i] = monster->speed;
    targetPos[i] = monster->isRandomSPos ? monster->randomSPos : rolePosition;
    dirPos[i] = monster->dirPos;
  }
  mJob.deltaTime = engine::Time::deltaTime;
  mJob.targetPos = &targetPos[0];
  mJob.type = &type[0];
  mJob.speeds = &speeds[0];
  mJob.dirPos = &dirPos[0];
  // Steps beyond the per-monster arrays must not read them.
  mJob.valuesLength = std::min(values.Length(), count);
  mJob.values = &values[0];
  mJob.dires = &dires[0];
  mPositionJobHandle = engine::ScheduleParallelFor(mJob, mTransformsAccessArray);
  mPositionJobHandle.Complete();
  mJob.values = nullptr;
  mJob.dires = nullptr;
  mJob.targetPos = mJob.dirPos = nullptr;
  mJob.type = nullptr;
  mJob.speeds = nullptr;

  // A chaser faces one of two ways (y 0 or 180): both turns are worked out once a pass.
  dir.y = 0.0f;
  const engine::Quaternion facingRight = engine::Quaternion::Euler(dir.x, dir.y, dir.z);
  dir.y = 180.0f;
  const engine::Quaternion facingLeft = engine::Quaternion::Euler(dir.x, dir.y, dir.z);
  const size_t applied = std::min({mTransformsAccessArray.Length(), values.Length(), count});
  for (size_t i = 0; i < applied; ++i) {
    MonsterJobs* monster = monsters[i];
    engine::Node* node = mTransformsAccessArray.At(i);
    if (!monster || !monster->isMove || !node) continue;
    if (monster->type == MonsterJobs::kFixedDirection) {
      node->Translate({values[i].x, values[i].y, 0});
      continue;
    }
    if (engine::Rigidbody2D* body = monster->rigidbody.Get()) body->MovePosition(values[i]);
    if (engine::Node* facing = monster->bodyNode.Get()) facing->SetRotation(dires[i] ? facingRight : facingLeft);
  }
}

}  // namespace sprout
