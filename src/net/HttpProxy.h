#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sprout {

// The proxy that every request of the HTTP client library goes through, when one is configured.
// Set on the main thread before requests start.
struct HttpProxy {
  std::string host;
  uint16_t port = 0;
  std::string user;  // empty: no credentials
  std::string password;

  static const std::optional<HttpProxy>& Global() { return global(); }
  static void SetGlobal(std::optional<HttpProxy> proxy) { global() = std::move(proxy); }

 private:
  static std::optional<HttpProxy>& global() {
    static std::optional<HttpProxy> proxy;
    return proxy;
  }
};

}  // namespace sprout
