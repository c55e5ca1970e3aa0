#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace sprout::testing {

// nginx serving a folder on 127.0.0.1 at a free port, with its own configuration, for the life of
// the object. `serverConfig` adds directives to the server block (locations, limits).
class StaticServer {
 public:
  explicit StaticServer(const std::string& root, const std::string& serverConfig = "");
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // One line per finished request, oldest first: "URI STATUS BODY_BYTES SECONDS_TAKEN".
  std::vector<std::string> AccessLog() const;

 private:
  TempFolder prefix_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct HttpReply {
  long status = 0;
  std::vector<uint8_t> body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// A plain GET (optionally with a Range header) through libcurl.
HttpReply HttpGet(const std::string& url, const std::string& range = "");

}  // namespace sprout::testing
