/*
 * Builds the first scene on a reset loop, runs one frame and then looks its nodes up by name.
 * GameRoot, with its components and UI layers, and EventSystem must each be marked persistent. The
 * loop and the log are shared singletons, so both are set back at the end.
 */
#include "app/FirstScene.h"

#include <gtest/gtest.h>

#include "boot/Main.h"
#include "core/GameInfo.h"
#include "diagnostics/GameExeption.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace sprout::app {
namespace {

TEST(FirstSceneTest, RootCarriesMainAndTheUiRootAndTheEventSystemPersists) {
  auto& loop = engine::Loop::Instance();
  loop.Reset();
  loop.SetUncapped(true);
  engine::Log::Instance().SetStderr(false);
  GameInfo::Single().mReportState = 0;
  BuildFirstScene();
  loop.RunFrame();

  engine::Node* root = engine::Scene::Active().Find("GameRoot");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->Persistent());
  EXPECT_EQ(root->GetComponent<Main>(), Main::Instance());
  EXPECT_NE(root->GetComponent<GameExeption>(), nullptr);
  for (const char* layer : {"UIRoot/GameUILayer", "UIRoot/PopupLayer", "UIRoot/TipsLayer", "UIRoot/GuideLayer"})
    EXPECT_NE(root->Find(layer), nullptr) << layer;
  engine::Node* eventSystem = engine::Scene::Active().Find("EventSystem");
  ASSERT_NE(eventSystem, nullptr);
  // Without a parent it stands beside GameRoot, so it needs a persistent mark of its own.
  EXPECT_EQ(eventSystem->Parent(), nullptr);
  EXPECT_TRUE(eventSystem->Persistent());
  loop.Reset();
  engine::Log::Instance().SetStderr(true);
}

}  // namespace
}  // namespace sprout::app
