#pragma once

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/ui/Button.h"
#include "ui/UILayer.h"

namespace sprout {

// The privacy agreement: read the two documents, accept (stored at once) or refuse (the app quits).
class AgreeLayer : public UILayer {
 public:
  using LoadedListener = std::function<void(UILayer*)>;
  using TextFunc = std::function<void(const std::string&)>;

  static constexpr const char* kLayoutPath = "Layout/AgreeLayer";
  static constexpr const char* kAgreementPath = "/sdk_tarvo/User/PrivacyAgreement/index.php";

  engine::Ref<engine::Button> mNoBtn;
  engine::Ref<engine::Button> mOkBtn;
  engine::Ref<engine::Button> mUserBtn;
  engine::Ref<engine::Button> mPrivacyBtn;
  LoadedListener mOnLoadedListener;
  std::string url;

  AgreeLayer();

  static void CreateSys(engine::Node* parent, std::function<void(AgreeLayer*)> loaded);
  void AddOnLoadedListener(LoadedListener listener) { mOnLoadedListener = std::move(listener); }
  // A missing failFunc leaves a failed request without effect.
  void OnGetLinks(TextFunc succeedFunc, TextFunc failFunc, const std::string& step);

  void OnClickNoBtn();
  void OnClickOkBtn();
  void OnClickUserBtn();
  void OnClickPrivacyBtn();
  void OnClickChildrenBtn();

  void Start() override;

 private:
  void OpenDocument(const std::string& step);
};

}  // namespace sprout
