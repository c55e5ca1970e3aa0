/*
 * Gives each scripting test its own temporary app and data folders and points the engine's paths
 * at them, so a started manager finds the scripts the test wrote. A test writes its scripts first,
 * then calls StartLua, and reads the results back with Global. Error lines are gathered from SetUp
 * until TearDown, which drops the listener and deletes the folders.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ResourcesUtil.h"
#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "lua/GlobalText.h"
#include "scripting/LuaManager.h"

namespace sprout::testing {

// A scratch app package and data folder, a clean loop, and the engine's error lines captured.
// Scripts go to <data>/Lua, where InitStart looks for them.
class ScriptingTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id and test name keep tests that run in parallel apart. The folder is still
    // cleared first, because a process id can come round again after a run that never reached
    // TearDown.
    root_ = std::filesystem::temp_directory_path() /
            ("sprout_scripting_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "app");
    std::filesystem::create_directories(root_ / "data" / "Lua");
    engine::AppPaths::Set((root_ / "app").string(), (root_ / "data").string(), (root_ / "settings.json").string());
    ResourcesUtil::LOCAL_RES_PATH = (root_ / "data").string() + "/";
    listener_ = engine::Log::Instance().AddListener([this](const std::string& m, const std::string& stack, engine::LogLevel level) {
      if (level == engine::LogLevel::Error) errors.push_back(m + "\n" + stack);
    });
  }
  void TearDown() override {
    // The listener captures this fixture, so it must be gone before the fixture is destroyed.
    engine::Log::Instance().RemoveListener(listener_);
    EngineTest::TearDown();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path DataFolder() const { return root_ / "data"; }
  std::filesystem::path AppFolder() const { return root_ / "app"; }

  void WriteScript(const std::string& relative, const std::string& source) {
    WriteFile(DataFolder() / "Lua" / relative, source);
  }
  static void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the call returns. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A node carrying a started LuaManager.
  LuaManager* StartLua() {
    node = engine::Node::Create("Root");
    LuaManager* manager = node->AddComponent<LuaManager>();
    manager->InitStart();
    return manager;
  }

  // A global of the running machine, read through tostring.
  std::string Global(LuaManager* manager, const std::string& name) {
    return lua::testing::GlobalText(manager->GetLuaState()->L(), name);
  }

  bool ErrorLogged(const std::string& part) const {
    // Each entry is the message, a line break and the stack, so a search can also match text from
    // the stack.
    for (const auto& e : errors)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

  engine::Node* node = nullptr;
  std::vector<std::string> errors;

 private:
  std::filesystem::path root_;
  int listener_ = 0;
};

}  // namespace sprout::testing
