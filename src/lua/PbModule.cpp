/*
 * Converts between Lua tables and protocol buffer wire bytes, using message types that scripts
 * supply at run time as descriptor sets. Load puts the files into a per-machine context, and
 * Encode and Decode look a type up there by name, create a dynamic message and walk it by
 * reflection in step with a Lua table. FillMessage and WriteValue recurse on the way in,
 * PushMessage and PushValue on the way out. Problems found in the data are thrown as PbError and
 * become Lua errors in Guarded. A type can be used only after the set that declares it has been
 * loaded.
 */
#include "lua/PbModule.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace sprout::lua {
namespace {

namespace gp = google::protobuf;

// Thrown by the helpers instead of calling lua_error, so that messages and strings on the C++
// stack are destroyed on the way out to Guarded.
class PbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keeps the pool's complaints as text, because Load can report them only after the pool has
// returned null.
struct LastError : gp::DescriptorPool::ErrorCollector {
  std::string text;
  void AddError(const std::string& file, const std::string& element, const gp::Message*, ErrorLocation,
                const std::string& message) override {
    // Only the first error is kept; Load clears the text before each file so that a message is not
    // carried over to the next one.
    if (text.empty()) text = file + ": " + (element.empty() ? "" : element + ": ") + message;
  }
};

// One per machine, kept in the registry: files added by pb.load and the messages built from them.
struct PbContext {
  // Declaration order matters here: the pool points at the database and the error collector, and
  // the factory points at the pool. Destruction runs in reverse, so each user goes before what it
  // uses.
  gp::SimpleDescriptorDatabase database;
  LastError errors;
  gp::DescriptorPool pool{&database, &errors};
  gp::DynamicMessageFactory factory{&pool};
};

const char* const kContextKey = "sprout.pb";

// Works only after luaopen_pb has stored the context. The reference stays valid after the pop
// because the registry still holds the userdata.
PbContext& Context(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kContextKey);
  auto* context = static_cast<PbContext*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *context;
}

// Accepts a fully qualified name with or without a leading dot, so ".game.Item" and "game.Item"
// find the same type. The returned descriptor belongs to the pool, and a name that is not found
// throws rather than returning null.
const gp::Descriptor* FindType(PbContext& context, const std::string& name) {
  std::string plain = !name.empty() && name[0] == '.' ? name.substr(1) : name;
  const gp::Descriptor* type = context.pool.FindMessageTypeByName(plain);
  if (!type) throw PbError("unknown message type '" + name + "'");
  return type;
}

// Up to this size a double holds every whole number exactly; 2^53 + 1 already rounds to 2^53.
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

std::string Where(const gp::FieldDescriptor* field) { return "field '" + field->full_name() + "'"; }

// Uses luaL_typename only to word the message, and leaves by exception, so callers can go on as if
// the type check had passed.
[[noreturn]] void Expected(lua_State* L, int index, const gp::FieldDescriptor* field, const char* what) {
  throw PbError(Where(field) + ": " + what + " expected, got " + luaL_typename(L, index));
}

