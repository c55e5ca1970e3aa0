/*
 * Turns socket addresses into text and walks an ifaddrs linked list, keeping the text of the last
 * entry that has one. Null addresses and other families come back as nullopt, so such entries
 * leave the result so far untouched.
 */
#include "util/NetworkAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace sprout {

std::optional<std::string> AddressText(const sockaddr* address) {
  if (!address) return std::nullopt;
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    if (!inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return std::nullopt;
    return std::string(text);
  }
  if (address->sa_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (!inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) return std::nullopt;
    std::string result = text;
    // inet_ntop writes only the address itself, so the scope is added by hand, as the numeric id.
    if (v6->sin6_scope_id != 0) result += "%" + std::to_string(v6->sin6_scope_id);
    return result;
  }
  return std::nullopt;
}

std::string LastUnicastAddress(const ifaddrs* list) {
  std::string result = "0.0.0.0";
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    if (auto text = AddressText(entry->ifa_addr)) result = *text;
  return result;
}

}  // namespace sprout
