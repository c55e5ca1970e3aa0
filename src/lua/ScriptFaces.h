#pragma once

#include "lua/Lua.h"

namespace sprout::lua {

// A subsystem's script face: the one entry point (in its `<subsystem>_lua.cpp`) that registers its
// classes with lua::Class / lua::Enum, base classes first.
using ScriptFace = void (*)(lua_State*);

// The program names the faces of the subsystems it links, lower floors first so that a base class
// is registered before the classes built on it; the engine's own face always comes first. A face
// added twice under one name keeps its first place.
void AddScriptFace(const char* subsystem, ScriptFace face);

// Runs every face on a new machine, in order. A face that fails is logged and the others still run.
void RegisterScriptFaces(lua_State* L);

// The engine's face: nodes, components, vectors, colours, time.
void RegisterEngineLua(lua_State* L);

}  // namespace sprout::lua
