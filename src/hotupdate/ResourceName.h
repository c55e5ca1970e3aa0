#pragma once

#include <string>

namespace sprout {

// Whether a resource name (from a file list, a script or a server) stays inside the content
// folders: not empty, relative, no "..", no backslash. A refused name is logged with the caller's
// purpose, and the caller treats it as a missing file or a failed download.
bool IsSafeResourceName(const std::string& name, const char* purpose);

}  // namespace sprout
