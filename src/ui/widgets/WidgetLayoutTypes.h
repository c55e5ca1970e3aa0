#pragma once

namespace sprout {

// Lets layouts carry the recycling scroll view, the outline effect and the polygon chart. Runs
// once, at start-up, wherever the widgets' script registration is linked in.
void RegisterUiWidgetLayoutTypes();

}  // namespace sprout
