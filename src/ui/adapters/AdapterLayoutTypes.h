#pragma once

namespace sprout {

// The screen adapters and clip components for layouts.
void RegisterUiAdapterLayoutTypes();

}  // namespace sprout
