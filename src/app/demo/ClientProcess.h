#pragma once

#include <string>
#include <vector>

namespace sprout::app {

// Runs `sprout run ...` as a child process, its output into a log file, with a time limit.
struct ClientProcess {
  struct Outcome {
    int exitCode = -1;  // -1: killed at the time limit or could not start
    double seconds = 0;
  };

  static Outcome Run(const std::vector<std::string>& runArgs, const std::string& logFile, int timeoutSeconds);
  // This program's own executable.
  static std::string SelfExecutable();
};

}  // namespace sprout::app
