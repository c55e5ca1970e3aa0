/*
 * Checks the text pieces of an error report: string quoting, the record layout, the JSON body and
 * the local time. The pieces nest: error text goes into a record, and a record becomes the
 * error_info field, where it is quoted again. All are compared exactly, so any change in spacing,
 * order or escapes fails here.
 */
#include "diagnostics/ExceptionReport.h"

#include <gtest/gtest.h>

namespace sprout {
namespace {

TEST(ExceptionReportQuote, EscapesEverythingOutsidePrintableAscii) {
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain text ~!", R"("plain text ~!")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"é", R"("\u00E9")"},
      {"玩家", R"("\u73A9\u5BB6")"},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
      {"\xFF" "a", R"("\uFFFDa")"},
      {"\xE4\xB8", R"("\uFFFD\uFFFD")"},
      {"\xC0\xAF", R"("\uFFFD\uFFFD")"},
      {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExceptionReport::Quote(c.text), c.quoted) << c.quoted;
}

TEST(ExceptionReportRecord, HasTheFixedLayout) {
  EXPECT_EQ(ExceptionReport::ErrorText("Error", "boom", "at A()\nat B()"), "Error:boom\nat A()\nat B()");
  EXPECT_EQ(ExceptionReport::Record("Phone X", "2026/1/5 9:07:03", "Exception:oops\n"),
            "Phone X*************2026/1/5 9:07:03*************\nException:oops\n\n\r");
}

TEST(ExceptionReportJson, IsCompactWithItsMembersInOrder) {
  ExceptionReport::Fields fields;
  fields.dateTime = "2026/12/23 1:02:03";
  fields.deviceModel = "Model \"7\"";
  fields.systemMemorySize = 5740;
  fields.channel = 11;
  fields.userId = -3;
  fields.userName = "Zoë";
  fields.apkId = "1.2.0";
  fields.errorInfo = "m*************t*************\nError:x\n\n\r";
  // The expected text is in raw strings, so \n and \r here are the two-character escapes, not line
  // ends.
  EXPECT_EQ(ExceptionReport::Json(fields),
            R"({"header_type":"client_error","date_time":"2026/12/23 1:02:03","device_id":"null",)"
            R"("device_model":"Model \"7\"","system_MemorySize":5740,"channel":11,"user_id":-3,)"
            R"("user_name":"Zo\u00EB","apk_id":"1.2.0","error_info":"m*************t*************\nError:x\n\n\r"})");
}

TEST(ExceptionReportTime, UsesTheCultureDefaultForm) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so month 0 prints as 1.
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 5;
  tm.tm_hour = 9;
  tm.tm_min = 7;
  tm.tm_sec = 3;
  // Lets mktime work out daylight saving itself, so the hour comes back as 9 in the local zone.
  tm.tm_isdst = -1;
  EXPECT_EQ(ExceptionReport::LocalDateTime(std::mktime(&tm)), "2026/1/5 9:07:03");
}

}  // namespace
}  // namespace sprout
