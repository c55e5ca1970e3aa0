#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "lua/GlobalText.h"
#include "scripting/LuaManager.h"

namespace sprout::testing {

// A clean loop and a Lua manager showing the faces this folder adds (its script_faces.cpp); no main
// script run.
class ScriptTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    listener_ =
        engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel level) {
          if (level == engine::LogLevel::Error) errors.push_back(m);
        });
    host = engine::Node::Create("LuaHost");
    lua = host->AddComponent<LuaManager>();
  }
  void TearDown() override {
    engine::Log::Instance().RemoveListener(listener_);
    EngineTest::TearDown();
  }

  // Runs a chunk, failing the test with the error text when it does not run.
  void Run(const std::string& source) { ASSERT_TRUE(lua->DoString(source)) << (errors.empty() ? "" : errors.back()); }
  std::string Global(const std::string& name) { return lua::testing::GlobalText(lua->GetLuaState()->L(), name); }
  // Makes a node or component visible to scripts as a global.
  template <typename T>
  void Expose(const std::string& name, T* object) {
    lua_State* L = lua->GetLuaState()->L();
    lua::Push(L, object);
    lua_setglobal(L, name.c_str());
  }

  engine::Node* host = nullptr;
  LuaManager* lua = nullptr;
  std::vector<std::string> errors;

 private:
  int listener_ = 0;
};

}  // namespace sprout::testing
