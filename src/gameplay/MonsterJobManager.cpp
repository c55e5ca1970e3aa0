#include "gameplay/MonsterJobManager.h"

#include <algorithm>
#include <atomic>

#include "engine/Loop.h"
#include "engine/Time.h"
#include "engine/jobs/ParallelFor.h"
#include "engine/jobs/TempJobArray.h"
#include "engine/physics/Rigidbody2D.h"
#include "gameplay/MonsterJobs.h"

namespace sprout {

namespace {

// Removes the last occurrence, searching from the end, and returns its id; an absent entry is
// skipped (0).
template <typename T>
uint64_t RemoveLast(std::vector<engine::Ref<T>>& list, const T* item) {
  const uint64_t id = item ? item->Id() : 0;
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].Id() == id) {
      list.erase(list.begin() + std::ptrdiff_t(i));
      return id;
    }
  }
  return 0;
}

// Ids are never reused: a reference whose id still names the object once looked up through it is
// that object, alive. Cheaper than a lookup through the reference, which reads the object itself.
template <typename T>
T* Alive(const engine::Ref<T>& ref, T* lookedUp) {
  return lookedUp && engine::Object::FindById(ref.Id()) == lookedUp ? lookedUp : nullptr;
}

constexpr size_t kFetchAhead = 16;
// Monsters per block when the pass runs on one thread: a block's objects stay in the core's cache.
constexpr size_t kBlock = 8192;

// Every cache line of the object; a gone object has nothing to fetch (and no address to offset).
template <typename T>
void Prefetch(const T* object) {
  if (!object) return;
  for (size_t offset = 0; offset < sizeof(T); offset += 64)
    __builtin_prefetch(reinterpret_cast<const char*>(object) + offset);
}

// What applying monster i's result needs, gathered by the fill so that the apply touches only what
// it writes.
struct AppliedStep {
  engine::Node* facing;
  engine::Rigidbody2D* body;
  bool moves;
};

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
  CountRegistration(monster ? monster->Id() : 0, +1);
  RebuildTransforms();
  isInit = true;
}

void MonsterJobManager::OnRemoveMonster(MonsterJobs* job, engine::Node* monster) {
  CountRegistration(RemoveLast(mMonsterList, monster), -1);
  RemoveLast(mMonsterJobsList, job);
  RebuildTransforms();
}

// Registering n monsters one by one would rebuild n times; the set is rebuilt once, before the
// next pass that uses it.
void MonsterJobManager::RebuildTransforms() { transformsStale_ = true; }

void MonsterJobManager::RefreshTransforms() {
  if (!transformsStale_) return;
  transformsStale_ = false;
  layoutsReparentCount_ = kUnchecked;
  rosterJobs_.resize(mMonsterJobsList.size());
  for (size_t i = 0; i < rosterJobs_.size(); ++i) rosterJobs_[i] = mMonsterJobsList[i].Get();
  if (isInit) mTransformsAccessArray.Dispose();
  mTransformsAccessArray = engine::TransformSet(mMonsterList);
}

void MonsterJobManager::CountRegistration(uint64_t nodeId, int change) {
  if (nodeId == 0) return;
  uint32_t& registrations = registeredNodes_[nodeId];
  if (change > 0) {
    if (++registrations == 2) ++repeatedNodes_;
    return;
  }
  if (registrations-- == 2) --repeatedNodes_;
  if (registrations == 0) registeredNodes_.erase(nodeId);
}

bool MonsterJobManager::IsRegisteredOrBelowOne(const engine::Node* node) const {
  for (; node; node = node->Parent())
    if (registeredNodes_.count(node->Id())) return true;
  return false;
}

