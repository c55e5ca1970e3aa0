/*
 * Runs a callable and turns whatever it throws into a log entry, so the caller carries on as if it
 * had returned normally.
 */
#pragma once

#include <exception>
#include <string>

#include "engine/Log.h"

namespace sprout::engine {

template <typename F>
void GuardedCall(const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    LogException(std::string(what) + ": " + e.what(), std::string("at ") + what);
  } catch (...) {
    LogException(std::string(what) + ": unknown exception", std::string("at ") + what);
  }
}

}  // namespace sprout::engine
