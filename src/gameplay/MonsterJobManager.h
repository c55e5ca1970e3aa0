#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/jobs/JobHandle.h"
#include "engine/jobs/TransformSet.h"
#include "gameplay/MoveUpdateJob.h"

namespace sprout {

class MonsterJobs;

// Moves every registered monster once per frame, after all other per-frame work, in a parallel
// job over their nodes that is joined within the frame; the results are applied on the main thread.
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

  static inline MonsterJobManager* _instance = nullptr;
  int passHook_ = 0;
  bool transformsStale_ = false;
};

}  // namespace sprout