// An integer from a number, a decimal string or a 64-bit cdata value ("12LL" / "12ULL").
template <typename I>
I ReadInteger(lua_State* L, int index, const gp::FieldDescriptor* field) {
  std::string text;
  int type = lua_type(L, index);
  if (type == LUA_TNUMBER) {
    double d = lua_tonumber(L, index);
    // The floor test refuses fractions and NaN, which is unequal to itself, and the limit test
    // refuses infinities. Larger 64-bit values have to come as text, since a double that big may
    // already have been rounded.
    if (d != std::floor(d) || std::fabs(d) > kExactLimit) throw PbError(Where(field) + ": " + "not an exact integer");
    // Must come before the cast, because converting an out-of-range double to an integer is
    // undefined. For int32, 2147483648 stops here; for unsigned types, so does -1.
    if (d < double(std::numeric_limits<I>::min()) || d > double(std::numeric_limits<I>::max()))
      throw PbError(Where(field) + ": value out of range");
    return static_cast<I>(d);
  }
  if (type == LUA_TSTRING) {
    text = lua_tostring(L, index);
  } else if (type == 10 /* LuaJIT cdata */) {
    lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    while (!text.empty() && (text.back() == 'L' || text.back() == 'U')) text.pop_back();
  } else {
    Expected(L, index, field, "integer");
  }
  // The strto functions set errno on overflow but never clear it, so a stale ERANGE would
  // otherwise look like a failure of this value.
  errno = 0;
  char* end = nullptr;
  bool isSigned = std::numeric_limits<I>::is_signed;
  // strtoull accepts a minus sign and wraps the result: "-1" would become 18446744073709551615.
  // Text that starts with a minus is therefore refused before parsing.
  if (!isSigned && !text.empty() && text[0] == '-') throw PbError(Where(field) + ": value out of range");
  long long s = isSigned ? std::strtoll(text.c_str(), &end, 10) : 0;
  unsigned long long u = isSigned ? 0 : std::strtoull(text.c_str(), &end, 10);
  // The end pointer catches trailing text such as "12abc". Empty text needs its own test, since
  // there the end pointer also rests on the terminator.
  if (text.empty() || !end || *end != '\0') throw PbError(Where(field) + ": '" + text + "' is not an integer");
  // On overflow strtoll and strtoull return the nearest limit, which the range checks below would
  // accept for a 64-bit field, so errno has to be tested first.
  if (errno == ERANGE) throw PbError(Where(field) + ": value out of range");
  if (isSigned) {
    // Narrows the 64-bit result to the field's type: "3000000000" parses well but is refused for
    // an int32.
    if (s < static_cast<long long>(std::numeric_limits<I>::min()) || s > static_cast<long long>(std::numeric_limits<I>::max()))
      throw PbError(Where(field) + ": value out of range");
    return static_cast<I>(s);
  }
  if (u > static_cast<unsigned long long>(std::numeric_limits<I>::max())) throw PbError(Where(field) + ": value out of range");
  return static_cast<I>(u);
}

template <typename I>
void PushInteger(lua_State* L, I value) {
  constexpr I kLimit = I(1) << 53;
  // The lower bound is tested only for signed types, because negating the limit in an unsigned
  // type wraps to a huge value. As an example, 9007199254740993 fails the test and is pushed as a
  // string, where a number would have become 9007199254740992.
  bool exact = std::numeric_limits<I>::is_signed ? value >= -kLimit && value <= kLimit : value <= kLimit;
  if (exact) {
    lua_pushnumber(L, lua_Number(value));
  } else {
    std::string text = std::to_string(value);
    lua_pushlstring(L, text.data(), text.size());
  }
}

// The number of a name the type declares, or a number: any for an open (proto3) enum, which
// carries numbers its type does not name, a declared one for a closed enum.
int ReadEnum(lua_State* L, int index, const gp::FieldDescriptor* field) {
  const gp::EnumDescriptor* type = field->enum_type();
  // The type is compared exactly, so a string is always taken as a name: "3" is looked up as a
  // value called 3 and is not read as the number.
  if (lua_type(L, index) == LUA_TSTRING) {
    if (auto* v = type->FindValueByName(lua_tostring(L, index))) return v->number();
    throw PbError(Where(field) + ": " + type->full_name() + " has no value named '" + lua_tostring(L, index) + "'");
  }
  int number = ReadInteger<int32_t>(L, index, field);
  if (type->FindValueByNumber(number) || type->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO3) return number;
  throw PbError(Where(field) + ": " + type->full_name() + " has no value " + std::to_string(number));
}

void FillMessage(lua_State* L, int index, gp::Message& message);

