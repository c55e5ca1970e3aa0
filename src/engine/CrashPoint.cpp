/*
 * Kills the process at the moment named in SPROUT_KILL_AT. The variable is read once, at the first
 * CrashPoint call, so later changes to it have no effect.
 */
#include "engine/CrashPoint.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string>

namespace sprout::engine {

namespace {

struct KillAt {
  std::string moment;
  long arrival = 1;
  std::atomic<long> seen{0};

  KillAt() {
    const char* text = std::getenv("SPROUT_KILL_AT");
    if (!text) return;
    std::string_view value(text);
    const size_t hash = value.find('#');
    moment = std::string(value.substr(0, hash));
    if (hash != std::string_view::npos) {
      const std::string_view count = value.substr(hash + 1);
      // "save#3" gives 3; for "save#x" from_chars leaves arrival at 1.
      std::from_chars(count.data(), count.data() + count.size(), arrival);
    }
  }
};

}  // namespace

void CrashPoint(std::string_view moment) {
  static KillAt killAt;
  if (killAt.moment.empty() || killAt.moment != moment) return;
  // Atomic, so arrivals on several threads are each counted.
  if (++killAt.seen >= killAt.arrival) ::kill(::getpid(), SIGKILL);
}

}  // namespace sprout::engine
