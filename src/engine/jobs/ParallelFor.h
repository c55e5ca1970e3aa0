#pragma once

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <cstddef>
#include <memory>

#include "engine/jobs/JobHandle.h"
#include "engine/jobs/SanitizerHandOff.h"
#include "engine/jobs/TransformSet.h"

namespace sprout::engine {

// Runs job.Execute(i, transform of node i) for every node of the set on the worker threads, in
// batches the scheduler sizes. Steps must not depend on one another, so the result equals a
// single-threaded run. The job is copied; the set (its entries resolved this frame) must live until
// the handle completes, and the main thread must not touch its nodes until then. The range form
// runs steps [begin, end) only.
template <typename Job>
JobHandle ScheduleParallelFor(const Job& job, const TransformSet& set, size_t begin, size_t end) {
  auto group = std::make_unique<tbb::task_group>();
  const void* start = JobHandle::StartToken(group.get());
  auto steps = [job, &set, begin, end, start, done = JobHandle::DoneToken(group.get())] {
    tbb::parallel_for(tbb::blocked_range<size_t>(begin, end), [&](const tbb::blocked_range<size_t>& range) {
      TakeOver(start);
      for (size_t i = range.begin(); i != range.end(); ++i) job.Execute(i, TransformAccess(set.At(i)));
      HandOff(done);
    });
  };
  HandOff(start);
  GiveToScheduler([&] { group->run(std::move(steps)); });
  return JobHandle(std::move(group));
}

template <typename Job>
JobHandle ScheduleParallelFor(const Job& job, const TransformSet& set) {
  return ScheduleParallelFor(job, set, 0, set.Length());
}

// How many threads jobs may run on at once, the calling one included.
inline size_t AllowedParallelism() {
  return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
}

// Runs body(begin, end) over slices of [0, count) on the worker threads and returns when all are
// done. For main-thread work on plain arrays whose slices touch nothing shared.
template <typename Body>
void ParallelForRange(size_t count, const Body& body) {
  // Two tokens: one slice's end must not look ordered before another's start.
  const char start = 0, done = 0;
  // Built before the hand-off, so the slices' reads of it are ordered after its writes.
  const auto slice = [&](const tbb::blocked_range<size_t>& range) {
    TakeOver(&start);
    body(range.begin(), range.end());
    HandOff(&done);
  };
  HandOff(&start);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count), slice);
  TakeOver(&done);
}

}  // namespace sprout::engine
