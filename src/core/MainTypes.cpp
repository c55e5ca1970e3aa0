/*
 * Turns the build enums into names, and address type names back into values. Both directions for
 * the address type use one table, so a printed name can be parsed again, while a printed number
 * cannot.
 */
#include "core/MainTypes.h"

#include <array>
#include <utility>

namespace sprout {

namespace {

// A new address type needs a row here and a larger array size. Without the row it prints as a
// number and Main refuses a configuration that names it.
constexpr std::array<std::pair<EAddressType, std::string_view>, 7> kAddressTypes = {{
    {EAddressType::LocalServer, "LocalServer"},
    {EAddressType::ExternalServer, "ExternalServer"},
    {EAddressType::OneTestServer, "OneTestServer"},
    {EAddressType::TwoTestServer, "TwoTestServer"},
    {EAddressType::ThreeTestServer, "ThreeTestServer"},
    {EAddressType::FourTestServer, "FourTestServer"},
    {EAddressType::EightTestServer, "EightTestServer"},
}};

template <typename E>
std::string NumberText(E value) {
  return std::to_string(static_cast<int32_t>(value));
}

}  // namespace

std::string EnumName(EAddressType value) {
  for (auto [member, name] : kAddressTypes)
    if (member == value) return std::string(name);
  return NumberText(value);
}

std::string EnumName(EProjectType value) {
  switch (value) {
    case EProjectType::Develop: return "Develop";
    case EProjectType::Release: return "Release";
  }
  // Reached by a value without a member, such as the 0 that Main's projectType holds before
  // InitMain.
  return NumberText(value);
}

std::string EnumName(ESDKType value) {
  switch (value) {
    case ESDKType::None: return "None";
    case ESDKType::Tarvo: return "Tarvo";
  }
  return NumberText(value);
}

std::optional<EAddressType> ParseAddressType(std::string_view name) {
  for (auto [member, memberName] : kAddressTypes)
    if (memberName == name) return member;
  return std::nullopt;
}

}  // namespace sprout
