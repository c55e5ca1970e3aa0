#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sprout::engine {

// Draws the scene's UI as it stands (every visible graphic in drawing order, with canvas-group
// alpha and clipping), then the renderers over it and the cameras' image effects, then the debug
// lines over the scene camera's view, into a PNG of width × height screen pixels. False with
// `error` when the file cannot be written.
bool WriteUISnapshot(const std::string& pngPath, int width, int height, std::string& error);
// The same picture as PNG bytes; empty with `error` for a bad size.
std::vector<uint8_t> RenderUISnapshotPng(int width, int height, std::string& error);

}  // namespace sprout::engine
