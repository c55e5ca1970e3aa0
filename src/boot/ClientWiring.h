#pragma once

namespace sprout {

// Connects what the floors below the boot leave open: the script faces of every subsystem the
// client links, in floor order, and the run information that exception reports carry. The boot
// component calls it as it starts; a program that runs the scripts without one calls it itself.
// Idempotent.
void WireClient();

}  // namespace sprout
