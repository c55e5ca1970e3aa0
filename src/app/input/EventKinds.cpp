/*
 * Registers the four families of replay event kinds once, in a static local's initializer on the
 * first call.
 */
#include "app/input/EventKinds.h"

namespace sprout::app {

void RegisterAllEventKinds() {
  static const bool registered = [] {
    RegisterAppEventKinds();
    RegisterUiEventKinds();
    RegisterSdkEventKinds();
    RegisterScreenEventKinds();
    return true;
  }();
  (void)registered;
}

}  // namespace sprout::app
