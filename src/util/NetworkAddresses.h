#pragma once

#include <optional>
#include <string>

struct ifaddrs;
struct sockaddr;

namespace sprout {

// The text form of an IPv4 or IPv6 address ("fe80::1%2" carries its scope), none for any other family.
std::optional<std::string> AddressText(const sockaddr* address);

// The last IPv4 or IPv6 address in the system's interface list order, "0.0.0.0" when there is none.
std::string LastUnicastAddress(const ifaddrs* list);

}  // namespace sprout
