#pragma once

#include <tbb/task_group.h>

#include <memory>

#include "engine/jobs/SanitizerHandOff.h"

namespace sprout::engine {

// A scheduled job. Complete() blocks until every step has run, the calling thread helping; a
// handle that is dropped or replaced completes first, so no job outlives the data it was given.
class JobHandle {
 public:
  JobHandle() = default;
  explicit JobHandle(std::unique_ptr<tbb::task_group> group) : group_(std::move(group)) {}
  JobHandle(JobHandle&&) = default;
  JobHandle& operator=(JobHandle&& other) noexcept {
    if (this != &other) {
      Complete();
      group_ = std::move(other.group_);
    }
    return *this;
  }
  ~JobHandle() { Complete(); }

  void Complete() {
    if (!group_) return;
    group_->wait();
    TakeOver(DoneToken(group_.get()));
    group_.reset();
  }
  // What the sanitizer marks the hand-off to a job's steps, and back from them, with.
  static const void* StartToken(const tbb::task_group* group) { return group; }
  static const void* DoneToken(const tbb::task_group* group) { return reinterpret_cast<const char*>(group) + 1; }
  bool IsCompleted() const { return !group_; }

 private:
  std::unique_ptr<tbb::task_group> group_;
};

}  // namespace sprout::engine
