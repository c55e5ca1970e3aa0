#pragma once

#include <filesystem>

namespace sprout::app {

// The example game's sounds, made when the demo runs rather than kept as binaries: a twelve-second
// music loop ("Music/loop.ogg", over the length at which music streams) and a short click
// ("Sound/click.wav") under a resources folder.
// Throws std::runtime_error when a file cannot be written.
void WriteDemoSounds(const std::filesystem::path& resources);

// Length and peak level of a written mix; zeros when the file cannot be read.
struct DemoMix {
  double seconds = 0;
  float peak = 0;
};
DemoMix ReadDemoMix(const std::filesystem::path& wav);

}  // namespace sprout::app
