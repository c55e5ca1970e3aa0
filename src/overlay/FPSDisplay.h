#pragma once

#include <string>

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/UILayer.h"

namespace sprout {

// A debug overlay layer: once per frame a smoothed frame rate and frame time, the engine's memory
// figures, the Lua heap and the latest cached log lines, on a background that grows with the text.
class FPSDisplay : public UILayer {
 public:
  static constexpr const char* kLayoutPath = "Layout/FPSDisplay";
  // The cached log keeps at most this many lines; the overlay trims one line per report.
  static constexpr size_t kMaxLogLines = 32;
  static constexpr float kBackgroundWidth = 480;

  static inline FPSDisplay* m_instance = nullptr;

  engine::Ref<engine::Text> mText;
  engine::Ref<engine::Image> mBackground;
  float deltaTime = 0;
  float deltaStats = 10;
  float countTime = 0;

  // The overlay from its layout under `parent`, or null when the layout is missing.
  static FPSDisplay* Create(engine::Node* parent);

  std::string DisplayData();
  // The platform's memory report (the game activity's "getMemoryInfo"); raises NativeCallError
  // where the platform has no such method, after releasing both native handles.
  std::string getMemory();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
};

}  // namespace sprout
