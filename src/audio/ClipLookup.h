#pragma once

#include <memory>
#include <string>

#include "engine/assets/AudioClip.h"

namespace sprout {

// An audio clip by resource path, as every play operation resolves it.
struct ClipLookup {
  std::shared_ptr<engine::AudioClip> clip;
  // The path gave an asset, but not an audio clip.
  bool wrongType = false;

  static ClipLookup Find(const std::string& fullPath);
};

}  // namespace sprout
