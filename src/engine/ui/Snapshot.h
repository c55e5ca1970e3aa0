#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sprout::engine {

// Draws the scene's UI as it stands (every visible graphic in drawing order, with canvas-group
// alpha and clipping), then the renderers over it and the cameras' image effects, then the debug
// lines over the scene camera's view, into a PNG of width × height screen pixels. False with
// `error` when the file cannot be written.
bool WriteUISnapshot(const std::string& pngPath, int width, int height, std::string& error);
// The same picture kept in memory: drawing it needs the scene (main thread), encoding it does not,
// so EncodePng may run on any thread, one at a time.
class UISnapshotPicture {
 public:
  bool Empty() const { return !surface_; }
  std::vector<uint8_t> EncodePng(std::string& error) const;

 private:
  friend UISnapshotPicture DrawUISnapshotPicture(int width, int height, std::string& error);
  struct Surface;
  std::shared_ptr<Surface> surface_;
};

// Empty with `error` for a bad size.
UISnapshotPicture DrawUISnapshotPicture(int width, int height, std::string& error);

}  // namespace sprout::engine
