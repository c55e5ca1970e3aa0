// The last IPv4 or IPv6 address of the interface list wins, loopback and link-local included.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>

#include "util/HelperUtil.h"
#include "util/NetworkAddresses.h"

namespace sprout::testing {
namespace {

// A hand-built interface list, linked in the order entries are added.
class InterfaceList {
 public:
  // Builds an IPv4 entry. The local address may go out of scope afterwards because Add copies its
  // bytes.
  InterfaceList& V4(const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    return Add(&a, sizeof a);
  }
  // The scope id names the interface a link-local address belongs to; 3 is what later prints as
  // "%3".
  InterfaceList& V6(const char* text, uint32_t scope = 0) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &a.sin6_addr);
    return Add(&a, sizeof a);
  }
  InterfaceList& Other() {  // a link-layer entry, no IP address
    sockaddr a{};
    a.sa_family = AF_UNSPEC;
    return Add(&a, sizeof a);
  }
  // An entry with a null address pointer, as getifaddrs may return, which the code under test has
  // to skip.
  InterfaceList& NoAddress() { return Add(nullptr, 0); }
  const ifaddrs* Head() const { return entries_.empty() ? nullptr : &entries_.front(); }

 private:
  InterfaceList& Add(const void* address, size_t size) {
    // sockaddr_storage is large enough and aligned for either address family. A slot is added even
    // without an address, which keeps both deques the same length.
    storage_.emplace_back();
    if (address) std::memcpy(&storage_.back(), address, size);
    entries_.emplace_back();
    entries_.back().ifa_addr = address ? reinterpret_cast<sockaddr*>(&storage_.back()) : nullptr;
    // The new entry's ifa_next is already null, so only the previous entry has to be linked to it.
    if (entries_.size() > 1) entries_[entries_.size() - 2].ifa_next = &entries_.back();
    return *this;
  }
  // Deques, because the entries point into storage_ and at each other: adding at the end of a
  // deque leaves existing elements where they are, while a growing vector would move them.
  std::deque<sockaddr_storage> storage_;
  std::deque<ifaddrs> entries_;
};

TEST(HelperUtilGetIP, LastIpAddressOfTheListWins) {
  struct Case {
    const char* what;
    InterfaceList list;
    std::string expected;
  };
  // The chained calls return an lvalue reference, so without std::move the list would be copied
  // and its pointers would still lead into the destroyed temporary. Moving a deque hands over its
  // elements in place, so the links stay valid.
  Case cases[] = {
      {"nothing listed", InterfaceList(), "0.0.0.0"},
      {"only link-layer entries", std::move(InterfaceList().Other().NoAddress()), "0.0.0.0"},
      {"loopback is not filtered", std::move(InterfaceList().V4("192.168.1.20").V4("127.0.0.1")), "127.0.0.1"},
      {"IPv6 after IPv4", std::move(InterfaceList().V4("10.0.0.2").V6("2001:db8::5").Other()), "2001:db8::5"},
      {"link-local keeps its scope", std::move(InterfaceList().V6("fe80::1", 3)), "fe80::1%3"},
      {"IPv4 after IPv6", std::move(InterfaceList().V6("::1").V4("172.16.0.9")), "172.16.0.9"},
  };
  for (const auto& c : cases) EXPECT_EQ(LastUnicastAddress(c.list.Head()), c.expected) << c.what;
}

TEST(HelperUtilGetIP, RealInterfacesGiveAParsableAddress) {
  std::string ip = HelperUtil::GetIP();
  // inet_pton doesn't accept a scope suffix, so "fe80::1%3" is cut to "fe80::1". Without a '%',
  // find gives npos and the whole text is kept.
  std::string bare = ip.substr(0, ip.find('%'));
  in6_addr v6;
  in_addr v4;
  EXPECT_TRUE(inet_pton(AF_INET, bare.c_str(), &v4) == 1 || inet_pton(AF_INET6, bare.c_str(), &v6) == 1) << ip;
}

}  // namespace
}  // namespace sprout::testing
