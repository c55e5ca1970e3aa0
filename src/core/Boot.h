#pragma once

#include <string>

#include "core/MainTypes.h"
#include "engine/Component.h"

namespace sprout {

// The boot component as the services below the top floor see it: the build configuration it holds
// (the fields of Main, which scripts read and write) and a component for their routines. Main,
// which wires the whole client together, derives from it on the top floor.
class Boot : public engine::Component {
 public:
  // The boot component once it exists; null in tools and tests that run without one.
  static Boot* Instance() { return instance; }

  EAddressType addressType{0};
  EProjectType projectType{0};
  ESDKType sdkType = ESDKType::None;
  bool isHotfix = false;
  bool isAdPlus = true;
  std::string APKCode;
  std::string bagVersion = "1.0.0";

 protected:
  Boot();
  ~Boot() override;

 private:
  static inline Boot* instance = nullptr;
};

}  // namespace sprout
