/*
 * Resolves a path in two steps, resource record and then asset, and tells a missing asset from one
 * of another type.
 */
#include "audio/ClipLookup.h"

#include "resources/ResourceManager.h"

namespace sprout {

ClipLookup ClipLookup::Find(const std::string& fullPath) {
  ResourceInfoPtr info = ResourceManager::LoadResourceInfo(fullPath);
  if (!info) return {};
  engine::AssetPtr asset = info->ResourceInfoObject();
  if (!asset) return {};
  auto clip = engine::AssetAs<engine::AudioClip>(asset);
  return {clip, clip == nullptr};
}

}  // namespace sprout
