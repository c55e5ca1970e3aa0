/*
 * Finds the Lua manager on a node, or has the installed factory supply one.
 */
#include "core/LuaHost.h"

#include "engine/Node.h"

namespace sprout {

LuaHost* LuaHost::GetOrAdd(engine::Node& node) {
  if (auto* host = node.GetComponent<LuaHost>()) return host;
  return factory_ ? factory_(node) : nullptr;
}

}  // namespace sprout
