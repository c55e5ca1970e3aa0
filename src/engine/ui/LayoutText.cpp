/*
 * Parses JSON text under limits on size and nesting, reporting each refusal as a message in error
 * instead of an exception.
 */
#include "engine/ui/LayoutText.h"

namespace sprout::engine {

namespace {

struct TooDeep {};

} // namespace

std::optional<LayoutJson> LayoutText::Parse(std::string_view text,
                                            std::string &error) {
  if (text.size() > kMaxBytes) {
    error = std::to_string(text.size()) + " bytes, more than the limit of " +
            std::to_string(kMaxBytes);
    return std::nullopt;
  }
  LayoutJson document;
  try {
    document = LayoutJson::parse(
        text,
        [](int depth, LayoutJson::parse_event_t, LayoutJson &) {
          // Throwing is what stops the parser early: returning false would only drop the value and
          // read on.
          if (depth > kMaxJsonDepth)
            throw TooDeep{};
          return true;
        },
        false);
  } catch (const TooDeep &) {
    error =
        "nested deeper than " + std::to_string(kMaxJsonDepth) + " JSON levels";
    return std::nullopt;
  }
  // Syntax errors arrive here because exceptions are switched off above.
  if (document.is_discarded()) {
    error = "not valid JSON";
    return std::nullopt;
  }
  return document;
}

} // namespace sprout::engine
