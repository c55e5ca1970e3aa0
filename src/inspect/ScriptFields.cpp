/*
 * Reads and edits the script-visible fields of a node and its components by running two small Lua
 * chunks on them, so the values are those a script would see. The object is pushed first, then any
 * arguments; Run puts the chunk below them and makes a protected call, turning a failure into
 * text. Reading and editing number the parts alike: -1 for the node itself, otherwise the index in
 * Components(). Both callers of Run note the stack height before pushing and restore it
 * afterwards.
 */
#include "inspect/ScriptFields.h"

#include <cstring>
#include <typeinfo>

#include "engine/Node.h"
#include "inspect/SceneTree.h"
#include "lua/ClassInfo.h"
#include "lua/Errors.h"
#include "lua/State.h"

namespace sprout::inspect {

namespace {

// (object) -> { {name, type, value, writable}, ... } sorted by name. Values
// such as vectors and colours show their parts; nodes and components a name.
constexpr const char *kReadFields = R"(
local object = ...
local function read(value, key)
  local ok, part = pcall(function() return value[key] end)
  if ok then return part end
end
local function show(value)
  if type(value) ~= 'userdata' then return tostring(value) end
  local meta = getmetatable(value)
  local class = type(meta) == 'table' and rawget(meta, '__name') or 'userdata'
  local parts = {}
  for _, key in ipairs({ 'x', 'y', 'z', 'w', 'r', 'g', 'b', 'a' }) do
    local part = read(value, key)
    if type(part) == 'number' then parts[#parts + 1] = string.format('%g', part) end
  end
  if #parts > 0 then return class .. '(' .. table.concat(parts, ', ') .. ')' end
  local name = read(value, 'name')
  if type(name) ~= 'string' and read(value, 'node') then name = read(read(value, 'node'), 'name') end
  if type(name) == 'string' then return class .. ' "' .. name .. '"' end
  return class
end
local meta = getmetatable(object)
local members = type(meta) == 'table' and rawget(meta, '__members')
local fields = {}
if type(members) ~= 'table' then return fields end
for name, kind in pairs(members) do
  if kind == 'r' or kind == 'rw' then
    local ok, value = pcall(function() return object[name] end)
    fields[#fields + 1] = { name = name, type = ok and type(value) or 'error',
                            value = ok and show(value) or tostring(value), writable = kind == 'rw' }
  end
end
table.sort(fields, function(a, b) return a.name < b.name end)
return fields
)";

// (object, name, text): the text turned into the field's current type, then
// assigned.
constexpr const char *kWriteField = R"(
local object, name, text = ...
local meta = getmetatable(object)
local kind = type(meta) == 'table' and type(rawget(meta, '__members')) == 'table' and meta.__members[name]
if kind ~= 'r' and kind ~= 'rw' then error(tostring(meta and meta.__name) .. ' has no field ' .. name, 0) end
if kind ~= 'rw' then error(name .. ' is read-only', 0) end
local current = object[name]
local value
if type(current) == 'number' then
  value = tonumber(text)
  if value == nil then error(name .. ' takes a number, not "' .. text .. '"', 0) end
elseif type(current) == 'boolean' then
  if text == 'true' then value = true elseif text == 'false' then value = false
  else error(name .. ' takes true or false, not "' .. text .. '"', 0) end
elseif type(current) == 'string' then
  value = text
else
  error(name .. ' holds a ' .. type(current) .. '; only text, number and true/false fields can be edited here', 0)
end
object[name] = value
)";

// Pushes the object as its registered class; false (nothing pushed) when
// scripts cannot see it.
bool PushObject(lua_State *L, engine::Object &object) {
  const lua::ClassInfo *info = lua::FindClassByType(typeid(object));
  // The metatable is pushed only to see that this machine has one for the class, and goes again
  // before the object is pushed.
  if (!info || !lua::PushMetatable(L, info))
    return false;
  lua_pop(L, 1);
  lua::PushEngineObject(L, info, &object);
  return true;
}

// Runs `chunk` on the object pushed below `nargs` more arguments; the error's
// first line, or "".
std::string Run(lua_State *L, const char *chunk, const char *name, int nargs,
                int nresults) {
  // A chunk that does not compile leaves its message on top: with two arguments, four values go,
  // namely the message, both arguments and the object.
  if (luaL_loadbuffer(L, chunk, std::strlen(chunk), name) != 0) {
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 2 + nargs);
    return error;
  }
  // With two arguments the stack is object, name, text, chunk; a call wants the chunk lowest, so
  // it moves to -4.
  lua_insert(L, -(nargs + 2));
  lua::State::CallScope scope(L);
  std::string error;
  if (lua::ProtectedCall(L, nargs + 1, nresults, &error))
    return "";
  return error.substr(0, error.find('\n'));
}

