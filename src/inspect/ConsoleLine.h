#pragma once

#include <chrono>
#include <string>

namespace sprout::lua {
class State;
}

namespace sprout::inspect {

struct ConsoleResult {
  bool ok = false;
  std::string
      text; // the results, tab-separated; or the error with its traceback
};

// Runs one line typed into the page in the game's machine: as an expression
// when it is one
// ("1 + 1" shows 2), else as a statement. A line still running after `limit` is
// stopped with an error, and the machine goes on. Main thread only.
ConsoleResult RunConsoleLine(lua::State &state, const std::string &line,
                             std::chrono::milliseconds limit);

} // namespace sprout::inspect
