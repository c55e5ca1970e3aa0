#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "app/serve/HttpServer.h"

namespace sprout::serve {

// A static file server for published content: GET and HEAD, byte ranges, declared lengths.
// Optional fault rules make chosen files fail the way real servers and networks do.
class ContentServer {
 public:
  enum class Fault { None, ServerError, Reset, Truncate, WrongBody, IgnoreRange };

  explicit ContentServer(std::string root);

  HttpResponse Handle(const HttpRequest& request);

  // Applies `fault` to the next `times` requests of `path` (times < 0: every request).
  void AddFault(const std::string& path, Fault fault, int times);
  // Rules from a JSON array of {"path": "/a/b", "fault": "500|reset|truncate|wrong-body|ignore-range",
  // "times": N}; false with a reason on a malformed file.
  bool LoadFaults(const std::string& file, std::string* error);
  static bool ParseFault(const std::string& name, Fault* fault);

  int RequestCount(const std::string& path) const;
  // Every request so far by path, and the body bytes sent with them.
  std::map<std::string, int> Requests() const;
  uint64_t BytesServed() const;

 private:
  Fault TakeFault(const std::string& path);

  std::string root_;
  mutable std::mutex mutex_;
  struct Rule {
    Fault fault;
    int remaining;
  };
  std::map<std::string, Rule> faults_;
  std::map<std::string, int> requests_;
  uint64_t bytesServed_ = 0;
};

}  // namespace sprout::serve