// Sets (or, when `repeated`, adds) one value of `field` from the Lua value at `index`.
void WriteValue(lua_State* L, int index, gp::Message& message, const gp::FieldDescriptor* field, bool repeated) {
  const gp::Reflection* r = message.GetReflection();
  using T = gp::FieldDescriptor;
  // The switch is on the C++ type, which groups several declared types: sint32 and sfixed32 arrive
  // as INT32, and bytes fields share the STRING case.
  switch (field->cpp_type()) {
    case T::CPPTYPE_INT32: {
      auto v = ReadInteger<int32_t>(L, index, field);
      repeated ? r->AddInt32(&message, field, v) : r->SetInt32(&message, field, v);
      break;
    }
    case T::CPPTYPE_INT64: {
      auto v = ReadInteger<int64_t>(L, index, field);
      repeated ? r->AddInt64(&message, field, v) : r->SetInt64(&message, field, v);
      break;
    }
    case T::CPPTYPE_UINT32: {
      auto v = ReadInteger<uint32_t>(L, index, field);
      repeated ? r->AddUInt32(&message, field, v) : r->SetUInt32(&message, field, v);
      break;
    }
    case T::CPPTYPE_UINT64: {
      auto v = ReadInteger<uint64_t>(L, index, field);
      repeated ? r->AddUInt64(&message, field, v) : r->SetUInt64(&message, field, v);
      break;
    }
    case T::CPPTYPE_DOUBLE:
    case T::CPPTYPE_FLOAT: {
      // Stricter than the integer cases: numeric strings are refused, not converted.
      if (lua_type(L, index) != LUA_TNUMBER) Expected(L, index, field, "number");
      double v = lua_tonumber(L, index);
      if (field->cpp_type() == T::CPPTYPE_DOUBLE) repeated ? r->AddDouble(&message, field, v) : r->SetDouble(&message, field, v);
      else repeated ? r->AddFloat(&message, field, float(v)) : r->SetFloat(&message, field, float(v));
      break;
    }
    case T::CPPTYPE_BOOL: {
      if (lua_type(L, index) != LUA_TBOOLEAN) Expected(L, index, field, "boolean");
      bool v = lua_toboolean(L, index);
      repeated ? r->AddBool(&message, field, v) : r->SetBool(&message, field, v);
      break;
    }
    case T::CPPTYPE_STRING: {
      // Numbers are refused before lua_tolstring sees them. It would convert one in place, and
      // when the value is a map key on the stack that would confuse the lua_next loop in
      // FillMessage.
      if (lua_type(L, index) != LUA_TSTRING) Expected(L, index, field, "string");
      size_t length = 0;
      const char* s = lua_tolstring(L, index, &length);
      std::string v(s, length);
      repeated ? r->AddString(&message, field, std::move(v)) : r->SetString(&message, field, std::move(v));
      break;
    }
    case T::CPPTYPE_ENUM: {
      const int number = ReadEnum(L, index, field);
      repeated ? r->AddEnumValue(&message, field, number) : r->SetEnumValue(&message, field, number);
      break;
    }
    case T::CPPTYPE_MESSAGE: {
      if (!lua_istable(L, index)) Expected(L, index, field, "table");
      // The child is owned by its parent message and is filled in place, so a failure deeper down
      // leaves nothing extra to free.
      gp::Message* child = repeated ? r->AddMessage(&message, field) : r->MutableMessage(&message, field);
      FillMessage(L, index, *child);
      break;
    }
  }
}

void FillMessage(lua_State* L, int index, gp::Message& message) {
  // Makes the index absolute, since the pushes below would shift what a negative one refers to.
  // With five values on the stack, -1 becomes 5 + (-1) + 1 = 5.
  if (index < 0) index = lua_gettop(L) + index + 1;
  const gp::Descriptor* type = message.GetDescriptor();
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Checked before lua_tostring, which would turn a numeric key into a string in place and break
    // the traversal.
    if (lua_type(L, -2) != LUA_TSTRING) throw PbError(type->full_name() + ": field names must be strings");
    std::string name = lua_tostring(L, -2);
    const gp::FieldDescriptor* field = type->FindFieldByName(name);
    if (!field) throw PbError(type->full_name() + " has no field '" + name + "'");
    // Fixes the value's position as an absolute index, because the nested loops push their own
    // keys and elements above it.
    int value = lua_gettop(L);
    if (field->is_map()) {
      if (!lua_istable(L, value)) Expected(L, value, field, "table");
      const gp::Descriptor* entry = field->message_type();
      lua_pushnil(L);
      while (lua_next(L, value) != 0) {
        // Reflection shows a map as a repeated field of entry messages, so each Lua pair becomes
        // one added entry with its key and value set as single fields.
        gp::Message* pair = message.GetReflection()->AddMessage(&message, field);
        WriteValue(L, -2, *pair, entry->map_key(), false);
        WriteValue(L, -1, *pair, entry->map_value(), false);
        lua_pop(L, 1);
      }
    } else if (field->is_repeated()) {
      if (!lua_istable(L, value)) Expected(L, value, field, "table (array)");
      // Only elements 1 to n are sent, in order: {10, 20, x = 5} gives 10 and 20. A nil within
      // that range fails the type check in WriteValue.
      size_t n = lua_objlen(L, value);
      for (size_t k = 1; k <= n; ++k) {
        lua_rawgeti(L, value, int(k));
        WriteValue(L, -1, message, field, true);
        lua_pop(L, 1);
      }
    } else {
      // Setting one member of a oneof clears the others, and lua_next visits keys in no fixed
      // order, so a table should carry at most one member of each oneof.
      WriteValue(L, value, message, field, false);
    }
    // Drops the value but leaves the key, which lua_next needs to find the next field.
    lua_pop(L, 1);
  }
}

