#include "core/Boot.h"

namespace sprout {

Boot::Boot() { instance = this; }

Boot::~Boot() {
  if (instance == this) instance = nullptr;
}

}  // namespace sprout
