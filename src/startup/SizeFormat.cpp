/*
 * Turns byte and kibibyte counts into short display texts. Each size function compares its amount
 * with one threshold: from there up it divides and trims through TwoDecimals, below it prints the
 * smaller unit.
 */
#include "startup/SizeFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sprout::SizeFormat {

namespace {

constexpr double kZipMegabyte = 1024000;
constexpr double kKibibytesPerMebibyte = 1024;

}  // namespace

std::string TwoDecimals(double value) {
  // nearbyint follows the default rounding mode, which sends halves to the even neighbour.
  double hundredths = std::nearbyint(value * 100);
  char text[64];
  // The value is already rounded here, so printing only spells it out: 1.5 gives 150, then "1.50",
  // then "1.5".
  std::snprintf(text, sizeof text, "%.2f", hundredths / 100);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  // The zero trimming stops at the point, so "100.00" becomes "100." and then "100".
  if (out.back() == '.') out.pop_back();
  // A small negative such as -0.001 rounds to negative zero, which trims to "-0".
  if (out == "-0") out = "0";
  return out;
}

std::string FixedTwoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Bytes(int64_t bytes) {
  if (bytes >= kZipMegabyte) return TwoDecimals(double(bytes) / kZipMegabyte) + "M";
  // Whole division drops the rest: 1023999 bytes give "999kb", and one byte more gives "1M".
  return std::to_string(bytes / 1024) + "kb";
}

std::string SizeNote(float kibibytes) {
  if (kibibytes >= kKibibytesPerMebibyte) return TwoDecimals(kibibytes / kKibibytesPerMebibyte) + "MB";
  char text[32];
  // to_chars writes no terminating zero, so the string is built from the two pointers.
  auto end = std::to_chars(text, text + sizeof text, kibibytes).ptr;
  return std::string(text, end) + "KB";
}

std::string Progress(float kibibytes) {
  if (kibibytes >= kKibibytesPerMebibyte) return TwoDecimals(kibibytes / kKibibytesPerMebibyte) + "MB";
  return std::to_string(int64_t(kibibytes)) + "KB";
}

}  // namespace sprout::SizeFormat
