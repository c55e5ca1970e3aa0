#pragma once

namespace sprout {

// Lets character, effect and monster templates name the gameplay components in their layouts.
// Runs once, at start-up, wherever the gameplay script registration is linked in.
void RegisterGameplayLayoutTypes();

}  // namespace sprout
