#pragma once

#include <string>

namespace sprout {

// True for a '/'-separated relative path that stays below the folder it is joined to: not empty,
// not absolute, no ".." part, no backslash.
bool IsSafeRelative(const std::string& path);

}  // namespace sprout
