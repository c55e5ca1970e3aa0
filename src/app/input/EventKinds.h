#pragma once

namespace sprout::app {

// Every family of replay event kinds. A family lives in its own file here and is added as one
// line to RegisterAllEventKinds (EventKinds.cpp).
void RegisterAppEventKinds();
void RegisterUiEventKinds();  // clicks, drags and snapshots of the UI
void RegisterSdkEventKinds();  // messages from the native SDK
void RegisterScreenEventKinds();  // the device turning, its screen resizing

// Registers every family; safe to call more than once.
void RegisterAllEventKinds();

}  // namespace sprout::app
