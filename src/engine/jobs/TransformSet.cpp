/*
 * Keeps the weak references and a parallel array of raw pointers, which Resolve refills so that
 * job steps can index it directly.
 */
#include "engine/jobs/TransformSet.h"

#include <utility>

namespace sprout::engine {

TransformSet::TransformSet(std::vector<Ref<Node>> nodes) : refs_(std::move(nodes)), created_(true) {
  Resolve();
}

void TransformSet::Dispose() {
  refs_.clear();
  nodes_.clear();
  created_ = false;
}

void TransformSet::Resolve() {
  nodes_.resize(refs_.size());
  for (size_t i = 0; i < refs_.size(); ++i) nodes_[i] = refs_[i].Get();
}

}  // namespace sprout::engine
