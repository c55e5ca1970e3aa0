#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ui/LayoutTypes.h"

namespace sprout::engine {

// The one reader of layout texts, bundled or built in. A hostile text is
// refused while it is read, before its size or nesting can cost memory or
// stack.
struct LayoutText {
  static constexpr size_t kMaxBytes = 8 << 20;
  // JSON levels: far more than 64 levels of nodes (two each) with their fields
  // take, so deep layouts still get the node-level refusal.
  static constexpr int kMaxJsonDepth = 1024;

  // None with the reason in error.
  static std::optional<LayoutJson> Parse(std::string_view text,
                                         std::string &error);
};

} // namespace sprout::engine
