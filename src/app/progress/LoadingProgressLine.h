#pragma once

#include <cstdio>
#include <string>

namespace sprout::app {

// The loading screen's status line, bar and bar line as one live line on a terminal.
class LoadingProgressLine {
 public:
  // Draws into out once per frame, only when out is a terminal.
  static void Attach(std::FILE* out = stderr);
  static void Detach();

  // The line for these parts: "status [#####.....] 42% bar line", without the parts not shown.
  static std::string Compose(const std::string& status, bool barShown, float fill, const std::string& barLine, int width);
};

}  // namespace sprout::app
