#include "engine/jobs/TransformSet.h"

#include <utility>

#include "engine/jobs/ParallelFor.h"

namespace sprout::engine {

TransformSet::TransformSet(std::vector<Ref<Node>> nodes) : refs_(std::move(nodes)), created_(true) {
  built_.resize(refs_.size());
  for (size_t i = 0; i < refs_.size(); ++i) built_[i] = refs_[i].Get();
  nodes_ = built_;
}

void TransformSet::Dispose() {
  refs_.clear();
  built_.clear();
  nodes_.clear();
  created_ = false;
}

// Ids are never reused, so an entry whose id still names the node it named at build time is that
// node, alive: the check reads the object registry only, not the nodes, and runs on the workers.
void TransformSet::Resolve() {
  ParallelForRange(refs_.size(), [this](size_t begin, size_t end) { Resolve(begin, end); });
}

void TransformSet::Resolve(size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i)
    nodes_[i] = built_[i] && Object::FindById(refs_[i].Id()) == built_[i] ? built_[i] : nullptr;
}

}  // namespace sprout::engine
