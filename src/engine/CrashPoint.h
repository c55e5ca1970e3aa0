#pragma once

#include <string_view>

namespace sprout::engine {

// Crash-consistency tests kill the process at a named moment: with SPROUT_KILL_AT set to
// "moment" or "moment#N", the N-th (default first) arrival at that moment ends the process with
// SIGKILL, as a power cut or the system's task killer would. Without the variable it costs one
// comparison.
void CrashPoint(std::string_view moment);

}  // namespace sprout::engine
