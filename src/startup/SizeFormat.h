#pragma once

#include <cstdint>
#include <string>

namespace sprout {

// The size texts of the loading screen's lines.
namespace SizeFormat {

// Hot-fix zips, in whole bytes: "1.5M" from 1 024 000 bytes up (that divisor, not 1 048 576), else "999kb".
std::string Bytes(int64_t bytes);
// The announcement of a file batch, in kibibytes: "1.5MB", or the value's own shortest text and "KB".
std::string SizeNote(float kibibytes);
// The running line of a file batch, in kibibytes: "1.5MB", or the whole kibibytes and "KB".
std::string Progress(float kibibytes);

// Two decimals, a half going to the even neighbour, without trailing zeros: 1.125 -> "1.12", 1.5 -> "1.5".
std::string TwoDecimals(double value);
// Always two decimals: the unpack percentage.
std::string FixedTwoDecimals(double value);

}  // namespace SizeFormat

}  // namespace sprout
