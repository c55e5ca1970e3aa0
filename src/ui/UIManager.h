#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/ui/Text.h"
#include "ui/UINode.h"

namespace sprout {

// The UI root of the first scene with its four nodes.
class UIManager : public engine::Component {
 public:
  static inline UIManager* Single = nullptr;

  engine::Ref<engine::Node> UIRoot;
  engine::Ref<UINode> GameUILayer;
  engine::Ref<UINode> PopupLayer;
  engine::Ref<UINode> TipsLayer;
  engine::Ref<UINode> GuideLayer;

  void Start() override;
  void OnDestroy() override;

  // The summed advances of the message's characters in the text's font, size and style.
  static float CalculateLengthOfText(engine::Text* tex, const std::string& message);
  // The value, or when it does not all fit in the text's rectangle, the part that fits plus "...".
  static void SetTextWithEllipsis(engine::Text* textComponent, const std::string& value);
};

}  // namespace sprout
