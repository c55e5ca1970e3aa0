#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/ui/RectTransform.h"
#include "engine/ui/Snapshot.h"

namespace sprout::testing {

struct Pixel {
  int r, g, b;
};

// A written PNG read back through cairo.
class Png {
 public:
  explicit Png(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}
  bool Ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(surface_.get()); }
  int Height() const { return cairo_image_surface_get_height(surface_.get()); }
  // At a point of UI space (y up).
  Pixel At(float x, float y) const {
    int px = int(x), py = Height() - 1 - int(y);
    const unsigned char* row = cairo_image_surface_get_data(surface_.get()) + py * cairo_image_surface_get_stride(surface_.get());
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[px];
    return {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
  }
  // Pixels in a UI-space rectangle that differ from `background` by more than a little.
  int CountDifferent(const engine::Rect& r, Pixel background) const {
    int n = 0;
    for (int y = int(r.y); y < int(r.yMax()); ++y)
      for (int x = int(r.x); x < int(r.xMax()); ++x) {
        Pixel p = At(float(x), float(y));
        n += std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) > 60;
      }
    return n;
  }

 private:
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

inline void ExpectNear(Pixel p, Pixel want, int tolerance, const char* what) {
  EXPECT_NEAR(p.r, want.r, tolerance) << what;
  EXPECT_NEAR(p.g, want.g, tolerance) << what;
  EXPECT_NEAR(p.b, want.b, tolerance) << what;
}

// A 750 × 1500 snapshot of the scene as `name` in `folder`, or in SPROUT_UI_SNAPSHOT_DIR when that
// is set (how docs/images is made); the file's path.
inline std::string WriteSnapshot(const std::string& folder, const std::string& name) {
  const char* keep = std::getenv("SPROUT_UI_SNAPSHOT_DIR");
  std::string path = (keep ? std::string(keep) : folder) + "/" + name;
  std::string error;
  EXPECT_TRUE(engine::WriteUISnapshot(path, 750, 1500, error)) << error;
  return path;
}

}  // namespace sprout::testing