// An empty array when the object cannot be pushed or the chunk fails. A single field whose getter
// fails does not end the list: it comes with type "error" and the message as its value.
nlohmann::json ReadFields(lua_State *L, engine::Object &object) {
  nlohmann::json fields = nlohmann::json::array();
  int top = lua_gettop(L);
  if (!PushObject(L, object) ||
      !Run(L, kReadFields, "=inspector", 0, 1).empty()) {
    lua_settop(L, top);
    return fields;
  }
  // Lua lists start at 1 and end at the first nil; that nil is cleared by the lua_settop after the
  // loop.
  for (int i = 1;; ++i) {
    lua_rawgeti(L, -1, i);
    if (lua_isnil(L, -1))
      break;
    nlohmann::json field;
    for (const char *key : {"name", "type", "value"}) {
      lua_getfield(L, -1, key);
      // Copied into the JSON before the pop, since Lua's pointer is good only while the string is
      // on the stack.
      field[key] = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
      lua_pop(L, 1);
    }
    lua_getfield(L, -1, "writable");
    field["writable"] = bool(lua_toboolean(L, -1));
    lua_pop(L, 2);
    fields.push_back(std::move(field));
  }
  lua_settop(L, top);
  return fields;
}

} // namespace

nlohmann::json DescribeScriptFields(lua_State *L, engine::Node &node) {
  nlohmann::json parts = nlohmann::json::array();
  auto describe = [&](int part, engine::Object &object, std::string className) {
    parts.push_back(
        {{"part", part},
         {"class", std::move(className)},
         {"fields", L ? ReadFields(L, object) : nlohmann::json::array()}});
  };
  describe(-1, node, "Node");
  const auto &components = node.Components();
  // Skipped components keep their numbers: with the second of three being destroyed, the parts are
  // -1, 0 and 2.
  for (size_t i = 0; i < components.size(); ++i)
    if (!components[i]->IsDestroying())
      describe(int(i), *components[i], ComponentClassName(*components[i]));
  return parts;
}

std::string SetScriptField(lua_State *L, engine::Node &node, int part,
                           const std::string &field, const std::string &value) {
  if (!L)
    return "the Lua machine is not running yet";
  const auto &components = node.Components();
  // The page's number may be older than the component list, so the range is checked before it is
  // used as an index.
  if (part < -1 || part >= int(components.size()) ||
      (part >= 0 && components[size_t(part)]->IsDestroying()))
    return "the node has no component " + std::to_string(part);
  engine::Object &object = part < 0 ? static_cast<engine::Object &>(node)
                                    : *components[size_t(part)];
  int top = lua_gettop(L);
  if (!PushObject(L, object))
    return "scripts cannot see this component";
  lua_pushlstring(L, field.data(), field.size());
  lua_pushlstring(L, value.data(), value.size());
  // The field's present type decides how the text is read: "5" becomes a number in a number field
  // and stays text in a string field. Fields holding nil, tables or objects are refused.
  std::string error = Run(L, kWriteField, "=inspector", 2, 0);
  lua_settop(L, top);
  return error;
}

} // namespace sprout::inspect
