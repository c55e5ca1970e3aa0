/*
 * Publishes the running UI manager through a static pointer and offers static helpers that measure
 * or shorten text. Start sets Single and OnDestroy clears it, so readers must allow for null
 * outside that span. The text helpers use no manager state and work without one.
 */
#include "ui/UIManager.h"

#include "engine/ui/RectTransform.h"

namespace sprout {

void UIManager::Start() {
  UIRoot = &node();
  Single = this;
}

void UIManager::OnDestroy() {
  // Only the current holder clears the pointer, so a newer manager that has already started stays
  // published when an older one is destroyed.
  if (Single == this) Single = nullptr;
}

float UIManager::CalculateLengthOfText(engine::Text* tex, const std::string& message) {
  if (!tex) return 0;
  auto font = tex->StyledFont();
  if (!font) return 0;
  std::u32string chars = engine::DecodeUtf8(message);
  font->RequestCharactersInTexture(chars, tex->fontSize);
  float length = 0;
  for (char32_t c : chars) length += font->Advance(c, tex->fontSize);
  return length;
}

void UIManager::SetTextWithEllipsis(engine::Text* textComponent, const std::string& value) {
  if (!textComponent) return;
  std::u32string chars = engine::DecodeUtf8(value);
  auto* rt = textComponent->rectTransform();
  engine::TextGenerator generator;
  generator.Populate(chars, textComponent->GetGenerationSettings(rt ? rt->Size() : engine::Vector2{}));
  int visible = generator.CharacterCountVisible();
  // Cutting happens in code points, so a multi-byte UTF-8 character is not split: with 10
  // characters and 7 visible, the first 7 are kept.
  if (visible < int(chars.size())) textComponent->SetText(engine::EncodeUtf8(chars.substr(0, size_t(visible))) + "...");
  else textComponent->SetText(value);
}

}  // namespace sprout
