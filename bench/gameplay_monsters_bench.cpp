// One frame's movement of 100 000 chasers: the manager's pass on every core and on one, against a
// plain single-threaded loop doing the same reads, clamps, steps and facing. Prints milliseconds
// per frame, the speed-up and the ratio of the one-core pass to the plain loop.
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/jobs/ParallelFor.h"
#include "engine/physics/Rigidbody2D.h"
#include "gameplay/MonsterJobManager.h"
#include "gameplay/MonsterJobs.h"

using namespace sprout;
using engine::Node;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kMonsters = 100000;
constexpr int kRounds = 30;

// Runs the callable thirty times and keeps the shortest wall time, since a busy machine can only
// lengthen a round. Nothing is reset between rounds, so each one starts from the positions the one
// before left behind.
template <typename F>
double BestMilliseconds(F&& f) {
  double best = 1e30;
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Keeps a value that is worked out but not stored from being optimised away.
template <typename T>
void KeepComputed(const T& value) {
  asm volatile("" : : "m"(value));
}

// What the pass does, written as one loop with no job system: the limit it is measured against.
// It reads and writes what the pass does for a chaser: the component's fields, the role's position
// once, the node's world position (clamps write it back), the 2D body and the body node's turn.
// The job works out every chaser's step, body or not; `everyStep` does the same, else only a
// chaser with a body gets its step worked out.
void PlainPass(MonsterJobManager& m, bool everyStep) {
  const MoveUpdateJob& b = m.mJob;
  const float dt = engine::Time::deltaTime;
  const engine::Quaternion right = engine::Quaternion::Euler(0, 0, 0), left = engine::Quaternion::Euler(0, 180, 0);
  Node* player = m.role.Get();
  const Vector3 rolePosition = player ? player->Position() : Vector3{};
  for (size_t i = 0; i < m.mMonsterJobsList.size(); ++i) {
    MonsterJobs* job = m.mMonsterJobsList[i].Get();
    Node* node = m.mMonsterList[i].Get();
    Vector3 target = job->isRandomSPos ? job->randomSPos : rolePosition;
    Vector3 world = node->Position();
    float x = world.x, y = world.y;
    auto bite = [&](bool when, float& c, float bound) {
      if (!when) return;
      c = bound;
      node->SetPosition({x, y, world.z});
    };
    bite(b.MaxRoleLeft != -1 && x < -b.MaxRoleLeft, x, -b.MaxRoleLeft);
    bite(b.MaxRoleRight != -1 && x > b.MaxRoleRight, x, b.MaxRoleRight);
    bite(b.MaxRoleDown != -1 && y < -b.MaxRoleDown, y, -b.MaxRoleDown);
    bite(b.MaxRoleUp != -1 && y > b.MaxRoleUp, y, b.MaxRoleUp);
    bite(b.MinBossSideX != 0 && x < b.MinBossSideX, x, b.MinBossSideX);
    bite(b.MaxBossSideX != 0 && x > b.MaxBossSideX, x, b.MaxBossSideX);
    bite(b.MinBossSideY != 0 && y < b.MinBossSideY, y, b.MinBossSideY);
    bite(b.MaxBossSideY != 0 && y > b.MaxBossSideY, y, b.MaxBossSideY);
    auto step = [&] { return engine::MoveTowards({x, y}, {target.x, target.y}, job->speed * dt); };
    if (everyStep) KeepComputed(step());
    if (!job->isMove || job->type == MonsterJobs::kFixedDirection) continue;
    if (engine::Rigidbody2D* body = job->rigidbody.Get()) body->MovePosition(step());
    if (Node* facing = job->bodyNode.Get()) facing->SetRotation(x - target.x > 0 ? right : left);
  }
}

}  // namespace

int main() {
  engine::Log::Instance().SetStderr(false);
  engine::Loop& loop = engine::Loop::Instance();
  loop.SetUncapped(true);
  loop.SetFixedFrameTime(1.0f / 60.0f);
  auto* manager = Node::Create("Monsters")->AddComponent<MonsterJobManager>();
  Node* player = Node::Create("Player");
  manager->role = player;
  manager->OnInitMap(50, 50, 50, 50);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> place(-60, 60);
  for (int i = 0; i < kMonsters; ++i) {
    Node* monster = Node::Create("Monster", &manager->node());
    monster->localPosition = {place(random), place(random), 0};
    auto* job = monster->AddComponent<MonsterJobs>();
    job->OnInitMonster(Node::Create("Body", monster), 1, 3, {});
  }
  loop.RunFrame();  // starts everything and builds the transform set
  engine::Time::deltaTime = 1.0f / 60.0f;

  // The parallel part alone: the job over prepared inputs, as the pass schedules it.
  std::vector<Vector3> targets(kMonsters, player->Position()), dirs(kMonsters);
  std::vector<int32_t> types(kMonsters, 1);
  std::vector<float> speeds(kMonsters, 3);
  std::vector<Vector2> values(kMonsters);
  std::unique_ptr<bool[]> dires(new bool[kMonsters]);
  MoveUpdateJob job = manager->mJob;
  job.deltaTime = engine::Time::deltaTime;
  job.targetPos = targets.data();
  job.type = types.data();
  job.speeds = speeds.data();
  job.dirPos = dirs.data();
  job.valuesLength = kMonsters;
  job.values = values.data();
  job.dires = dires.get();
  auto runJob = [&] { engine::ScheduleParallelFor(job, manager->mTransformsAccessArray).Complete(); };

  double plain = BestMilliseconds([&] { PlainPass(*manager, true); });
  double plainLean = BestMilliseconds([&] { PlainPass(*manager, false); });
  double all = BestMilliseconds([&] { manager->MovePass(); });
  double jobAll = BestMilliseconds(runJob);
  double one, jobOne;
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    one = BestMilliseconds([&] { manager->MovePass(); });
    jobOne = BestMilliseconds(runJob);
  }
  int cores = tbb::info::default_concurrency();
  std::printf("monster pass, %d chasers: %.3f ms on %d cores, %.3f ms on one core; plain loop %.3f ms\n", kMonsters, all,
              cores, one, plain);
  std::printf("whole pass: speed-up %.2fx on %d cores; pass / plain loop: %.2f on one core, %.2f on all\n", one / all,
              cores, one / plain, all / plain);
  std::printf("the job alone: %.3f ms on %d cores, %.3f ms on one core: speed-up %.2fx (%.2f of the core count)\n", jobAll,
              cores, jobOne, jobOne / jobAll, jobOne / jobAll / cores);
  std::printf(
      "plain loop working out only the steps it hands to a body: %.3f ms; pass / that loop: %.2f on one core, "
      "%.2f on all\n",
      plainLean, one / plainLean, all / plainLean);
  return 0;
}
