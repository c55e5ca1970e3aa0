#include "app/input/EventKinds.h"

namespace sprout::app {

void RegisterAllEventKinds() {
  static const bool registered = [] {
    RegisterAppEventKinds();
    return true;
  }();
  (void)registered;
}

}  // namespace sprout::app
