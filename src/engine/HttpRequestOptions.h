#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sprout::engine {

// How one blocking HTTP request is made. The defaults are libcurl's, with a connect time-out and
// a stall limit so that no request can hang for ever.
struct HttpRequestOptions {
  std::string method = "GET";
  // Sent as the request body when not empty (with its length); an empty body sends none.
  std::string body;
  // The whole request, connect included; 0: no limit beyond the stall limit.
  long timeoutMs = 0;
  long connectTimeoutMs = 10000;
  // Fails a transfer that moves under one byte a second for this long; 0: never.
  long stallSeconds = 30;
  // Fails a transfer whose body arrives at under lowSpeedBytes a second on average over
  // lowSpeedSeconds of waiting for it, so a trickle cannot hold a reader for ever. Only time the
  // reader spends waiting counts, so a reader that throttles itself is not too slow. 0: never.
  uint64_t lowSpeedBytes = 0;
  long lowSpeedSeconds = 0;
  bool followRedirects = false;
  // A new connection for this request, closed after it ("Connection: close": no keep-alive).
  bool freshConnection = false;
  // Accepted (and decoded) content encodings, such as "gzip, deflate"; empty: none asked for.
  std::string acceptEncoding;
  std::string contentType;
  // A status of 400 or more fails the request instead of delivering the error page.
  bool failOnErrorStatus = false;
  // When positive, only the bytes from this offset to the end are asked for.
  int64_t rangeStart = 0;
  // A body longer than this fails the request; 0: no limit.
  uint64_t maxBodyBytes = 0;
  // "host:port" of a proxy; empty: none, also when the environment names one.
  std::string proxy;
  std::string proxyCredentials;  // "user:password"
  // Further request headers, already checked by the caller (no line breaks).
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, turning it true ends the request (within a fraction of a second) as aborted.
  const std::atomic<bool>* cancel = nullptr;
};

}  // namespace sprout::engine
