#pragma once

namespace sprout {

// Lets layouts name the UI event components and the colliders and bodies they listen to. Runs
// once, at start-up, wherever the event components' script registration is linked in.
void RegisterUiEventLayoutTypes();

}  // namespace sprout
