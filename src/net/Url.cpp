#include "net/Url.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace sprout {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

// libcurl allocates the text, so it is copied and then released with curl_free. A part the URL
// does not have comes back as nullopt.
std::optional<std::string> Part(CURLU* h, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(h, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

uint16_t DefaultPort(const std::string& scheme) {
  return scheme == "https" || scheme == "wss" ? 443 : 80;
}

std::optional<AbsoluteUrl> ReadOnce(std::string_view text) {
  std::unique_ptr<CURLU, UrlHandleDeleter> h(curl_url());
  if (!h) return std::nullopt;
  // No scheme guessing: a relative or scheme-less text is not absolute.
  if (curl_url_set(h.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  AbsoluteUrl url;
  auto scheme = Part(h.get(), CURLUPART_SCHEME);
  auto host = Part(h.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  url.scheme = *scheme;
  if (url.scheme != "http" && url.scheme != "https" && url.scheme != "ws" && url.scheme != "wss") return std::nullopt;
  url.host = *host;
  if (url.host.size() > 2 && url.host.front() == '[' && url.host.back() == ']')
    url.host = url.host.substr(1, url.host.size() - 2);
  url.port = DefaultPort(url.scheme);
  if (auto port = Part(h.get(), CURLUPART_PORT)) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec != std::errc() || end != port->data() + port->size() || value == 0 || value > 65535) return std::nullopt;
    url.port = uint16_t(value);
  }
  url.target = Part(h.get(), CURLUPART_PATH).value_or("/");
  if (url.target.empty()) url.target = "/";
  if (auto query = Part(h.get(), CURLUPART_QUERY)) url.target += "?" + *query;
  return url;
}

// The host as libcurl reads it when it comes back in a URL of its own.
std::optional<std::string> HostReadBack(const AbsoluteUrl& url) {
  auto back = ReadOnce(url.scheme + "://" + url.HostHeader() + "/");
  return back ? std::optional(back->host) : std::nullopt;
}

}  // namespace

std::string AbsoluteUrl::HostHeader() const {
  // A colon marks an IPv6 address: host ::1 under http gives [::1] on port 80 and [::1]:8080 on
  // port 8080.
  std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port == DefaultPort(scheme) ? name : name + ":" + std::to_string(port);
}

std::optional<AbsoluteUrl> ParseAbsoluteUrl(std::string_view text) {
  // The parser reads a C string: a NUL would cut the text, and the part after it would vanish.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  auto url = ReadOnce(text);
  if (!url) return std::nullopt;
  // libcurl undoes one layer of percent escapes in a host and reads short numeric addresses
  // before that: "%30" comes back as "0", which reads as "0.0.0.0". A host still holding an
  // escape is refused; any other is given in the spelling it keeps.
  if (url->host.find('%') != std::string::npos) return std::nullopt;
  auto settled = HostReadBack(*url);
  if (!settled) return std::nullopt;
  if (*settled != url->host) {
    url->host = *settled;
    if (HostReadBack(*url) != settled) return std::nullopt;
  }
  return url;
}

}  // namespace sprout
