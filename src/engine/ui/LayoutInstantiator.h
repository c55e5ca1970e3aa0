#pragma once

#include <string>

#include "engine/ui/LayoutTypes.h"

namespace sprout::engine {

class Node;

// Builds node trees from layout documents (the format of docs/layouts.md).
class LayoutInstantiator {
 public:
  // The new tree's root, put under `parent` (a scene root when null), or null with `error` saying
  // what is wrong and where. Nothing is left behind on failure. Components wake only once the
  // whole tree is built and every reference is set.
  static Node* Instantiate(const LayoutJson& document, Node* parent, std::string& error);
  // The same from text; malformed JSON is an error like any other.
  static Node* InstantiateText(const std::string& text, Node* parent, std::string& error);
};

}  // namespace sprout::engine
