/*
 * Fills a message dialog with a title, a text and either one button or two, and leaves the clicks
 * to the caller. The caller gets the layer through CreateSys, sets the texts and attaches its own
 * actions to the buttons. Start measures the text box, and SetConfirmStr uses that width to choose
 * the alignment.
 */
#include "startup/LoginConfirmLayer.h"

#include "engine/Node.h"
#include "engine/ui/LayoutTypes.h"
#include "engine/ui/RectTransform.h"

namespace sprout {

namespace {

void Show(const engine::Ref<engine::Button>& button, bool shown) {
  if (engine::Button* b = button.Get()) b->node().SetActive(shown);
}

// Registered with the layer's code, so any program that can open the dialog can build it.
const bool registered = [] {
  // The names on the left are the layout's keys; they must match it for the texts and buttons to
  // be bound.
  engine::LayoutType<LoginConfirmLayer>("LoginConfirmLayer")
      .Field("layerName", &LoginConfirmLayer::mLayerName)
      .Field("mTitleText", &LoginConfirmLayer::mTitleText)
      .Field("mContentText", &LoginConfirmLayer::mContentText)
      .Field("mLeftBtn", &LoginConfirmLayer::mLeftBtn)
      .Field("mLeftText", &LoginConfirmLayer::mLeftText)
      .Field("mRightBtn", &LoginConfirmLayer::mRightBtn)
      .Field("mRightText", &LoginConfirmLayer::mRightText)
      .Field("mKnowBtn", &LoginConfirmLayer::mKnowBtn);
  return true;
}();

}  // namespace

void LoginConfirmLayer::CreateSys(engine::Node* parent, std::function<void(LoginConfirmLayer*)> loaded) {
  UILayer::CreateSys<LoginConfirmLayer>("Layout/LoginConfirmLayer", parent, std::move(loaded));
}

void LoginConfirmLayer::SetConfirmStr(const std::string& titleStr, const std::string& contentStr, EComfirmType btnType) {
  if (auto* title = mTitleText.Get()) title->SetText(titleStr);
  // The two-button pair and the single button exclude each other; a type that is neither hides all
  // three.
  bool two = btnType == EComfirmType::TowButton, one = btnType == EComfirmType::OneButton;
  Show(mLeftBtn, two);
  Show(mRightBtn, two);
  Show(mKnowBtn, one);
  engine::Text* content = mContentText.Get();
  if (!content) return;
  content->SetText(contentStr);
  // Measured after SetText, so the new text counts. With a maxWidth of 500, a text of 420 is
  // centred and one of 640, which has to wrap, is set to the left.
  content->alignment = content->PreferredWidth() <= maxWidth ? engine::TextAnchor::MiddleCenter : engine::TextAnchor::MiddleLeft;
  content->SetVerticesDirty();
}

void LoginConfirmLayer::SetButtonStr(const std::string& leftStr, const std::string& rightStr) {
  // An empty string means the label is kept, so a caller can change one button alone.
  if (engine::Text* left = mLeftText.Get(); left && !leftStr.empty()) left->SetText(leftStr);
  if (engine::Text* right = mRightText.Get(); right && !rightStr.empty()) right->SetText(rightStr);
}

void LoginConfirmLayer::Start() {
  UILayer::Start();
  // Without a content text or its rectangle, maxWidth keeps its earlier value.
  if (engine::Text* content = mContentText.Get())
    if (auto* rt = content->rectTransform()) maxWidth = rt->Size().x;
}

}  // namespace sprout
