#pragma once

#include "engine/Component.h"

namespace sprout::engine {

// Clips everything below its node to its rectangle, for drawing and for pointer hits alike.
class RectMask2D : public Component {};

}  // namespace sprout::engine
