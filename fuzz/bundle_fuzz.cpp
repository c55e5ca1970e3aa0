// Arbitrary bytes as an asset bundle: opening refuses with AssetError or gives a bundle whose
// every listed asset then loads or is refused with AssetError; nothing crashes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/Log.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sprout::engine;
  static bool once = (Log::Instance().SetStderr(false), true);
  (void)once;
  std::shared_ptr<AssetBundle> bundle;
  try {
    bundle = AssetBundle::FromBytes(std::vector<uint8_t>(data, data + size));
  } catch (const AssetError&) {
    return 0;
  }
  if (!bundle || !bundle->Loaded()) std::abort();
  for (const auto& name : bundle->GetAllAssetNames()) {
    if (!bundle->Contains(name)) std::abort();
    try {
      bundle->LoadAssetWithSubAssets(name);
    } catch (const AssetError&) {
    }
  }
  try {
    bundle->LoadAllAssets();
  } catch (const AssetError&) {
  }
  bundle->Unload(true);
  return 0;
}
