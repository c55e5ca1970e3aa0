/*
 * Mirrors the loading screen on a terminal. At the end of a frame Draw reads the screen's texts
 * and bar, Compose joins them into one line, and that line is rewritten in place if it changed.
 * The hook, stream and last drawn text are file-wide, so a process has one such line at a time.
 */
#include "app/progress/LoadingProgressLine.h"

#include <unistd.h>

#include <algorithm>

#include "engine/Loop.h"
#include "startup/GameLoadLayer.h"

namespace sprout::app {

namespace {

int hookId = 0;
std::FILE* target = nullptr;
std::string lastDrawn;

bool Shown(const engine::Component* part) { return part && part->node().ActiveInHierarchy(); }

void Draw() {
  GameLoadLayer* screen = GameLoadLayer::Showing();
  std::string line;
  if (screen) {
    engine::Text* tips = screen->mTips.Get();
    engine::Text* barTips = screen->mBarTips.Get();
    engine::Image* bar = screen->mBar.Get();
    line = LoadingProgressLine::Compose(Shown(tips) ? tips->GetText() : "", Shown(screen->mBagBar.Get()),
                                        bar ? bar->FillAmount() : 0, Shown(barTips) ? barTips->GetText() : "", 30);
  }
  // Once the screen is gone the line is empty, so the old text is cleared once and later frames
  // write nothing.
  if (line == lastDrawn) return;
  // Back to the line's start, the new text, and the rest of the old line cleared.
  std::fprintf(target, "\r%s\033[K", line.c_str());
  if (line.empty()) std::fprintf(target, "\r");
  std::fflush(target);
  lastDrawn = line;
}

}  // namespace

std::string LoadingProgressLine::Compose(const std::string& status, bool barShown, float fill, const std::string& barLine,
                                         int width) {
  std::string line = status;
  if (barShown) {
    // A fill above 1 would make width - filled negative, which becomes a huge count when cast to
    // size_t.
    fill = std::clamp(fill, 0.0f, 1.0f);
    // Rounds to the nearest cell: 0.99 of 30 is 29.7, so all 30 are filled while the percentage,
    // cut down, reads 99%.
    int filled = int(fill * float(width) + 0.5f);
    if (!line.empty()) line += ' ';
    line += "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "] " +
            std::to_string(int(fill * 100)) + "%";
  }
  if (!barLine.empty()) line += (line.empty() ? "" : " ") + barLine;
  return line;
}

void LoadingProgressLine::Attach(std::FILE* out) {
  // A second Attach does nothing while a hook is in place.
  if (hookId != 0 || !out || !isatty(fileno(out))) return;
  target = out;
  hookId = engine::Loop::Instance().AddFrameHook(engine::FramePhase::EndOfFrame, Draw, true);
}

void LoadingProgressLine::Detach() {
  if (hookId == 0) return;
  engine::Loop::Instance().RemoveFrameHook(hookId);
  hookId = 0;
  if (!lastDrawn.empty()) std::fprintf(target, "\r\033[K");
  lastDrawn.clear();
}

}  // namespace sprout::app
