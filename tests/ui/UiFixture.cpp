/*
 * Lets tests run on the demo app's real layouts, read from the source tree at SPROUT_SOURCE_DIR.
 */
#include "UiFixture.h"

#include "engine/TempFolder.h"

namespace sprout::testing {

void UiTest::CopyDemoLayout(const std::string& name) const {
  std::string source = std::string(SPROUT_SOURCE_DIR) + "/examples/demo/app/Resources/Layout/" + name + ".json";
  WriteLayout(name, engine::testing::ReadWholeFile(source));
}

}  // namespace sprout::testing