void MonsterJobManager::MovePass() {
  if (mMonsterList.empty() || !isInit || isPause) return;
  RefreshTransforms();
  const size_t count = mMonsterJobsList.size();
  const size_t nodes = mTransformsAccessArray.Length();
  // The fill writes every entry of these (zero for a gone monster).
  const engine::Unfilled unfilled;
  engine::TempJobArray<engine::Vector3> targetPos(count, unfilled), dirPos(count, unfilled);
  engine::TempJobArray<int32_t> type(count, unfilled);
  engine::TempJobArray<float> speeds(count, unfilled);
  engine::TempJobArray<AppliedStep> steps(count, unfilled);
  engine::TempJobArray<engine::Vector2> values(mMonsterList.size());
  engine::TempJobArray<bool> dires(count);
  engine::Node* player = role.Get();
  const engine::Vector3 rolePosition = player ? player->Position() : engine::Vector3{};

  if (layouts_.size() != count) {
    layouts_.assign(count, Layout{});
    layoutsReparentCount_ = kUnchecked;
  }
  const bool hierarchyChecked = layoutsReparentCount_ == engine::Node::ReparentCount();
  // Fills entry i of the frame's arrays and of the layouts for i in [begin, end). It also finds out
  // whether the results can be applied out of registration order: they can while each applied
  // monster writes only its own node, or its body node and 2D body when both hang directly on its
  // own node (not `indirect`), and no registered node lies above another (not `nested`).
  struct Findings {
    bool nested = false, indirect = false;
  };
  auto fill = [&](size_t begin, size_t end) {
    Findings found;
    const engine::Node* clearParent = nullptr;  // monsters mostly share one parent: checked once
    for (size_t i = begin; i < end; ++i) {
      engine::Node* node = i < nodes ? mTransformsAccessArray.At(i) : nullptr;
      if (!hierarchyChecked && node && node->Parent() != clearParent) {
        clearParent = node->Parent();
        found.nested |= IsRegisteredOrBelowOne(clearParent);
      }
      // Ask for the component a few steps ahead before it is needed.
      if (i + kFetchAhead < end) Prefetch(rosterJobs_[i + kFetchAhead]);
      AppliedStep& step = steps[i] = {};
      // What was looked up for a monster left out below must not outlive a change of hierarchy.
      Layout& layout = layouts_[i];
      if (!hierarchyChecked) layout.known = false;
      // A monster whose component is gone still gets its step, with zero speed.
      MonsterJobs* monster = Alive(mMonsterJobsList[i], rosterJobs_[i]);
      if (!monster) {
        type[i] = 0;
        speeds[i] = 0;
        targetPos[i] = dirPos[i] = {};
        continue;
      }
      type[i] = monster->type;
      speeds[i] = monster->speed;
      targetPos[i] = monster->isRandomSPos ? monster->randomSPos : rolePosition;
      dirPos[i] = monster->dirPos;
      if (!node || !monster->isMove) continue;
      step.moves = true;
      if (monster->type == MonsterJobs::kFixedDirection) continue;
      if (!layout.known || layout.facingId != monster->bodyNode.Id() || layout.bodyId != monster->rigidbody.Id()) {
        layout.facingId = monster->bodyNode.Id();
        layout.bodyId = monster->rigidbody.Id();
        layout.facing = monster->bodyNode.Get();
        layout.body = monster->rigidbody.Get();
        layout.direct =
            (!layout.facing || layout.facing->Parent() == node) && (!layout.body || &layout.body->node() == node);
        layout.known = true;
      }
      step.facing = Alive(monster->bodyNode, layout.facing);
      step.body = Alive(monster->rigidbody, layout.body);
      found.indirect |= !layout.direct;
    }
    return found;
  };

  mJob.deltaTime = engine::Time::deltaTime;
  mJob.targetPos = &targetPos[0];
  mJob.type = &type[0];
  mJob.speeds = &speeds[0];
  mJob.dirPos = &dirPos[0];
  // Steps beyond the per-monster arrays must not read them.
  mJob.valuesLength = std::min(values.Length(), count);
  mJob.values = &values[0];
  mJob.dires = &dires[0];
  auto runJob = [&](size_t begin, size_t end) {
    mPositionJobHandle = engine::ScheduleParallelFor(mJob, mTransformsAccessArray, begin, end);
    mPositionJobHandle.Complete();
  };

  // A chaser faces one of two ways (y 0 or 180): both turns are worked out once a pass.
  dir.y = 0.0f;
  const engine::Quaternion facingRight = engine::Quaternion::Euler(dir.x, dir.y, dir.z);
  dir.y = 180.0f;
  const engine::Quaternion facingLeft = engine::Quaternion::Euler(dir.x, dir.y, dir.z);
  const size_t applied = std::min({nodes, values.Length(), count});
  auto apply = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (i + kFetchAhead < end) {
        Prefetch(mTransformsAccessArray.At(i + kFetchAhead));
        Prefetch(steps[i + kFetchAhead].facing);
      }
      const AppliedStep& step = steps[i];
      if (!step.moves) continue;
      if (type[i] == MonsterJobs::kFixedDirection) {
        mTransformsAccessArray.At(i)->Translate({values[i].x, values[i].y, 0});
        continue;
      }
      if (step.body) step.body->MovePosition(values[i]);
      if (step.facing) step.facing->SetRotation(dires[i] ? facingRight : facingLeft);
    }
  };

  const bool untangled = hierarchyChecked && !registeredNodeAboveAnother_ && repeatedNodes_ == 0 && count == nodes;
  if (untangled && engine::AllowedParallelism() == 1) {
    // With no worker to share it, the pass runs fill, job and apply a block at a time, so that a
    // monster's component and nodes are read from cache by the later phases instead of three times
    // from memory. A block's results may go ahead of the later blocks' fill and job while they
    // touch only its own monsters; from the first block that does not, the rest wait for the end.
    size_t appliedUpTo = 0;
    bool waiting = false;
    for (size_t begin = 0; begin < count; begin += kBlock) {
      const size_t end = std::min(count, begin + kBlock);
      mTransformsAccessArray.Resolve(begin, end);
      waiting |= fill(begin, end).indirect;
      runJob(begin, end);
      if (waiting) continue;
      apply(begin, end);
      appliedUpTo = end;
    }
    apply(appliedUpTo, applied);
  } else {
    mTransformsAccessArray.Resolve();
    std::atomic<bool> nested = hierarchyChecked && registeredNodeAboveAnother_;
    std::atomic<bool> indirect = false;
    engine::ParallelForRange(count, [&](size_t begin, size_t end) {
      const Findings found = fill(begin, end);
      if (found.nested) nested = true;
      if (found.indirect) indirect = true;
    });
    if (!hierarchyChecked) {
      layoutsReparentCount_ = engine::Node::ReparentCount();
      registeredNodeAboveAnother_ = nested;
    }
    runJob(0, nodes);
    const bool tangled = repeatedNodes_ > 0 || count != nodes || nested || indirect;
    if (tangled)
      apply(0, applied);
    else
      engine::ParallelForRange(applied, apply);
  }
  mJob.values = nullptr;
  mJob.dires = nullptr;
  mJob.targetPos = mJob.dirPos = nullptr;
  mJob.type = nullptr;
  mJob.speeds = nullptr;
}

}  // namespace sprout
