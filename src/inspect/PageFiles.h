#pragma once

#include <string_view>

namespace sprout::inspect {

struct PageFile {
  std::string_view path; // "/index.html"
  std::string_view contentType;
  std::string_view body;
};

// The page's own file at an exact request path ("/" is the page itself), or
// null.
const PageFile *FindPageFile(std::string_view path);

} // namespace sprout::inspect