void PushMessage(lua_State* L, const gp::Message& message);

// Pushes exactly one Lua value. A non-negative `at` picks an element of a repeated field, while -1
// reads a single field, including the key and value of a map entry.
void PushValue(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int at) {
  const gp::Reflection* r = m.GetReflection();
  bool rep = at >= 0;
  using T = gp::FieldDescriptor;
  switch (f->cpp_type()) {
    case T::CPPTYPE_INT32: lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, at) : r->GetInt32(m, f)); break;
    case T::CPPTYPE_UINT32: lua_pushnumber(L, rep ? r->GetRepeatedUInt32(m, f, at) : r->GetUInt32(m, f)); break;
    case T::CPPTYPE_INT64: PushInteger(L, rep ? r->GetRepeatedInt64(m, f, at) : r->GetInt64(m, f)); break;
    case T::CPPTYPE_UINT64: PushInteger(L, rep ? r->GetRepeatedUInt64(m, f, at) : r->GetUInt64(m, f)); break;
    case T::CPPTYPE_DOUBLE: lua_pushnumber(L, rep ? r->GetRepeatedDouble(m, f, at) : r->GetDouble(m, f)); break;
    case T::CPPTYPE_FLOAT: lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, at) : r->GetFloat(m, f)); break;
    case T::CPPTYPE_BOOL: lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, at) : r->GetBool(m, f)); break;
    case T::CPPTYPE_STRING: {
      std::string s = rep ? r->GetRepeatedString(m, f, at) : r->GetString(m, f);
      // The length is passed explicitly so that bytes fields containing zeros arrive whole.
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case T::CPPTYPE_ENUM: {
      // An open enum may carry a number its type does not name; reflection makes up a name for
      // it that encoding would refuse, so only a declared value goes by name.
      int number = rep ? r->GetRepeatedEnumValue(m, f, at) : r->GetEnumValue(m, f);
      const gp::EnumValueDescriptor* v = f->enum_type()->FindValueByNumber(number);
      if (v) lua_pushstring(L, v->name().c_str());
      else lua_pushnumber(L, number);
      break;
    }
    case T::CPPTYPE_MESSAGE: PushMessage(L, rep ? r->GetRepeatedMessage(m, f, at) : r->GetMessage(m, f)); break;
  }
}

