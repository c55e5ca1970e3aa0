#pragma once

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/TextGenerator.h"

namespace sprout::engine {

// A text label laid out with real font metrics in its rectangle.
class Text : public Graphic {
 public:
  Text();

  const std::string& GetText() const { return text_; }
  void SetText(std::string text);

  std::shared_ptr<Font> font;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

  // The font in the text's style (the family of `font`, or the default family).
  std::shared_ptr<Font> StyledFont() const;
  TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
  // Width of the text on one line, and height when wrapped at the rectangle's width.
  float PreferredWidth() const;
  float PreferredHeight() const;
  // The text laid out in the rectangle as it is drawn.
  TextGenerator Layout() const;

 protected:
  void OnPopulateMesh(MeshBuilder& mesh) override;

 private:
  Vector2 Extents() const;
  std::string text_;
};

}  // namespace sprout::engine
