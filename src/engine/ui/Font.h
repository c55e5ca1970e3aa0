#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct FT_FaceRec_;

namespace sprout::engine {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// Vertical metrics of a font at one pixel size.
struct FontLineMetrics {
  float ascender = 0;   // above the baseline
  float descender = 0;  // below the baseline, positive
  float lineHeight = 0;
};

// A font face read with FreeType. Advances and line metrics are cached per pixel size, so laying
// out text repeats no glyph loads. Main thread only.
class Font {
 public:
  static constexpr const char* kDefaultFamily = "/usr/share/fonts/truetype/dejavu/DejaVuSans";
  // Characters the fonts lack (Chinese, Japanese, Korean) come from this face when it is there.
  static constexpr const char* kFallbackFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

  // The shared font of a family (a path without ".ttf") in a style; null when it cannot be read.
  static std::shared_ptr<Font> Get(const std::string& family, FontStyle style);
  static std::shared_ptr<Font> Default(FontStyle style = FontStyle::Normal) { return Get(kDefaultFamily, style); }

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& Path() const { return path_; }
  // Horizontal advance of a character at a pixel size, from the fallback face for characters
  // this font lacks (a character neither has advances as this font's replacement box).
  float Advance(char32_t codepoint, int pixelSize);
  // Whether this font's own face has the character.
  bool HasCharacter(char32_t codepoint) const;
  // The font that draws a character: this one, or the fallback when only it has the character.
  Font& FontFor(char32_t codepoint);
  FontLineMetrics LineMetrics(int pixelSize);
  // Makes sure every character of the text has its advance cached at this size.
  void RequestCharactersInTexture(const std::u32string& text, int pixelSize);

  // The FreeType face, for renderers that draw with it.
  FT_FaceRec_* Face() const { return face_; }
  unsigned GlyphIndex(char32_t codepoint) const;

 private:
  Font(std::string path, FT_FaceRec_* face) : path_(std::move(path)), face_(face) {}
  static std::shared_ptr<Font> Open(const std::string& path);
  void SelectSize(int pixelSize);
  float OwnAdvance(char32_t codepoint, int pixelSize);

  std::string path_;
  FT_FaceRec_* face_;
  std::shared_ptr<Font> fallback_;
  std::unordered_map<uint64_t, float> advances_;
  std::unordered_map<int, FontLineMetrics> lineMetrics_;
};

// Decodes UTF-8; malformed bytes become U+FFFD one byte at a time.
std::u32string DecodeUtf8(const std::string& text);
std::string EncodeUtf8(const std::u32string& text);

}  // namespace sprout::engine
