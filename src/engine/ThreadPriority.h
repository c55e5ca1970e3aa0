#pragma once

namespace sprout::engine {

// The nice value a below-normal thread runs at.
constexpr int kBelowNormalNice = 10;

// Lowers the calling thread's scheduling priority below normal (Linux: per-thread nice value).
// Where the system refuses, a warning line says so and the thread runs on unchanged; false then.
bool SetCurrentThreadBelowNormal();

}  // namespace sprout::engine
