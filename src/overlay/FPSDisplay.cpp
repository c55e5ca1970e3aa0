#include "overlay/FPSDisplay.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "diagnostics/Debuger.h"
#include "engine/Memory.h"
#include "engine/Time.h"
#include "engine/ui/LayoutTypes.h"
#include "engine/ui/RectTransform.h"
#include "scripting/LuaManager.h"
#include "scripting/ScriptReloader.h"
#include "sdk/NativeClasses.h"

namespace sprout {

namespace {

// Fixed decimals rounded half away from zero, as the overlay's "0.0" and "0.00" formats read.
std::string Fixed(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::round(value * scale) / scale);
  return text;
}

// The shortest text that reads back as the same number.
std::string Shortest(float value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

FPSDisplay* FPSDisplay::Create(engine::Node* parent) { return UILayer::Create<FPSDisplay>(kLayoutPath, parent); }

void FPSDisplay::Awake() { m_instance = this; }

void FPSDisplay::OnDestroy() {
  if (m_instance == this) m_instance = nullptr;
  UILayer::OnDestroy();
}

void FPSDisplay::Start() {
  UILayer::Start();
  Debuger::EnableCache = true;
  SetEnabled(true);
}

void FPSDisplay::Update() {
  float frame = engine::Time::deltaTime;
  deltaTime += (frame - deltaTime) * 0.1f;
  countTime += frame;
  engine::Text* text = mText.Get();
  if (!text) return;
  text->SetText(DisplayData());
  if (engine::Image* background = mBackground.Get())
    if (auto* rect = background->rectTransform()) {
      rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, kBackgroundWidth);
      rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, text->PreferredHeight());
    }
}

std::string FPSDisplay::DisplayData() {
  if (deltaStats <= countTime) countTime = 0;
  engine::AllocatorStats memory = engine::ReadAllocatorStats();
  auto& log = Debuger::CacheLogList;
  if (log.size() > kMaxLogLines) log.erase(log.begin());
  // Before the first frame there is no rate to show rather than an infinite one.
  double rate = deltaTime > 0 ? 1.0 / deltaTime : 0.0;
  std::string report = Fixed(rate, 1) + " fps (" + Fixed(deltaTime * 1000.0, 1) + " ms) deltaTime=" +
                       Shortest(engine::Time::deltaTime) + "\n";
  report += "TotalAllocatedMemory:" + Fixed(double(memory.allocated) / kMiB, 1) + " MB ; TotalReservedMemory:" +
            Fixed(double(memory.reserved) / kMiB, 1) + " MB ; TotalUnusedReservedMemory:" +
            Fixed(double(memory.unusedReserved) / kMiB, 1) + " MB  \n";
  if (LuaManager* lua = LuaManager::Instance()) report += "Lua Used Total: " + Fixed(lua->UsedTotal() / 1024.0, 2) + " MB\n";
  // Stays in sight until a reload goes through, however many lines scroll by.
  if (const std::string& reloadError = ScriptReloader::LastError(); !reloadError.empty())
    report += "Reload error: " + reloadError + "\n";
  if (Debuger::EnableLog())
    for (const std::string& line : log) report += line + "\n";
  return report;
}

std::string FPSDisplay::getMemory() {
  NativeHandle player = NativeClasses::Instance().FindClass(NativeClasses::kPlayerClass);
  NativeHandle activity = player.GetStatic("currentActivity");
  return activity.CallText("getMemoryInfo");
}

static const bool registeredAtStart = [] {
  engine::LayoutType<FPSDisplay>("FPSDisplay")
      .Field("layerName", &FPSDisplay::mLayerName)
      .Field("mText", &FPSDisplay::mText)
      .Field("mBackground", &FPSDisplay::mBackground)
      .Field("deltaStats", &FPSDisplay::deltaStats);
  return true;
}();

}  // namespace sprout
