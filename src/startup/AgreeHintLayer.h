#pragma once

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/UILayer.h"

namespace sprout {

// The reader of one agreement document, above the agreement screen.
class AgreeHintLayer : public UILayer {
 public:
  static constexpr const char* kLayoutPath = "Layout/AgreeHintLayer";

  engine::Ref<engine::Text> mTitle;
  engine::Ref<engine::Text> mContent;
  engine::Ref<engine::Button> mNoBtn;
  engine::Ref<engine::Button> mOkBtn;

  static void CreateSys(engine::Node* parent, std::function<void(AgreeHintLayer*)> loaded);
  // The name is the scripts' contract: it sets the two texts.
  void AddOnLoadedListener(const std::string& title, const std::string& content);

  void Start() override;
};

}  // namespace sprout
