#pragma once

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sprout {

// Text-to-value conversion as the helper operations use it: surrounding white space allowed, the
// whole rest must be the value, failures throw with a readable message.
namespace text {

std::string_view Trim(std::string_view s);

// Splits on any one of `separators`; empty pieces are kept unless dropEmpty.
std::vector<std::string> SplitOnChars(std::string_view s, std::string_view separators, bool dropEmpty);
// Splits on any of the separator strings (the earliest match wins, longer first on a tie).
std::vector<std::string> SplitOnStrings(std::string_view s, const std::vector<std::string>& separators,
                                        bool dropEmpty);

[[noreturn]] void ThrowFormat(std::string_view text);
[[noreturn]] void ThrowOverflow(std::string_view text);

template <typename T>
struct TypeName;
template <> struct TypeName<bool> { static constexpr const char* value = "Boolean"; };
template <> struct TypeName<int8_t> { static constexpr const char* value = "SByte"; };
template <> struct TypeName<uint8_t> { static constexpr const char* value = "Byte"; };
template <> struct TypeName<int16_t> { static constexpr const char* value = "Int16"; };
template <> struct TypeName<uint16_t> { static constexpr const char* value = "UInt16"; };
template <> struct TypeName<int32_t> { static constexpr const char* value = "Int32"; };
template <> struct TypeName<uint32_t> { static constexpr const char* value = "UInt32"; };
template <> struct TypeName<int64_t> { static constexpr const char* value = "Int64"; };
template <> struct TypeName<uint64_t> { static constexpr const char* value = "UInt64"; };
template <> struct TypeName<float> { static constexpr const char* value = "Single"; };
template <> struct TypeName<double> { static constexpr const char* value = "Double"; };
template <> struct TypeName<std::string> { static constexpr const char* value = "String"; };

// "true" / "false" in any letter case; numbers in the invariant form ("1.5", "-3", "2e3").
template <typename T>
T Convert(std::string_view raw) {
  if constexpr (std::is_same_v<T, std::string>) {
    return std::string(raw);
  } else {
    std::string_view s = Trim(raw);
    if constexpr (std::is_same_v<T, bool>) {
      auto equalsIgnoringCase = [&](std::string_view word) {
        if (s.size() != word.size()) return false;
        for (size_t i = 0; i < s.size(); ++i)
          if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
        return true;
      };
      if (equalsIgnoringCase("true")) return true;
      if (equalsIgnoringCase("false")) return false;
      throw std::invalid_argument("String '" + std::string(raw) + "' was not recognized as a valid Boolean.");
    } else {
      static_assert(std::is_arithmetic_v<T>, "no text conversion for this type");
      // from_chars takes no leading '+', the usual number syntax does.
      if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
      T value{};
      auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
      if (error == std::errc::result_out_of_range) ThrowOverflow(raw);
      if (error != std::errc() || end != s.data() + s.size() || s.empty()) ThrowFormat(raw);
      return value;
    }
  }
}

}  // namespace text
}  // namespace sprout
