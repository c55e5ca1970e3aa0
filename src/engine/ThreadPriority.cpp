#include "engine/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/Log.h"

namespace sprout::engine {

bool SetCurrentThreadBelowNormal() {
  // On Linux the nice value of PRIO_PROCESS with a thread id applies to that thread alone.
  const auto tid = id_t(::syscall(SYS_gettid));
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0 && current >= kBelowNormalNice) return true;
  if (::setpriority(PRIO_PROCESS, tid, kBelowNormalNice) != 0) {
    LogWarning(std::string("thread priority below normal refused: ") + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace sprout::engine
