/*
 * Gives each test its own folder tree and puts the process-wide engine objects into a known state.
 * SetUp builds the folders, points AppPaths at them, and only then loads the settings and prepares
 * the device, the loop and GameInfo. TearDown resets the loop and deletes the tree.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/GameInfo.h"
#include "engine/AppPaths.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Settings.h"

namespace sprout::testing {

// A fresh app package, data folder and settings file per test, and a clean frame loop.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    root = std::filesystem::temp_directory_path() /
           ("sprout-core-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "app/StreamingAssets");
    std::filesystem::create_directories(root / "app/Resources");
    std::filesystem::create_directories(root / "data");
    settingsFile = (root / "settings.json").string();
    engine::AppPaths::Set((root / "app").string(), (root / "data").string(), settingsFile);
    engine::Log::Instance().SetStderr(false);
    engine::Settings::Instance().Load(settingsFile);
    engine::Device::Instance().Reset();
    auto& loop = engine::Loop::Instance();
    loop.Reset();
    // Frames run as fast as they can, yet each counts as 1/60 s.
    loop.SetUncapped(true);
    loop.SetFixedFrameTime(1.0f / 60.0f);
    ResetGameInfo();
  }

  void TearDown() override {
    engine::Loop::Instance().Reset();
    engine::Log::Instance().SetStderr(true);
    std::filesystem::remove_all(root);
  }

  // The shared record lives for the whole test run; each test starts from its first values.
  static void ResetGameInfo() {
    GameInfo& info = GameInfo::Single();
    info.strVersion = "1.0.0";
    info.mReportState = 1;
    info.userId = 0;
    info.userName = "null";
    info.notice.reset();
    info.mPolicy = false;
    info.EDITOR = false;
  }

  void WriteFile(const std::string& relative, const std::string& text) {
    auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // method returns.
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path root;
  std::string settingsFile;
};

}  // namespace sprout::testing
