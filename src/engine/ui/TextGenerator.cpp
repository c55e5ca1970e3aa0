/*
 * Lays text out in two passes. Populate takes the font's metrics, BreakLines cuts the text into
 * character ranges with widths, and PlaceLines drops lines that do not fit and positions the rest,
 * so each pass relies on the members set by the step before it. The preferred-size helpers run the
 * same layout on a temporary generator with truncation turned off.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>

namespace sprout::engine {

namespace {

bool IsWide(char32_t c) { return c >= 0x2e80 && c <= 0xffef; }
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

}  // namespace

void TextGenerator::BreakLines(const std::u32string& text, const TextGenerationSettings& s) {
  Font& font = *s.font;
  bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
  float maxWidth = s.extents.x;
  int n = int(text.size());
  int lineStart = 0;
  float width = 0;
  int breakAt = -1;        // index after which the line may break
  float widthAtBreak = 0;  // line width up to and excluding the break character
  for (int i = 0; i < n; ++i) {
    char32_t c = text[size_t(i)];
    if (c == '\n') {
      lines_.push_back({lineStart, i + 1, width});
      lineStart = i + 1;
      width = 0;
      breakAt = -1;
      continue;
    }
    float advance = font.Advance(c, s.fontSize);
    // Spaces never trigger a wrap, so they may hang past the edge. The small tolerance absorbs
    // float rounding, and i > lineStart keeps at least one character on a line even when it is
    // wider than the rectangle.
    if (wrap && !IsSpace(c) && width + advance > maxWidth + 0.001f && i > lineStart) {
      if (breakAt >= lineStart) {
        // Break after the last opportunity; a breaking space is consumed by the line it ends.
        bool space = IsSpace(text[size_t(breakAt)]);
        int end = breakAt + 1;
        lines_.push_back({lineStart, end, space ? widthAtBreak : widthAtBreak + font.Advance(text[size_t(breakAt)], s.fontSize)});
        float carried = 0;
        // These characters were already measured into the old line, so their width moves to the
        // new one. With advances of 10 and a maximum of 45, "ab cd" overflows at d: the first line
        // is [0, 3) with width 20, and c carries 10 over.
        for (int k = end; k < i; ++k) carried += font.Advance(text[size_t(k)], s.fontSize);
        lineStart = end;
        width = carried;
      } else {
        lines_.push_back({lineStart, i, width});
        lineStart = i;
        width = 0;
      }
      breakAt = -1;
    }
    if (IsSpace(c) || IsWide(c)) {
      breakAt = i;
      widthAtBreak = width;
    }
    width += advance;
  }
  // Text ending in a newline gets an empty last line, so "a\n" gives two lines.
  if (lineStart < n || lines_.empty() || text.back() == '\n') lines_.push_back({lineStart, n, width});
}

void TextGenerator::PlaceLines(const TextGenerationSettings& s) {
  int count = int(lines_.size());
  if (s.verticalOverflow == VerticalWrapMode::Truncate) {
    // Only whole lines count: a height of 50 with lines of 20 keeps 2.
    int fit = lineHeight_ > 0 ? int((s.extents.y + 0.001f) / lineHeight_) : count;
    count = std::min(count, std::max(fit, 0));
  }
  lines_.resize(size_t(count));
  visible_ = count ? lines_.back().end : 0;
  float height = TextHeight();
  // Relies on the order of TextAnchor, three columns per row: MiddleRight is 5, so column 2, row
  // 1.
  int column = int(s.alignment) % 3, row = int(s.alignment) / 3;
  float top = row == 0 ? 0 : row == 1 ? (s.extents.y - height) * 0.5f : s.extents.y - height;
  for (int i = 0; i < count; ++i) {
    TextLine& line = lines_[size_t(i)];
    line.x = column == 0 ? 0 : column == 1 ? (s.extents.x - line.width) * 0.5f : s.extents.x - line.width;
    line.baseline = top + lineHeight_ * float(i) + ascender_;
  }
}

bool TextGenerator::Populate(const std::u32string& text, const TextGenerationSettings& settings) {
  lines_.clear();
  visible_ = 0;
  if (!settings.font) return false;
  FontLineMetrics m = settings.font->LineMetrics(settings.fontSize);
  lineHeight_ = m.lineHeight * settings.lineSpacing;
  ascender_ = m.ascender;
  // The metrics are stored before this return, so LineHeight() is valid for empty text too.
  if (text.empty()) return true;
  BreakLines(text, settings);
  PlaceLines(settings);
  return true;
}

float TextGenerator::TextHeight() const { return lineHeight_ * float(lines_.size()); }

float TextGenerator::TextWidth() const {
  float widest = 0;
  for (auto& line : lines_) widest = std::max(widest, line.width);
  return widest;
}

float TextGenerator::PreferredWidth(const std::u32string& text, const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator generator;
  generator.Populate(text, s);
  return generator.TextWidth();
}

float TextGenerator::PreferredHeight(const std::u32string& text, const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator generator;
  generator.Populate(text, s);
  return generator.TextHeight();
}

}  // namespace sprout::engine
