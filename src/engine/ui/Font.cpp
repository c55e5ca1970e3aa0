/*
 * Opens font faces, measures characters through FreeType and converts between UTF-8 and code
 * points. Open keeps one shared font per path for the life of the process, and Get links it to a
 * common fallback face. Advance looks in its cache first, then lets FontFor choose the face and
 * OwnAdvance load the glyph from it.
 */
#include "engine/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

#include "engine/Log.h"

namespace sprout::engine {

namespace {

// Started on first use and shared by the faces; null when FreeType fails to start, which Open
// checks.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

const char* StyleSuffix(FontStyle style) {
  switch (style) {
    case FontStyle::Bold: return "-Bold";
    case FontStyle::Italic: return "-Oblique";
    case FontStyle::BoldAndItalic: return "-BoldOblique";
    case FontStyle::Normal: break;
  }
  return "";
}

}  // namespace

std::shared_ptr<Font> Font::Open(const std::string& path) {
  static std::map<std::string, std::shared_ptr<Font>> fonts;
  // Only successful opens are stored, so a file that could not be read is tried again on the next
  // call.
  if (auto it = fonts.find(path); it != fonts.end()) return it->second;
  FT_Face face = nullptr;
  if (!Library() || FT_New_Face(Library(), path.c_str(), 0, &face) != 0) return nullptr;
  auto font = std::shared_ptr<Font>(new Font(path, face));
  fonts[path] = font;
  return font;
}

std::shared_ptr<Font> Font::Get(const std::string& family, FontStyle style) {
  std::string path = family + StyleSuffix(style) + ".ttf";
  auto font = Open(path);
  if (!font) {
    LogError("Font: cannot read \"" + path + "\"");
    return nullptr;
  }
  if (!font->fallback_ && path != kFallbackFace) {
    // Opened through Open rather than Get, so the fallback has no fallback of its own and lookups
    // stop after one step. It is tried once; if that fails, fonts keep a null fallback.
    static std::shared_ptr<Font> fallback = Open(kFallbackFace);
    font->fallback_ = fallback;
  }
  return font;
}

Font::~Font() {
  if (face_) FT_Done_Face(face_);
}

// Set on every glyph load: renderers sharing the face change its size too.
void Font::SelectSize(int pixelSize) { FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize > 0 ? pixelSize : 1)); }

unsigned Font::GlyphIndex(char32_t codepoint) const { return FT_Get_Char_Index(face_, FT_ULong(codepoint)); }
// FreeType returns index 0 for a character the face lacks.
bool Font::HasCharacter(char32_t codepoint) const { return GlyphIndex(codepoint) != 0; }

Font& Font::FontFor(char32_t codepoint) {
  if (fallback_ && !HasCharacter(codepoint) && fallback_->HasCharacter(codepoint)) return *fallback_;
  return *this;
}

float Font::Advance(char32_t codepoint, int pixelSize) {
  // Size in the high 32 bits and code point in the low 32, so pairs cannot collide: 'A' at 16
  // pixels is 0x1000000041.
  uint64_t key = (uint64_t(uint32_t(pixelSize)) << 32) | uint32_t(codepoint);
  if (auto it = advances_.find(key); it != advances_.end()) return it->second;
  float advance = FontFor(codepoint).OwnAdvance(codepoint, pixelSize);
  // Kept in the font that was asked, even when the fallback measured it. A failed load is kept as
  // 0.
  advances_.emplace(key, advance);
  return advance;
}

// Uncached: Advance keeps what this returns.
float Font::OwnAdvance(char32_t codepoint, int pixelSize) {
  SelectSize(pixelSize);
  float advance = 0;
  // FreeType gives advances in 64ths of a pixel, so 640 means 10 pixels.
  if (FT_Load_Glyph(face_, GlyphIndex(codepoint), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
    advance = float(face_->glyph->advance.x) / 64.0f;
  return advance;
}

void Font::RequestCharactersInTexture(const std::u32string& text, int pixelSize) {
  for (char32_t c : text) Advance(c, pixelSize);
}

FontLineMetrics Font::LineMetrics(int pixelSize) {
  if (auto it = lineMetrics_.find(pixelSize); it != lineMetrics_.end()) return it->second;
  // Design units scale linearly, unlike the hinted size metrics.
  float scale = float(pixelSize) / float(face_->units_per_EM ? face_->units_per_EM : 2048);
  FontLineMetrics m;
  // With 2048 units per em at 16 pixels the scale is 1/128, so an ascender of 1900 units becomes
  // about 14.8 pixels.
  m.ascender = float(face_->ascender) * scale;
  // FreeType's descender is negative below the baseline; the sign is turned to keep ours positive.
  m.descender = -float(face_->descender) * scale;
  m.lineHeight = float(face_->height) * scale;
  lineMetrics_.emplace(pixelSize, m);
  return m;
}

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The leading bits of the first byte give the sequence length. A stray continuation byte, or
    // one from 0xf8 up, gives 0 and counts as malformed.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = length == 1 ? c : length == 2 ? c & 0x1f : length == 3 ? c & 0x0f : c & 0x07;
    // A sequence cut off by the end of the text is malformed too, and this check keeps the loop
    // below within bounds.
    bool ok = length > 0 && i + size_t(length) <= n;
    for (int k = 1; ok && k < length; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((cc >> 6) != 2) ok = false;
      else cp = (cp << 6) | (cc & 0x3f);
    }
    // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // the 0x80 minimum for two bytes, so it is refused as overlong.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMinimum[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    if (!ok) {
      out.push_back(0xfffd);
      // Only one byte is skipped, so a good character after a broken lead survives: E4 41 gives
      // U+FFFD and then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(length);
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xc0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      // The lead byte carries the top 4 bits and two bytes of 6 bits follow: U+20AC becomes E2 82
      // AC.
      out.push_back(char(0xe0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(char(0x80 | (cp & 0x3f)));
    } else {
      out.push_back(char(0xf0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(char(0x80 | (cp & 0x3f)));
    }
  }
  return out;
}

}  // namespace sprout::engine
