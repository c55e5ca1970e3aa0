/*
 * Turns linear progress into eased progress with one polynomial per curve; the ends are settled
 * before the switch, so each curve starts at exactly 0 and ends at exactly 1.
 */
#include "engine/tween/Ease.h"

namespace sprout::engine {

float Evaluate(Ease ease, float t, float s) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::Default:
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      float u = t - 1;
      return u * u * u + 1;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4 * t * t * t;
      float u = 2 * t - 2;
      return 0.5f * u * u * u + 1;
    }
    // Dips below 0 before rising: at t = 0.5 with s = 1.70158 the result is about -0.088.
    case Ease::InBack: return t * t * ((s + 1) * t - s);
    case Ease::OutBack: {
      float u = t - 1;
      return u * u * ((s + 1) * u + s) + 1;
    }
    // u runs 0..1 in the first half and -1..0 in the second; both formulas give 0.5 at the middle.
    case Ease::InOutBack: {
      float k = s * 1.525f;
      float u = t * 2;
      if (u < 1) return 0.5f * (u * u * ((k + 1) * u - k));
      u -= 2;
      return 0.5f * (u * u * ((k + 1) * u + k) + 2);
    }
  }
  return t;
}

}  // namespace sprout::engine
