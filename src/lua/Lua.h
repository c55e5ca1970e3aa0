#pragma once

// The LuaJIT C API, the only way framework code reaches the machine.
#include <luajit-2.1/lua.hpp>
