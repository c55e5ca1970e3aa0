#pragma once

// TBB's scheduler is not built with the thread sanitizer, so the sanitizer cannot see that giving
// work to the workers, and waiting for it, orders the memory accesses on either side. These marks
// tell it, so that it reports the races in the work itself and nothing else.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace sprout::engine {

// Everything written before HandOff(token) is seen by whoever calls TakeOver(token) afterwards.
inline void HandOff([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(token));
#endif
}

// Runs `give` (which passes already handed-off work to the scheduler) with its writes unseen: the
// scheduler copies the work into its own task memory there, out of the sanitizer's sight on the
// other side.
template <typename F>
void GiveToScheduler(F&& give) {
#if defined(__SANITIZE_THREAD__)
  AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
  give();
  AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#else
  give();
#endif
}

}  // namespace sprout::engine
