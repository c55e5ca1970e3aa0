#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sprout {

// Which server set a build talks to; the value is also the channel number of signed requests.
enum class EAddressType : int32_t {
  LocalServer = 10,
  ExternalServer = 11,
  OneTestServer = 12,
  TwoTestServer = 13,
  ThreeTestServer = 14,
  FourTestServer = 15,
  EightTestServer = 18,
};

enum class EProjectType : int32_t { Develop = 1, Release = 2 };

enum class ESDKType : int32_t { None = 0, Tarvo = 1 };

// Member names as scripts and the configuration file write them; a value with no member reads as
// its number ("0"), the way an unset field prints.
std::string EnumName(EAddressType value);
std::string EnumName(EProjectType value);
std::string EnumName(ESDKType value);

// Exact, case-sensitive member names only.
std::optional<EAddressType> ParseAddressType(std::string_view name);

}  // namespace sprout
