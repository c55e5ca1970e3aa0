/*
 * Turns separated text into two- or three-component vectors. Both public methods go through
 * ParseFloats, which yields either the exact number of floats or nothing, and nothing becomes a
 * default vector.
 */
#include "util/HelperUtil.h"

namespace sprout {

std::optional<std::vector<float>> HelperUtil::ParseFloats(const std::optional<std::string>& strValue, char separator,
                                                          size_t count) {
  if (!strValue) return std::nullopt;
  std::string_view trimmed = text::Trim(*strValue);
  if (trimmed.empty()) return std::nullopt;
  // The view needs its explicit length of 1, because a lone char has no terminator.
  auto pieces = text::SplitOnChars(trimmed, std::string_view(&separator, 1), false);
  // "1,2" is refused when three values are wanted; no component is filled in.
  if (pieces.size() != count) return std::nullopt;
  std::vector<float> values;
  try {
    for (const auto& piece : pieces) values.push_back(text::Convert<float>(piece));
  } catch (const std::exception& e) {
    // One bad piece discards the whole result, unlike ParseList, which drops only that piece.
    engine::LogError(e.what());
    return std::nullopt;
  }
  return values;
}

engine::Vector3 HelperUtil::ParseVector3(const std::optional<std::string>& strValue, char separator) {
  auto v = ParseFloats(strValue, separator, 3);
  return v ? engine::Vector3{(*v)[0], (*v)[1], (*v)[2]} : engine::Vector3{};
}

engine::Vector2 HelperUtil::ParseVector2(const std::optional<std::string>& strValue, char separator) {
  auto v = ParseFloats(strValue, separator, 2);
  return v ? engine::Vector2{(*v)[0], (*v)[1]} : engine::Vector2{};
}

}  // namespace sprout
