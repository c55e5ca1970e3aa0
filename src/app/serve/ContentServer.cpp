/*
 * Answers GET and HEAD requests with files under a root folder, byte ranges included, and can
 * spoil chosen paths on purpose. Handle first calls TakeFault, which counts the request and uses
 * up one turn of the path's fault rule; it then either stops there or builds the response and
 * alters it to suit the fault. One mutex guards the fault rules, request counts and byte total,
 * while files are read outside it.
 */
#include "app/serve/ContentServer.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace sprout::serve {

namespace fs = std::filesystem;

ContentServer::ContentServer(std::string root) : root_(std::move(root)) {}

bool ContentServer::ParseFault(const std::string& name, Fault* fault) {
  static const std::map<std::string, Fault> names = {{"500", Fault::ServerError},
                                                     {"reset", Fault::Reset},
                                                     {"truncate", Fault::Truncate},
                                                     {"wrong-body", Fault::WrongBody},
                                                     {"ignore-range", Fault::IgnoreRange}};
  auto it = names.find(name);
  if (it == names.end()) return false;
  *fault = it->second;
  return true;
}

void ContentServer::AddFault(const std::string& path, Fault fault, int times) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier rule for the same path. A negative times never runs out.
  faults_[path] = {fault, times};
}

bool ContentServer::LoadFaults(const std::string& file, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "cannot read fault rules " + file;
    return false;
  }
  nlohmann::json rules = nlohmann::json::parse(in, nullptr, false);
  // A failed parse gives a discarded value, which is not an array either, so this check covers
  // both cases.
  if (!rules.is_array()) {
    *error = "fault rules must be a JSON array: " + file;
    return false;
  }
  for (auto& rule : rules) {
    Fault fault;
    // The object test comes first because value() throws on other types; its null default makes a
    // missing member fail is_string.
    if (!rule.is_object() || !rule.value("path", nlohmann::json()).is_string() ||
        !rule.value("fault", nlohmann::json()).is_string() || !ParseFault(rule["fault"], &fault)) {
      *error = "bad fault rule " + rule.dump();
      return false;
    }
    // Rules take effect one by one, so those ahead of a bad rule stay in force when loading fails.
    AddFault(rule["path"], fault, rule.value("times", -1));
  }
  return true;
}

ContentServer::Fault ContentServer::TakeFault(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Counted before the lookup, so requests for missing files and spoiled replies are included;
  // methods refused with 405 do not get this far.
  ++requests_[path];
  auto it = faults_.find(path);
  if (it == faults_.end() || it->second.remaining == 0) return Fault::None;
  // With times 2, two requests get the fault and leave 0, after which the path is served normally.
  if (it->second.remaining > 0) --it->second.remaining;
  return it->second.fault;
}

std::map<std::string, int> ContentServer::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can walk it while other threads add requests.
  return requests_;
}

uint64_t ContentServer::BytesServed() const {
  std::lock_guard lock(mutex_);
  return bytesServed_;
}

int ContentServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(path);
  return it == requests_.end() ? 0 : it->second;
}

// "bytes=N-" or "bytes=N-M"; false for anything else.
static bool ParseRange(const std::string& header, uint64_t size, uint64_t* first, uint64_t* last) {
  if (header.rfind("bytes=", 0) != 0) return false;
  std::string bytesRange = header.substr(6);
  auto dash = bytesRange.find('-');
  // A dash at 0 is a suffix range such as "bytes=-5", and a comma means several ranges; neither is
  // supported.
  if (dash == std::string::npos || dash == 0 || bytesRange.find(',') != std::string::npos) return false;
  try {
    *first = std::stoull(bytesRange.substr(0, dash));
    *last = dash + 1 < bytesRange.size() ? std::stoull(bytesRange.substr(dash + 1)) : size - 1;
  } catch (...) {
    return false;
  }
  if (*last >= size) *last = size - 1;
  return true;
}

HttpResponse ContentServer::Handle(const HttpRequest& request) {
  HttpResponse response;
  if (request.method != "GET" && request.method != "HEAD") {
    response.status = 405;
    return response;
  }
  Fault fault = TakeFault(request.path);
  if (fault == Fault::ServerError) {
    response.status = 500;
    response.body = "injected server error";
    return response;
  }
  if (fault == Fault::Reset) {
    response.resetConnection = true;
    return response;
  }
  // Never leave the root: no "..", no absolute escape.
  fs::path relative = fs::path(request.path).relative_path().lexically_normal();
  // Normalising gathers unresolved ".." at the front: "/a/../../b" becomes "../b" and is refused.
  // A bare "/" leaves an empty path.
  if (relative.empty() || *relative.begin() == "..") {
    response.status = 404;
    return response;
  }
  fs::path file = fs::path(root_) / relative;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    response.status = 404;
    response.body = "not found";
    return response;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  std::string body = content.str();
  if (fault == Fault::WrongBody) {
    // Flips bits in each byte but keeps the length, so a size check alone would not notice.
    for (auto& c : body) c = char(c ^ 0x5A);
    if (body.empty()) body = "wrong";
  }
  response.headers.push_back({"Content-Type", "application/octet-stream"});
  response.headers.push_back({"Accept-Ranges", "bytes"});
  auto range = request.headers.find("range");
  uint64_t first = 0, last = 0;
  // An empty file has no byte to address, and size - 1 would wrap round in ParseRange, so its
  // Range header is ignored.
  if (fault != Fault::IgnoreRange && range != request.headers.end() && !body.empty()) {
    if (!ParseRange(range->second, body.size(), &first, &last) || first >= body.size()) {
      response.status = 416;
      response.headers.push_back({"Content-Range", "bytes */" + std::to_string(body.size())});
      response.body.clear();
      return response;
    }
    response.status = 206;
    response.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                     "/" + std::to_string(body.size())});
    // Both ends are inclusive: "bytes=2-5" of a 10-byte body gives 5 - 2 + 1 = 4 bytes.
    body = body.substr(first, last - first + 1);
  }
  response.body = std::move(body);
  // Half of what this response carries, after any range was cut: a 4-byte range stops after 2
  // bytes.
  if (fault == Fault::Truncate) response.truncateBodyAt = long(response.body.size() / 2);
  if (request.method == "GET") {
    std::lock_guard lock(mutex_);
    // A cut at 0 is a real cut, hence >= 0; a truncated reply adds only the bytes before it.
    bytesServed_ += response.truncateBodyAt >= 0 ? uint64_t(response.truncateBodyAt) : response.body.size();
  }
  return response;
}

}  // namespace sprout::serve
