#pragma once

namespace sprout::engine {
class Node;
}

namespace sprout::app {

// The scene the client starts in: a persistent root carrying Main with the UI root below it, and
// the input dispatcher node "EventSystem".
void BuildFirstScene();

// The UI root and its four layer nodes under parent. Built before Main is added, so the UI root
// starts first.
engine::Node* BuildUIRoot(engine::Node* parent);

}  // namespace sprout::app
