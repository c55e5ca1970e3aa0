#pragma once

#include <string>
#include <string_view>

namespace sprout {

// A path below the content server's base as it goes into a URL: every byte outside RFC 3986's
// unreserved set is percent-encoded (UTF-8 bytes as they are), each '/' is kept as the segment
// separator. A published name with a space, '#', '?', '%', '+' or Chinese characters then names
// exactly its file.
std::string EncodeContentPath(std::string_view path);

}  // namespace sprout
