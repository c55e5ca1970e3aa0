/*
 * Checks the confirm dialog as a player meets it: which buttons each form shows, how the message
 * is aligned, which labels change and which dialog takes a click. Each test opens dialogs through
 * the shared fixture, which fills them in before they join the tips layer. Some checks depend on
 * whether a frame has run since, because the dialog's width limit changes once it has started.
 */
#include <gtest/gtest.h>

#include "ConfirmDialogFixture.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::TextAnchor;
using Type = LoginConfirmLayer::EComfirmType;

class LoginConfirmLayerTest : public ConfirmDialogTest {
 protected:
  // Counts a missing button as not shown, and looks only at the button node's own active flag.
  static bool Shown(engine::Button* b) { return b && b->node().ActiveSelf(); }
};

TEST_F(LoginConfirmLayerTest, FormsShowTheirButtons) {
  struct Case {
    int type;
    bool left, right, know;
  };
  // 7 is not one of the two forms: the title and message are still filled in, but no button is
  // shown.
  for (const Case& c : {Case{0, true, true, false}, Case{1, false, false, true}, Case{7, false, false, false}}) {
    LoginConfirmLayer* d = Open([&](LoginConfirmLayer& d) { d.SetConfirmStr("Title", "Message", Type(c.type)); });
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->layerName(), "LoginConfirmLayer");
    EXPECT_EQ(d->mTitleText->GetText(), "Title");
    EXPECT_EQ(d->mContentText->GetText(), "Message");
    EXPECT_EQ(Shown(d->LeftBtn()), c.left) << c.type;
    EXPECT_EQ(Shown(d->RightBtn()), c.right) << c.type;
    EXPECT_EQ(Shown(d->KnowBtn()), c.know) << c.type;
    // Closes this dialog so that the next form is not opened on top of it.
    d->OnEixt();
  }
}

TEST_F(LoginConfirmLayerTest, MessagesWiderThanTheLimitAreLeftAligned) {
  const std::string shortMessage = "Network error.";
  const std::string longMessage = "The connection to the update server failed; check the network and try again.";
  LoginConfirmLayer* d = Open([&](LoginConfirmLayer& d) { d.SetConfirmStr("T", longMessage, Type::OneButton); });
  EXPECT_EQ(d->maxWidth, 560);  // filled before it started
  EXPECT_GT(d->mContentText->PreferredWidth(), 560);
  EXPECT_EQ(d->mContentText->alignment, TextAnchor::MiddleLeft);
  d->SetConfirmStr("T", shortMessage, Type::OneButton);
  EXPECT_EQ(d->mContentText->alignment, TextAnchor::MiddleCenter);

  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(d->maxWidth, 520);  // started: the message box's own width
  // 520 < width <= 560: centred before the start, left-aligned after it.
  std::string between = "Check the network";
  // Adds one dot at a time until the text is just wider than 520. The assertion after the loop
  // makes sure it is not past 560, where the message would be left-aligned under either limit and
  // the test would prove nothing.
  while (d->mContentText->PreferredWidth() <= 520) {
    between += ".";
    d->mContentText->SetText(between);
  }
  ASSERT_LE(d->mContentText->PreferredWidth(), 560);
  d->SetConfirmStr("T", between, Type::OneButton);
  EXPECT_EQ(d->mContentText->alignment, TextAnchor::MiddleLeft);
}

// Each call gives a new text for one side only, and the other side must keep the label it had,
// whether that came from the layout or from the earlier call.
TEST_F(LoginConfirmLayerTest, SetButtonStrChangesOnlyGivenLabels) {
  LoginConfirmLayer* d = Open([&](LoginConfirmLayer& d) {
    d.SetConfirmStr("T", "M", Type::TowButton);
    d.SetButtonStr("重新检测", "");
  });
  EXPECT_EQ(d->mLeftText->GetText(), "重新检测");
  EXPECT_EQ(d->mRightText->GetText(), "退出游戏");  // the layout's label
  d->SetButtonStr("", "Quit");
  EXPECT_EQ(d->mLeftText->GetText(), "重新检测");
  EXPECT_EQ(d->mRightText->GetText(), "Quit");
}

TEST_F(LoginConfirmLayerTest, ClicksReachTheShownButtonOfTheTopDialog) {
  // Two dialogs in the tips node: the later one is drawn on top and takes the click.
  std::vector<std::string> clicks;
  LoginConfirmLayer* first = Open([&](LoginConfirmLayer& d) { d.SetConfirmStr("First", "M", Type::OneButton); });
  LoginConfirmLayer* second = Open([&](LoginConfirmLayer& d) { d.SetConfirmStr("Second", "M", Type::OneButton); });
  first->KnowBtn()->onClick.AddListener([&] { clicks.push_back("first"); });
  second->KnowBtn()->onClick.AddListener([&, second] {
    clicks.push_back("second");
    second->OnEixt();
  });
  // Taken once, while the second dialog is still open. Both dialogs use the same layout and form,
  // so this point also lies on the first one's button.
  engine::Vector2 at = CentreOf(&second->KnowBtn()->node());
  engine::EventSystem::Current().Click(at);
  // The first click closes the second dialog, and the frame lets that take effect before the same
  // point is clicked again.
  engine::Loop::Instance().RunFrames(1);
  engine::EventSystem::Current().Click(at);
  EXPECT_EQ(clicks, (std::vector<std::string>{"second", "first"}));
  // The dimmed backdrop swallows clicks outside the box.
  engine::EventSystem::Current().Click({20, 20});
  EXPECT_EQ(clicks.size(), 2u);
}

}  // namespace
}  // namespace sprout::testing