void PushMessage(lua_State* L, const gp::Message& message) {
  const gp::Descriptor* type = message.GetDescriptor();
  const gp::Reflection* r = message.GetReflection();
  // Sized for the declared fields to avoid rehashing; fields the message type does not declare do
  // not appear in the result.
  lua_createtable(L, 0, type->field_count());
  for (int i = 0; i < type->field_count(); ++i) {
    const gp::FieldDescriptor* f = type->field(i);
    if (f->is_map()) {
      lua_newtable(L);
      for (int k = 0; k < r->FieldSize(message, f); ++k) {
        const gp::Message& pair = r->GetRepeatedMessage(message, f, k);
        PushValue(L, pair, f->message_type()->map_key(), -1);
        PushValue(L, pair, f->message_type()->map_value(), -1);
        // Takes the key and value just pushed, with the map's table below them at -3. Keys follow
        // PushValue too, so a 64-bit key beyond 2^53 becomes a string key.
        lua_rawset(L, -3);
      }
    } else if (f->is_repeated()) {
      int n = r->FieldSize(message, f);
      // An empty repeated field gives an empty table, not nil, so scripts can loop over it without
      // a test.
      lua_createtable(L, n, 0);
      for (int k = 0; k < n; ++k) {
        PushValue(L, message, f, k);
        lua_rawseti(L, -2, k + 1);
      }
    } else if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE || f->containing_oneof()) {
      // Absent sub-messages and unset oneof members stay nil, so presence can be tested.
      if (!r->HasField(message, f)) continue;
      PushValue(L, message, f, -1);
    } else {
      // Other scalars are pushed even when they were not on the wire, and then read as the field's
      // default, such as 0 or false.
      PushValue(L, message, f, -1);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

// Runs `body`, turning a failure into a Lua error raised outside every C++ scope.
template <typename F>
int Guarded(lua_State* L, const char* what, F body) {
  // Stays negative unless the body finishes. lua_error may jump without running destructors, so it
  // is called only after the body's locals and the caught exception are gone.
  int results = -1;
  try {
    results = body();
  } catch (const std::exception& e) {
    // Lua makes its own copy of the text here, while the exception still exists.
    lua_pushfstring(L, "%s: %s", what, e.what());
  }
  if (results < 0) return lua_error(L);
  return results;
}

int Load(lua_State* L) {
  size_t length = 0;
  const char* bytes = luaL_checklstring(L, 1, &length);
  return Guarded(L, "pb.load", [&] {
    PbContext& context = Context(L);
    gp::FileDescriptorSet set;
    if (!set.ParseFromArray(bytes, int(length))) throw PbError("not a compiled descriptor set");
    for (const auto& file : set.file()) {
      gp::FileDescriptorProto known;
      // A file name seen before is skipped, so loading a set twice is harmless, but a changed file
      // under the same name keeps its first definition.
      if (context.database.FindFileByName(file.name(), &known)) continue;
      if (!context.database.Add(file)) throw PbError("cannot add " + file.name());
    }
    // A second pass, so that every file of the set is in the database before any is built and
    // imports resolve whatever their order. Building here also reports a bad file at load, not at
    // the first use of its types.
    for (const auto& file : set.file()) {
      context.errors.text.clear();
      if (!context.pool.FindFileByName(file.name()))
        throw PbError(context.errors.text.empty() ? "cannot build " + file.name() : context.errors.text);
    }
    lua_pushboolean(L, 1);
    return 1;
  });
}

int Encode(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  return Guarded(L, "pb.encode", [&] {
    PbContext& context = Context(L);
    // The prototype belongs to the factory; the new message belongs to this scope and is freed on
    // both success and failure.
    std::unique_ptr<gp::Message> message(context.factory.GetPrototype(FindType(context, name))->New());
    FillMessage(L, 2, *message);
    std::string out;
    // Fails when a required proto2 field was left unset.
    if (!message->SerializeToString(&out)) throw PbError(std::string("cannot serialise ") + name);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  });
}

int Decode(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  size_t length = 0;
  const char* bytes = luaL_checklstring(L, 2, &length);
  return Guarded(L, "pb.decode", [&] {
    PbContext& context = Context(L);
    std::unique_ptr<gp::Message> message(context.factory.GetPrototype(FindType(context, name))->New());
    if (!message->ParseFromArray(bytes, int(length)))
      throw PbError("cannot parse " + std::to_string(length) + " bytes as '" + std::string(name) + "'");
    PushMessage(L, *message);
    return 1;
  });
}

// Runs the destructor only, because the memory itself is a Lua userdata that the collector frees.
int CollectContext(lua_State* L) {
  static_cast<PbContext*>(lua_touserdata(L, 1))->~PbContext();
  return 0;
}

}  // namespace
}  // namespace sprout::lua

extern "C" int luaopen_pb(lua_State* L) {
  using namespace sprout::lua;
  lua_getfield(L, LUA_REGISTRYINDEX, kContextKey);
  // Opening the module again in the same machine reuses the context, which keeps the loaded types.
  bool known = lua_isuserdata(L, -1);
  lua_pop(L, 1);
  if (!known) {
    // Constructed before the metatable is attached, so the collector can never run the destructor
    // on raw memory.
    new (lua_newuserdata(L, sizeof(PbContext))) PbContext();
    lua_newtable(L);
    lua_pushcfunction(L, CollectContext);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kContextKey);
  }
  const luaL_Reg functions[] = {{"load", Load}, {"encode", Encode}, {"decode", Decode}, {nullptr, nullptr}};
  luaL_register(L, "pb", functions);
  return 1;
}
