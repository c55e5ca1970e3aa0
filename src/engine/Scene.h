#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sprout::engine {

class Node;

// The one loaded scene: its root nodes in order. Loading a new scene destroys every root that is
// not persistent.
class Scene {
 public:
  static Scene& Active();

  std::vector<Node*> Roots() const;
  // By name anywhere among active nodes, or by path from a root ("Root/a/b").
  Node* Find(const std::string& nameOrPath) const;

  // Destroys the non-persistent roots at the end of this frame, then builds the new content.
  void Load(const std::function<void()>& build);

  // Tests and shutdown: destroy every node now, persistent ones too.
  void DestroyAllNow();

 private:
  friend class Node;
  friend class Loop;
  void AddRoot(std::unique_ptr<Node> node, int index = -1);
  std::unique_ptr<Node> TakeRoot(Node* node);
  int RootIndex(const Node* node) const;
  void MoveRoot(Node* node, int index);

  std::vector<std::unique_ptr<Node>> roots_;
};

}  // namespace sprout::engine
