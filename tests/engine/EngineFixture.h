#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Screen.h"

namespace sprout::engine::testing {

// A clean loop with a fixed 1/60 s frame time and the log captured instead of printed.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Loop::Instance().Reset();
    Screen::UseDeviceSize();
    Loop::Instance().SetUncapped(true);
    Loop::Instance().SetFixedFrameTime(1.0f / 60.0f);
    Log::Instance().SetStderr(false);
    listener_ = Log::Instance().AddListener([this](const std::string& m, const std::string&, LogLevel level) {
      if (level == LogLevel::Exception) exceptions.push_back(m);
    });
  }
  void TearDown() override {
    Loop::Instance().Reset();
    Log::Instance().RemoveListener(listener_);
    Log::Instance().SetStderr(true);
  }

  std::vector<std::string> exceptions;

 private:
  int listener_ = 0;
};

}  // namespace sprout::engine::testing
