#pragma once

namespace sprout::engine {

// Easing curves. Default is the ease tweens get when none is set: a quadratic ease-out.
enum class Ease { Default, Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InBack, OutBack, InOutBack };

// The eased progress for linear progress t in 0..1; back eases overshoot by `overshoot`.
float Evaluate(Ease ease, float t, float overshoot = 1.70158f);

}  // namespace sprout::engine
