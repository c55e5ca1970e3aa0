#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace sprout::engine {

class Component;
class Node;

enum class FramePhase { Input, FixedUpdate, Update, Routines, LateUpdate, EndOfFrame, Destroy, MainThreadPosts };

// The frame loop. One frame runs the phases in FramePhase order; frame hooks run at the end of
// their phase (web requests step in Input, for example).
class Loop {
 public:
  static Loop& Instance();

  void RunFrame();
  // Runs until Quit() or until maxFrames frames ran (maxFrames < 0: no limit); then runs
  // `beforeShutdown` (the scene still stands) and shuts down. Returns the number of frames run.
  int64_t Run(int64_t maxFrames = -1, const std::function<void()>& beforeShutdown = nullptr);
  // Runs frames without pacing or shutdown (tests).
  void RunFrames(int64_t count);

  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  int TargetFrameRate() const { return targetFrameRate_; }
  // Uncapped: no sleeping between frames.
  void SetUncapped(bool uncapped) { uncapped_ = uncapped; }
  bool Uncapped() const { return uncapped_; }
  // A fixed frame time makes every frame last exactly that many unscaled seconds (tests, tools);
  // 0 uses the real clock.
  void SetFixedFrameTime(float seconds) { fixedFrameTime_ = seconds; }
  float FixedFrameTime() const { return fixedFrameTime_; }

  // A persistent hook is an engine service (web requests, say): it outlives Reset().
  int AddFrameHook(FramePhase phase, std::function<void()> hook, bool persistent = false);
  void RemoveFrameHook(int id);

  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }
  // Quit notification to every component, then every node destroyed.
  void Shutdown();

  // App events, delivered at once to every live component.
  void SendPause(bool paused);
  void SendFocus(bool focused);
  void SendQuit();

  // Everything gone and time back to zero (tests).
  void Reset();

 private:
  friend class Component;
  friend class Node;

  void Register(Component* component);
  void Unregister(Component* component);
  void QueueDestroy(Component* component);
  void QueueDestroy(Node* node);
  void AdvanceTime();
  void RunHooks(FramePhase phase);
  void StartPending();
  void ProcessDestroyQueue();
  static void DisableTree(Node* node);
  static void DestroyCallbacks(Node* node);
  template <typename F>
  void ForEachLive(int list, F&& f);
  void Compact();

  enum List { kAll, kUpdateList, kLateUpdateList, kFixedUpdateList, kPendingStart };
  std::vector<Component*> lists_[5];
  bool compactPending_ = false;
  std::vector<uint64_t> destroyQueue_;
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
    bool persistent;
  };
  std::vector<Hook> hooks_;
  int nextHookId_ = 1;
  int targetFrameRate_ = -1;
  bool uncapped_ = false;
  float fixedFrameTime_ = 0;
  double fixedAccumulator_ = 0;
  bool quitRequested_ = false;
  bool clockStarted_ = false;
  std::chrono::steady_clock::time_point lastFrame_;
};

}  // namespace sprout::engine
