#pragma once

#include <string>

#include "core/Boot.h"

namespace sprout {

class UILayer;

// The root component of the client: reads the build configuration, puts the core services on its
// node, opens the loading screen, starts Lua at the hand-over and from then on forwards the app's
// life events and the back key to the scripts by global function name. It wires every service
// together, so it stands on the top floor; the floors below read its fields through Boot.
class Main : public Boot {
 public:
  static constexpr const char* kConfigName = "Config/app_config";

  Main();
  ~Main() override;

  // Set when the component is created; null again once it is gone.
  static Main* Instance() { return instance; }

  // Release, then the configuration file. A file that is not a JSON array of strings, or that names
  // no address type, is refused whole with an error line and changes nothing else.
  void InitMain();
  // Attaches the missing service components and opens the loading screen; scripts may call it
  // again.
  void OnApplicationStart();
  // The hand-over from the loading screen to the scripts.
  void OnLoginLoaded(UILayer* layer);
  void OnKeyCodeBack();

  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  void ApplyConfiguration(const std::string& text);
  void FixScreen();

  static inline Main* instance = nullptr;
};

}  // namespace sprout
