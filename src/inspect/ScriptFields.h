#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lua/Lua.h"

namespace sprout::engine {
class Node;
class Object;
} // namespace sprout::engine

namespace sprout::inspect {

// A node and each of its components as the scripts see them: class name and
// every instance property with its Lua type, its value as text and whether it
// is writable. Read through the game's own machine so the page shows exactly
// what a script would read. Main thread only.
nlohmann::json DescribeScriptFields(lua_State *L, engine::Node &node);

// Sets one writable property of the node itself (part -1) or of its component
// at `part`, from the page's text: a number field takes a number, a true/false
// field "true" or "false", a text field any text. "" on success; otherwise a
// one-line reason and nothing changed.
std::string SetScriptField(lua_State *L, engine::Node &node, int part,
                           const std::string &field, const std::string &value);

} // namespace sprout::inspect
