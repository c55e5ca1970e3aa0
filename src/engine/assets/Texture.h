#pragma once

#include <cstdint>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/PngCodec.h"

namespace sprout::engine {

// A 2D image in RGBA8. A headless engine keeps the pixels on the CPU side.
class Texture : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Texture;

  Texture(std::string name, RgbaImage image) : Asset(std::move(name)), image_(std::move(image)) {}
  AssetType Type() const override { return kType; }

  int Width() const { return image_.width; }
  int Height() const { return image_.height; }
  const std::vector<uint8_t>& Pixels() const { return image_.pixels; }

 protected:
  void ReleaseData() override {
    std::vector<uint8_t>().swap(image_.pixels);
    image_.width = image_.height = 0;
  }

 private:
  RgbaImage image_;
};

}  // namespace sprout::engine
