/*
 * Builds the texts for a captured error: the error text, the record that wraps it with device and
 * time, and the JSON report. GameExeption calls ErrorText first, feeds the result to Record, and
 * later puts the whole record into Fields for Json. Json passes its text values through Quote,
 * which decodes UTF-8 and writes pure ASCII. The functions keep no state between calls.
 */
#include "diagnostics/ExceptionReport.h"

#include <cstdio>

namespace sprout::ExceptionReport {

namespace {

constexpr std::string_view kStars = "*************";

void AppendUnit(std::string& out, uint32_t unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(unit));
  out += buffer;
}

void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x10000) {
    AppendUnit(out, cp);
    return;
  }
  cp -= 0x10000;
  AppendUnit(out, 0xD800 + (cp >> 10));
  AppendUnit(out, 0xDC00 + (cp & 0x3FF));
}

// The code point at text[i] and its length in bytes; length 1 with U+FFFD for a broken sequence.
std::pair<uint32_t, size_t> DecodeUtf8(std::string_view text, size_t i) {
  // A length of 1 makes Quote resume at the very next byte, so a cut-off E2 82 at the end of the
  // text yields two replacement characters.
  constexpr std::pair<uint32_t, size_t> kBroken{0xFFFD, 1};
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length;
  uint32_t cp;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    cp = lead & 0x1F;
  } else {
    return kBroken;
  }
  // Leads F5 to FF fall into the three-byte branch above and are turned away here. The length test
  // keeps the loop from reading past the end of the text.
  if (lead > 0xF4 || i + length > text.size()) return kBroken;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return kBroken;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Two-byte overlong forms are already excluded by the C2 lower bound, so only lengths 3 and 4
  // need the test; E0 80 80, for example, decodes to 0 and is refused.
  bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBroken;
  return {cp, length};
}

}  // namespace

std::string ErrorText(std::string_view typeName, std::string_view message, std::string_view stackTrace) {
  std::string text(typeName);
  text += ':';
  text += message;
  text += '\n';
  text += stackTrace;
  return text;
}

std::string Record(std::string_view deviceModel, std::string_view time, std::string_view errorText) {
  std::string record(deviceModel);
  record += kStars;
  record += time;
  record += kStars;
  record += '\n';
  record += errorText;
  record += "\n\r";
  return record;
}

std::string LocalDateTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buffer[80];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::snprintf(buffer, sizeof buffer, "%d/%d/%d %d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::string Quote(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          if (c >= 0x20 && c <= 0x7E) out += char(c);
          else AppendUnit(out, c);
      }
      ++i;
      continue;
    }
    auto [cp, length] = DecodeUtf8(utf8, i);
    AppendCodePoint(out, cp);
    i += length;
  }
  out += '"';
  return out;
}

std::string Json(const Fields& f) {
  std::string out = "{";
  // The value must already be valid JSON, which is why text passes through Quote and numbers
  // through to_string. An output longer than the opening brace means a member precedes this one
  // and a comma is due.
  auto member = [&](const char* key, const std::string& value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += value;
  };
  member("header_type", Quote("client_error"));
  member("date_time", Quote(f.dateTime));
  // Sends the four-letter string "null", not a JSON null.
  member("device_id", Quote("null"));
  member("device_model", Quote(f.deviceModel));
  member("system_MemorySize", std::to_string(f.systemMemorySize));
  member("channel", std::to_string(f.channel));
  member("user_id", std::to_string(f.userId));
  member("user_name", Quote(f.userName));
  member("apk_id", Quote(f.apkId));
  member("error_info", Quote(f.errorInfo));
  out += '}';
  return out;
}

}  // namespace sprout::ExceptionReport
