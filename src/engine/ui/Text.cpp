/*
 * Holds a label's string and style, turns them into layout settings and builds its mesh.
 * Measuring, Layout and the mesh all take their settings from GetGenerationSettings, so they share
 * one font, size and wrapping rule. A changed string marks the vertices dirty so that the mesh can
 * be rebuilt.
 */
#include "engine/ui/Text.h"

#include "engine/ui/RectTransform.h"

namespace sprout::engine {

Text::Text() : font(Font::Default()) {}

void Text::SetText(std::string text) {
  // Setting the same string again leaves the existing mesh valid.
  if (text == text_) return;
  text_ = std::move(text);
  SetVerticesDirty();
}

std::shared_ptr<Font> Text::StyledFont() const {
  if (fontStyle == FontStyle::Normal && font) return font;
  std::string family = Font::kDefaultFamily;
  if (font) {
    const std::string& path = font->Path();
    // The font's path without its extension serves as the family: "fonts/Foo.ttf" becomes
    // "fonts/Foo".
    family = path.substr(0, path.size() - (path.ends_with(".ttf") ? 4 : 0));
  }
  auto styled = Font::Get(family, fontStyle);
  // A style that cannot be found falls back to the plain font, which may itself be null;
  // DrawGlyphs and OnPopulateMesh test for that.
  return styled ? styled : font;
}

Vector2 Text::Extents() const {
  RectTransform* rt = rectTransform();
  return rt ? rt->Size() : Vector2{};
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextGenerationSettings s;
  s.font = StyledFont();
  s.fontSize = fontSize;
  s.lineSpacing = lineSpacing;
  s.alignment = alignment;
  s.horizontalOverflow = horizontalOverflow;
  s.verticalOverflow = verticalOverflow;
  s.extents = extents;
  return s;
}

float Text::PreferredWidth() const { return TextGenerator::PreferredWidth(DecodeUtf8(text_), GetGenerationSettings(Extents())); }
float Text::PreferredHeight() const { return TextGenerator::PreferredHeight(DecodeUtf8(text_), GetGenerationSettings(Extents())); }

TextGenerator Text::Layout() const {
  TextGenerator generator;
  generator.Populate(text_, GetGenerationSettings(Extents()));
  return generator;
}

// One quad per visible character, spanning its advance and the line's height; effects that
// rewrite triangles see the same shapes a glyph atlas would give them. uv0 points into the
// label's own picture: (0, 0) at the rectangle's bottom-left, (1, 1) at its top-right.
void Text::OnPopulateMesh(MeshBuilder& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  TextGenerator layout = Layout();
  auto settings = GetGenerationSettings(rt->Size());
  if (!settings.font) return;
  std::u32string chars = DecodeUtf8(text_);
  Rect r = rt->GetRect();
  Color32 c = Color32::From(GetColor());
  FontLineMetrics m = settings.font->LineMetrics(fontSize);
  // Maps a local x to 0..1 across the rectangle: with r.x = -50 and width 100, x = 0 gives 0.5. An
  // empty side gives 0 instead of dividing by zero.
  auto uOf = [&](float x) { return r.width > 0 ? (x - r.x) / r.width : 0; };
  auto vOf = [&](float y) { return r.height > 0 ? (y - r.y) / r.height : 0; };
  for (const TextLine& line : layout.Lines()) {
    float x = r.x + line.x;
    // Local y points up while baselines count down from the top. With yMax 50, baseline 12,
    // ascender 12 and descender 4, the quad runs from 50 down to 34, so the descender is taken as
    // a positive depth.
    float top = r.yMax() - line.baseline + m.ascender;
    float bottom = top - m.ascender - m.descender;
    for (int i = line.start; i < line.end; ++i) {
      char32_t ch = chars[size_t(i)];
      float advance = ch == '\n' ? 0 : settings.font->Advance(ch, fontSize);
      // Spaces get no quad but still move the pen below; a newline does neither.
      if (ch != ' ' && ch != '\n' && advance > 0) {
        float u0 = uOf(x), u1 = uOf(x + advance), v0 = vOf(bottom), v1 = vOf(top);
        // Corners go bottom-left, top-left, top-right, bottom-right, each paired with the matching
        // corner in uv0.
        UIVertex quad[4] = {Vertex(x, bottom, c, u0, v0), Vertex(x, top, c, u0, v1), Vertex(x + advance, top, c, u1, v1),
                            Vertex(x + advance, bottom, c, u1, v0)};
        mesh.AddUIVertexQuad(quad);
      }
      x += advance;
    }
  }
}

}  // namespace sprout::engine
