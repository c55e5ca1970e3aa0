#pragma once

#include <cstdlib>
#include <string>

// Runs bench/<script> with python3 against the sprout binary of this build; 0 when it passed.
inline int RunPythonBench(const std::string& script) {
  std::string command = std::string("SPROUT='") + SPROUT_BINARY + "' SPROUT_SOURCE_DIR='" + SPROUT_SOURCE_DIR +
                        "' python3 '" + SPROUT_SOURCE_DIR + "/bench/" + script + "'";
  return std::system(command.c_str()) == 0 ? 0 : 1;
}
