#pragma once

#include <string>
#include <vector>

#include "engine/assets/AssetSource.h"

namespace sprout::engine {

// Writes one bundle file: the index entry plus one deflated entry per asset. The file appears
// whole or not at all (written beside it, then renamed). Throws AssetError, or a filesystem error
// when the folder cannot be made.
void WriteBundle(const std::string& path, const std::string& bundleName, const std::vector<AssetSource>& assets);

}  // namespace sprout::engine
