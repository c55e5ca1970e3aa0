#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/jobs/JobHandle.h"
#include "engine/jobs/TransformSet.h"
#include "gameplay/MoveUpdateJob.h"

namespace sprout {

namespace engine {
class Rigidbody2D;
}
class MonsterJobs;

// Moves every registered monster once per frame, after all other per-frame work, in a parallel
// job over their nodes that is joined within the frame; the results are applied when it is done.
class MonsterJobManager : public engine::Component {
 public:
  MonsterJobManager();
  ~MonsterJobManager() override;

  static MonsterJobManager* Instance() { return _instance; }

  std::vector<engine::Ref<engine::Node>> mMonsterList;
  std::vector<engine::Ref<MonsterJobs>> mMonsterJobsList;
  engine::TransformSet mTransformsAccessArray;
  bool isInit = false;
  MoveUpdateJob mJob;
  engine::JobHandle mPositionJobHandle;
  bool isPause = false;
  engine::Ref<engine::Node> role;
  engine::Vector3 dir;

  void OnInitMap(float rRight, float rLeft, float rDown, float rUp);
  void OnInitSide(float minSideX, float maxSideX, float minSideY, float maxSideY);
  void OnAddMonster(MonsterJobs* job, engine::Node* monster);
  void OnRemoveMonster(MonsterJobs* job, engine::Node* monster);

  // The frame's pass; the frame loop runs it after every late update.
  void MovePass();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void RebuildTransforms();
  void RefreshTransforms();
  void CountRegistration(uint64_t nodeId, int change);
  bool IsRegisteredOrBelowOne(const engine::Node* node) const;

  static inline MonsterJobManager* _instance = nullptr;
  int passHook_ = 0;
  bool transformsStale_ = false;
  // Registrations per monster node id, and how many nodes are registered more than once: the
  // results may be applied in parallel only while every node is registered once.
  std::unordered_map<uint64_t, uint32_t> registeredNodes_;
  size_t repeatedNodes_ = 0;

  // Per registration: the body node and 2D body last looked up, and whether both hang directly on
  // the monster's node. Kept while the hierarchy and the registrations stay as they were checked.
  struct Layout {
    uint64_t facingId = 0, bodyId = 0;
    engine::Node* facing = nullptr;
    engine::Rigidbody2D* body = nullptr;
    bool direct = false;
    bool known = false;
  };
  std::vector<Layout> layouts_;
  std::vector<MonsterJobs*> rosterJobs_;  // mMonsterJobsList looked up when last rebuilt
  static constexpr uint64_t kUnchecked = ~uint64_t(0);
  uint64_t layoutsReparentCount_ = kUnchecked;
  bool registeredNodeAboveAnother_ = false;
};

}  // namespace sprout
