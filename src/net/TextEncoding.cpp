/*
 * Converts between UTF-8 text and bytes in one of three encodings, a code point at a time.
 * Decoding rebuilds its output as UTF-8, while encoding reads UTF-8 through the same NextCodePoint
 * and narrows each code point to one byte. Neither direction reports an error: what cannot be read
 * or held is replaced.
 */
#include "net/TextEncoding.h"

namespace sprout {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from valid UTF-8 at `i`, or kReplacement for a malformed sequence (overlong,
// surrogate, out of range or cut short); `i` moves past what was consumed.
char32_t NextCodePoint(std::span<const uint8_t> s, size_t& i) {
  uint8_t lead = s[i++];
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp, min;
  if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1F, min = 0x80;
  else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0F, min = 0x800;
  else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07, min = 0x10000;
  else return kReplacement;
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed, so it is read again as a lead: C3 41 gives
    // U+FFFD and then 'A'.
    if (i >= s.size() || (s[i] & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (s[i++] & 0x3F);
  }
  // `min` catches overlong forms: C0 80 yields 0, below 0x80, and becomes a single U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string DecodeText(std::span<const uint8_t> bytes, TextEncoding encoding) {
  std::string out;
  // Only a starting size: a Latin1 byte from 0x80 up grows to two bytes.
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    switch (encoding) {
      case TextEncoding::UTF8: AppendUtf8(out, NextCodePoint(bytes, i)); break;
      case TextEncoding::ASCII: {
        uint8_t b = bytes[i++];
        out += b < 0x80 ? char(b) : '?';
        break;
      }
      case TextEncoding::Latin1: AppendUtf8(out, bytes[i++]); break;
    }
  }
  return out;
}

std::vector<uint8_t> EncodeText(std::string_view utf8, TextEncoding encoding) {
  if (encoding == TextEncoding::UTF8) return {utf8.begin(), utf8.end()};
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
  // The first code point that does not fit. U+FFFD is above both limits, so malformed input also
  // becomes '?'.
  char32_t limit = encoding == TextEncoding::ASCII ? 0x80 : 0x100;
  std::vector<uint8_t> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = NextCodePoint(bytes, i);
    out.push_back(cp < limit ? uint8_t(cp) : uint8_t('?'));
  }
  return out;
}

}  // namespace sprout
