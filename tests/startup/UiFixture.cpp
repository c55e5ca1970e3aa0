// The UI fixture, shared so the dialogs draw on the same scratch app and UI root.
#include "ui/UiFixture.cpp"  // NOLINT: one definition per test binary
