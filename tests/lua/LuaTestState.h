#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "lua/RunChunk.h"
#include "lua/State.h"

namespace sprout::lua::testing {

// A fresh machine per test with the engine log captured (error lines and their stack texts).
class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::Instance().SetStderr(false);
    listener_ = engine::Log::Instance().AddListener(
        [this](const std::string& message, const std::string& stack, engine::LogLevel level) {
          if (level == engine::LogLevel::Error || level == engine::LogLevel::Exception) {
            errors.push_back(message);
            stacks.push_back(stack);
          }
        });
    state.OpenStandardLibraries();
  }
  void TearDown() override {
    engine::Log::Instance().RemoveListener(listener_);
    engine::Log::Instance().SetStderr(true);
  }

  lua_State* L() { return state.L(); }

  // Runs a chunk named "test"; returns the error text, "" on success.
  std::string Run(const std::string& source) { return RunChunk(L(), source); }
  // Evaluates an expression and returns it converted by tostring.
  std::string Eval(const std::string& expression) {
    std::string error = Run("__result = tostring(" + expression + ")");
    if (!error.empty()) return "error: " + error;
    lua_getglobal(L(), "__result");
    std::string r = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return r;
  }

  State state;
  std::vector<std::string> errors;
  std::vector<std::string> stacks;

 private:
  int listener_ = 0;
};

}  // namespace sprout::lua::testing
