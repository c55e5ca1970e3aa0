/*
 * Turns frame timestamps into performance figures for the inspect page. Sample gathers frame times
 * and closes a period at the first frame on or after the period's end, adding memory readings and
 * loading-screen state; History hands out the kept records as one JSON array. Both share a bounded
 * queue, so a late reader can still get the recent past.
 */
#include "inspect/FrameFigures.h"

#include <algorithm>

#include "engine/Memory.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "scripting/LuaManager.h"
#include "startup/GameLoadLayer.h"

namespace sprout::inspect {

namespace {

// Periods in a minute: 60000 / 250 = 240 records.
constexpr size_t kMinute = 60000 / FrameFigures::kPeriod.count();

bool Shown(const engine::Component *part) {
  return part && part->node().ActiveInHierarchy();
}

// The loading screen's stage text and bar while it is up.
nlohmann::json UpdateProgress() {
  GameLoadLayer *screen = GameLoadLayer::Showing();
  if (!screen)
    return nullptr;
  engine::Text *tips = screen->mTips.Get();
  engine::Text *barTips = screen->mBarTips.Get();
  engine::Image *bar = screen->mBar.Get();
  nlohmann::json progress = {
      {"stage", Shown(tips) ? tips->GetText() : ""},
      {"detail", Shown(barTips) ? barTips->GetText() : ""}};
  // A null fill tells the page there is no bar to draw, while 0 means an empty one.
  progress["fill"] = Shown(screen->mBagBar.Get()) && bar
                         ? nlohmann::json(bar->FillAmount())
                         : nlohmann::json();
  return progress;
}

double LuaMegabytes() {
  LuaManager *lua = LuaManager::Instance();
  return lua && lua->GetLuaState()
             ? lua->GetLuaState()->MemoryKilobytes() / 1024
             : 0;
}

} // namespace

nlohmann::json FrameFigures::Sample(Clock::time_point now) {
  // The first call has no earlier frame to measure from, so it adds no frame time. It still closes
  // a period at once, with zero frame figures, because periodEnd_ starts at the clock's epoch.
  if (lastFrame_ != Clock::time_point{}) {
    double ms =
        std::chrono::duration<double, std::milli>(now - lastFrame_).count();
    sumMs_ += ms;
    worstMs_ = std::max(worstMs_, ms);
    ++frames_;
  }
  lastFrame_ = now;
  if (now < periodEnd_)
    return nullptr;
  // Counted from this frame rather than the old end: after a 900 ms stall one period closes, not
  // three.
  periodEnd_ = now + kPeriod;
  nlohmann::json figures = {
      {"type", "figures"},
      {"frameMs", frames_ ? sumMs_ / frames_ : 0},
      {"maxFrameMs", worstMs_},
      {"memoryMb",
       double(engine::ReadAllocatorStats().allocated) / 1024 / 1024},
      {"luaMb", LuaMegabytes()},
      {"update", UpdateProgress()}};
  sumMs_ = worstMs_ = 0;
  frames_ = 0;
  history_.push_back(figures);
  if (history_.size() > kMinute)
    history_.pop_front();
  return figures;
}

nlohmann::json FrameFigures::History() const {
  nlohmann::json history = nlohmann::json::array();
  for (const nlohmann::json &figures : history_)
    history.push_back(figures);
  return history;
}

} // namespace sprout::inspect
