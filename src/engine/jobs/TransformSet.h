#pragma once

#include <cstddef>
#include <vector>

#include "engine/Math.h"
#include "engine/Node.h"

namespace sprout::engine {

// The nodes a parallel job works on, fixed when the set is built: job step i gets node i. Nodes
// are held weakly and looked up when a job is scheduled, so a node destroyed since reads as gone.
// Main thread only, except for the job steps' own TransformAccess.
class TransformSet {
 public:
  TransformSet() = default;
  explicit TransformSet(std::vector<Ref<Node>> nodes);

  bool IsCreated() const { return created_; }
  void Dispose();
  size_t Length() const { return refs_.size(); }

  // The live node of each entry (null for a gone one), looked up now; valid until the frame ends.
  void Resolve();
  // Entries [begin, end) only, on the calling thread.
  void Resolve(size_t begin, size_t end);
  Node* At(size_t index) const { return nodes_[index]; }

 private:
  std::vector<Ref<Node>> refs_;
  std::vector<Node*> built_;  // each entry's node when the set was built
  std::vector<Node*> nodes_;
  bool created_ = false;
};

// What one job step may do with its node: read and write its world position.
class TransformAccess {
 public:
  explicit TransformAccess(Node* node) : node_(node) {}
  bool IsValid() const { return node_ != nullptr; }
  Vector3 Position() const { return node_->Position(); }
  void SetPosition(Vector3 world) const { node_->SetPosition(world); }

 private:
  Node* node_;
};

}  // namespace sprout::engine
