#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sprout::testing {

// nginx on 127.0.0.1 with a free port and its own configuration, serving `root` as a static
// content tree; requests under /fail/ answer 500. Stopped with the object.
class Nginx {
 public:
  Nginx(const std::filesystem::path& root, const std::filesystem::path& workFolder);
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool Running() const { return pid_ > 0; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The request paths served so far, in the order they completed.
  std::vector<std::string> RequestedPaths() const;

 private:
  std::filesystem::path work_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace sprout::testing
