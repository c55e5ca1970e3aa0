#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace sprout {

// The texts of one captured error: its line in "game_exception.bytes" and the report posted for it.
namespace ExceptionReport {

// "Error" or "Exception", ":", the message, a line feed, the stack trace.
std::string ErrorText(std::string_view typeName, std::string_view message, std::string_view stackTrace);

// Device model, 13 asterisks, time, 13 asterisks, line feed, error text, line feed, carriage return.
std::string Record(std::string_view deviceModel, std::string_view time, std::string_view errorText);

// Local date and time in the device culture's default form, "2026/1/5 9:07:03".
std::string LocalDateTime(std::time_t when);

struct Fields {
  std::string dateTime;
  std::string deviceModel;
  int64_t systemMemorySize = 0;
  int32_t channel = 0;
  int32_t userId = 0;
  std::string userName;
  std::string apkId;
  std::string errorInfo;
};

// The compact report object, members in their fixed order.
std::string Json(const Fields& fields);

// A JSON string literal (quotes included) from UTF-8 text: the short escapes where they exist,
// everything else outside printable ASCII as \uXXXX in upper-case hex (UTF-16 units). Invalid
// UTF-8 becomes \uFFFD.
std::string Quote(std::string_view utf8);

}  // namespace ExceptionReport

}  // namespace sprout
