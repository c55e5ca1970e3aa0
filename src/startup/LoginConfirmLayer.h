#pragma once

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/UILayer.h"

namespace sprout {

// The startup screens' dialog: a title, a message, and two buttons or one acknowledge button. The
// caller fills it, gives the buttons their actions and closes it.
class LoginConfirmLayer : public UILayer {
 public:
  enum class EComfirmType { TowButton = 0, OneButton = 1 };
  static constexpr float kStartMaxWidth = 560;

  engine::Ref<engine::Text> mTitleText;
  engine::Ref<engine::Text> mContentText;
  engine::Ref<engine::Button> mLeftBtn;
  engine::Ref<engine::Text> mLeftText;
  engine::Ref<engine::Button> mRightBtn;
  engine::Ref<engine::Text> mRightText;
  engine::Ref<engine::Button> mKnowBtn;
  // Message width above which the message is left-aligned.
  float maxWidth = kStartMaxWidth;

  static void CreateSys(engine::Node* parent, std::function<void(LoginConfirmLayer*)> loaded);

  engine::Button* LeftBtn() const { return mLeftBtn.Get(); }
  engine::Button* RightBtn() const { return mRightBtn.Get(); }
  engine::Button* KnowBtn() const { return mKnowBtn.Get(); }

  // Any value other than the two forms hides all three buttons.
  void SetConfirmStr(const std::string& titleStr, const std::string& contentStr, EComfirmType btnType);
  // Empty texts keep the layout's labels.
  void SetButtonStr(const std::string& leftStr, const std::string& rightStr);

  void Start() override;
};

}  // namespace sprout
