#pragma once

#include <string>

namespace sprout::app {

// Draws the UI as it stands into a PNG of the UI's full size and logs "snapshot: wrote FILE", or
// logs the error and gives false.
bool TakeUiSnapshot(const std::string& pngPath);

}  // namespace sprout::app
