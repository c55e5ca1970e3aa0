#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Font.h"

namespace sprout::engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextGenerationSettings {
  std::shared_ptr<Font> font;
  int fontSize = 14;
  float lineSpacing = 1;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  Vector2 extents;  // the rectangle's width and height
};

// One laid-out line: the characters [start, end) of the text (a consumed break space or newline
// included), its width and its offsets from the rectangle's top-left corner.
struct TextLine {
  int start = 0;
  int end = 0;
  float width = 0;
  float x = 0;         // left edge after alignment
  float baseline = 0;  // distance of the baseline below the top edge
};

// Lays text out in a rectangle: words wrap at spaces (and between wide East-Asian characters),
// newlines break, lines that do not fit in the height are cut when truncating. Positions are in
// pixels from the rectangle's top-left corner, y down.
class TextGenerator {
 public:
  // False (and no lines) without a font.
  bool Populate(const std::u32string& text, const TextGenerationSettings& settings);
  bool Populate(const std::string& utf8, const TextGenerationSettings& settings) { return Populate(DecodeUtf8(utf8), settings); }

  const std::vector<TextLine>& Lines() const { return lines_; }
  // Characters inside the rectangle: up to the end of the last line that fits.
  int CharacterCountVisible() const { return visible_; }
  int LineCount() const { return int(lines_.size()); }
  float LineHeight() const { return lineHeight_; }
  // The height of all lines and the width of the widest.
  float TextHeight() const;
  float TextWidth() const;

  // The width of the widest line when nothing wraps, and the height when wrapping at the width
  // of the settings.
  static float PreferredWidth(const std::u32string& text, const TextGenerationSettings& settings);
  static float PreferredHeight(const std::u32string& text, const TextGenerationSettings& settings);

 private:
  void BreakLines(const std::u32string& text, const TextGenerationSettings& settings);
  void PlaceLines(const TextGenerationSettings& settings);

  std::vector<TextLine> lines_;
  int visible_ = 0;
  float lineHeight_ = 0;
  float ascender_ = 0;
};

}  // namespace sprout::engine
