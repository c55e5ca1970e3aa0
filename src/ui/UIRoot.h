#pragma once

namespace sprout::engine {
class Node;
}

namespace sprout {

// Builds the UI root under parent: a design-size rectangle carrying UIManager, with the four
// nodes GameUILayer, PopupLayer, TipsLayer and GuideLayer, each with its canvas, its camera (drawn
// in that order) and a "Layers" child as the parent of its layers.
engine::Node* BuildUIRoot(engine::Node* parent);

}  // namespace sprout
