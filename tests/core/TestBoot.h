#pragma once

#include "core/Boot.h"

namespace sprout::testing {

// The boot component's fields without the client that Main wires up around them.
class TestBoot : public Boot {};

}  // namespace sprout::testing
