#pragma once

#include <memory>
#include <string>

#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture.h"

namespace sprout::testing {

// A two-bone arm: "root" at the origin, "hand" 2 units up the root's x axis, with a body and a
// weapon slot, an animation that swings the hand and fires one event, and one that hides the weapon.
inline const char* kArmSkeleton = R"({
  "bones": [
    {"name": "hand", "parent": "root", "x": 2},
    {"name": "root"}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "torso"},
    {"name": "weapon", "bone": "hand", "attachment": "sword"}
  ],
  "attachments": {
    "body": {"torso": {"region": "red", "width": 100, "height": 200}},
    "weapon": {"sword": {"region": "blue", "x": 0.5, "scaleX": 0.01, "scaleY": 0.01}}
  },
  "animations": {
    "swing": {
      "bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
      "events": [{"time": 0.5, "name": "hit", "string": "attack#begin"}]
    },
    "sheathe": {
      "duration": 0.5,
      "slots": {"weapon": {"attachment": [{"time": 0.25, "name": null}]}}
    }
  }
})";

// An atlas page of 64 x 32: a red region (0,0 32x32) and a blue one (32,0 32x16); a green one
// (32,16 32x16) for a second atlas.
inline std::shared_ptr<engine::SpriteAtlas> ArmAtlas(const std::string& name = "Arm") {
  engine::RgbaImage image{64, 32, std::vector<uint8_t>(64 * 32 * 4)};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &image.pixels[size_t(y * 64 + x) * 4];
      p[3] = 255;
      if (x < 32) p[0] = 255;
      else if (y < 16) p[2] = 255;
      else p[1] = 255;
    }
  auto page = std::make_shared<engine::Texture>(name, std::move(image));
  auto sprite = [&](const char* n, engine::SpriteRect r) {
    return std::make_shared<engine::Sprite>(n, page, r, engine::Vector2{0.5f, 0.5f});
  };
  return std::make_shared<engine::SpriteAtlas>(
      name, page,
      std::vector<std::shared_ptr<engine::Sprite>>{sprite("red", {0, 0, 32, 32}), sprite("blue", {32, 0, 32, 16}),
                                                   sprite("green", {32, 16, 32, 16})});
}

}  // namespace sprout::testing
