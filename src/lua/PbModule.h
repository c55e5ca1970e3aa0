#pragma once

#include "lua/Lua.h"

// The "pb" module: protocol buffers for the scripts over a descriptor pool of this machine.
//   pb.load(descriptor_set_bytes)    adds the files of a compiled descriptor set (protoc
//                                    --descriptor_set_out --include_imports); true
//   pb.encode(type_name, table)      the message's wire bytes
//   pb.decode(type_name, bytes)      the message as a table
// Fields go by name; enums are names when decoded and names or numbers when encoded; 64-bit
// integers decode to numbers while exact (|v| <= 2^53) and to decimal strings beyond, and encode
// from numbers, decimal strings or LuaJIT 64-bit cdata. Every failure is a Lua error naming the
// type and field.
extern "C" int luaopen_pb(lua_State* L);
