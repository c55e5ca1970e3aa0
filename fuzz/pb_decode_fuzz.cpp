// pb.decode of game-server bodies: arbitrary bytes against a message type with every kind of
// field (scalars, enums, nested and recursive messages, repeated, packed, maps, oneof). A decode
// either raises a Lua error or gives a table that encodes and decodes to an equal table.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lua/Lua.h"
#include "lua/NativeModules.h"

namespace {

// A FileDescriptorSet in protobuf text format, parsed once in Machine(). Body refers to itself
// through child, children and the by_id values, so short inputs can nest deeply. Each map field is
// a repeated message whose nested entry type carries map_entry: true, and oneof_index: 0 points at
// the single oneof_decl. Proto3 packs repeated numbers and enums by default, so packed and kinds
// need no option for it.
constexpr const char* kSchema = R"(
file {
  name: "fuzz.proto" package: "fuzz" syntax: "proto3"
  enum_type { name: "Kind" value { name: "NONE" number: 0 } value { name: "ONE" number: 1 } }
  message_type {
    name: "Body"
    field { name: "i32" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "i64" number: 2 label: LABEL_OPTIONAL type: TYPE_INT64 }
    field { name: "u64" number: 3 label: LABEL_OPTIONAL type: TYPE_UINT64 }
    field { name: "s32" number: 4 label: LABEL_OPTIONAL type: TYPE_SINT32 }
    field { name: "f32" number: 5 label: LABEL_OPTIONAL type: TYPE_FIXED32 }
    field { name: "sf64" number: 6 label: LABEL_OPTIONAL type: TYPE_SFIXED64 }
    field { name: "d" number: 7 label: LABEL_OPTIONAL type: TYPE_DOUBLE }
    field { name: "f" number: 8 label: LABEL_OPTIONAL type: TYPE_FLOAT }
    field { name: "b" number: 9 label: LABEL_OPTIONAL type: TYPE_BOOL }
    field { name: "s" number: 10 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "by" number: 11 label: LABEL_OPTIONAL type: TYPE_BYTES }
    field { name: "k" number: 12 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".fuzz.Kind" }
    field { name: "child" number: 13 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".fuzz.Body" }
    field { name: "children" number: 14 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".fuzz.Body" }
    field { name: "packed" number: 15 label: LABEL_REPEATED type: TYPE_SINT64 }
    field { name: "kinds" number: 16 label: LABEL_REPEATED type: TYPE_ENUM type_name: ".fuzz.Kind" }
    field { name: "names" number: 17 label: LABEL_REPEATED type: TYPE_STRING }
    field { name: "by_id" number: 18 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".fuzz.Body.ByIdEntry" }
    field { name: "by_name" number: 19 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".fuzz.Body.ByNameEntry" }
    field { name: "pick_i" number: 20 label: LABEL_OPTIONAL type: TYPE_UINT32 oneof_index: 0 }
    field { name: "pick_s" number: 21 label: LABEL_OPTIONAL type: TYPE_STRING oneof_index: 0 }
    nested_type {
      name: "ByIdEntry" options { map_entry: true }
      field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_INT64 }
      field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".fuzz.Body" }
    }
    nested_type {
      name: "ByNameEntry" options { map_entry: true }
      field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
      field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".fuzz.Kind" }
    }
    oneof_decl { name: "pick" }
  }
}
)";

// Deep equality of decoded tables; NaN equals NaN, since a float field may carry one.
constexpr const char* kCheck = R"(
local pb = require "pb"
assert(pb.load(...))
local function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) == "number" then return a == b or (a ~= a and b ~= b) end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
function check(bytes)
  local ok, body = pcall(pb.decode, "fuzz.Body", bytes)
  if not ok then return true end
  return same(body, pb.decode("fuzz.Body", pb.encode("fuzz.Body", body)))
end
)";

// The one Lua machine for the whole run, built by the lambda on the first call and returned as it
// is on later ones. A failure while setting it up aborts, so check is defined whenever this
// returns.
lua_State* Machine() {
  static lua_State* L = [] {
    google::protobuf::FileDescriptorSet set;
    if (!google::protobuf::TextFormat::ParseFromString(kSchema, &set)) std::abort();
    // pb.load takes the binary form of the descriptors, so the text schema is parsed and then
    // serialized again.
    const std::string descriptors = set.SerializeAsString();
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    sprout::lua::OpenNativeModules(state);
    // This only compiles kCheck and leaves it on the stack as a function; the string pushed next
    // becomes its "..." argument.
    if (luaL_loadstring(state, kCheck) != 0) std::abort();
    lua_pushlstring(state, descriptors.data(), descriptors.size());
    // Running the chunk loads the schema and defines the global check. A refused schema trips the
    // assert in Lua and arrives here as a nonzero result.
    if (lua_pcall(state, 1, 0, 0) != 0) std::abort();
    // atexit takes a plain function pointer, so the handler captures nothing and asks Machine()
    // for the state. It runs at exit, long after the static is set; the same call made directly
    // here would re-enter the initializer.
    std::atexit([] { lua_close(Machine()); });
    return state;
  }();
  return L;
}

}  // namespace

// libFuzzer calls this once before the first input, so a broken schema or module aborts at startup
// and is not blamed on an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Machine();
  return 0;
}

// Only the first decode in check runs under pcall. An error raised by the encode or by the second
// decode therefore escapes to lua_pcall here and counts as a failure, while a refused input
// returns true.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = Machine();
  lua_getglobal(L, "check");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 1, 0) != 0 || !lua_toboolean(L, -1)) {
    // After an error the top of the stack is its message; after a false result it is a boolean,
    // which lua_isstring rejects, so the fixed text is printed.
    std::fprintf(stderr, "round trip failed: %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "tables differ");
    std::abort();
  }
  // Drops the result, which would otherwise pile up on the shared stack with every input.
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
