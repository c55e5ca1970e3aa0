// The resource tests' fixture (an app package, a data folder, bundles built by our tool), shared
// so weapons load through the real resource facade.
#include "resources/ResourceFixture.cpp"  // NOLINT: one definition per test binary
