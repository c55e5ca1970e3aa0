// The native modules as a game script uses them: cjson, cjson.safe, lpeg, socket.core, bit, pb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LuaTestState.h"
#include "lua/NativeModules.h"

namespace sprout::lua::testing {
namespace {

// Adds the native modules to the fresh Lua machine each test gets, so modules and schemas loaded
// by one test are not seen by the next.
class ModulesTest : public LuaTest {
 protected:
  // The standard libraries come first, since scripts reach the modules through require.
  void SetUp() override {
    LuaTest::SetUp();
    OpenNativeModules(L());
  }

  // Compiles the fixture schema with protoc and hands its descriptor set to the script as `schema`.
  void LoadSchema() {
    // The process id keeps test programs running at the same time from overwriting each other's
    // file.
    auto out = std::filesystem::temp_directory_path() / ("sprout_pb_" + std::to_string(::getpid()) + ".desc");
    std::string fixtures = std::string(SPROUT_SOURCE_DIR) + "/tests/lua/fixtures";
    // --include_imports puts the imported files into the same set, so one pb.load is enough.
    std::string command = "protoc --include_imports --descriptor_set_out=" + out.string() + " -I" + fixtures + " " +
                          fixtures + "/game.proto";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The bytes are already in memory, so the file can go before anything else may fail.
    std::filesystem::remove(out);
    std::string set = bytes.str();
    // The set is binary and may hold zero bytes, so it is passed with its length.
    lua_pushlstring(L(), set.data(), set.size());
    lua_setglobal(L(), "schema");
    // pb is left as a global on purpose: each later Run is a separate chunk and uses it without
    // another require.
    ASSERT_EQ(Run("pb = require('pb'); assert(pb.load(schema))"), "");
  }
};

// A failed assert makes Run return its error text, so comparing with "" also prints which module
// failed.
TEST_F(ModulesTest, EveryNativeModuleIsRequiredAndWorks) {
  EXPECT_EQ(Run(R"(
    local cjson, safe = require('cjson'), require('cjson.safe')
    assert(cjson.decode('{"a":[1,2]}').a[2] == 2)
    assert(cjson.encode({x = 1}) == '{"x":1}')
    assert(safe.decode('{broken') == nil)          -- the safe variant returns nil instead of raising
    assert(not pcall(cjson.decode, '{broken'))
    local lpeg = require('lpeg')
    local digits = lpeg.C(lpeg.R('09') ^ 1)
    assert(digits:match('123abc') == '123')
    local bit = require('bit')
    assert(bit.band(0xff, 0x0f) == 0x0f and bit.lshift(1, 4) == 16)
    local socket = require('socket.core')
    assert(type(socket.gettime()) == 'number' and socket.tcp ~= nil)
    assert(type(require('pb').encode) == 'function')
  )"), "");
}

// Also fixes what decoding fills in. A missing number reads 0, a missing repeated field is an
// empty table, a missing enumeration is the name of its zero value, and a missing message is nil.
// An enumeration written as the number 3 comes back as its name.
TEST_F(ModulesTest, PbRoundTripsNestedRepeatedMapsEnumsAndBytes) {
  LoadSchema();
  EXPECT_EQ(Run(R"(
    local bytes = pb.encode('game.Player', {
      id = 42, name = 'ann', rank = 'RANK_GOLD', online = true, ratio = 0.25,
      items = {{name = 'sword', count = 1}, {name = 'potion', count = 5}},
      stats = {hp = 100, mp = 7}, weapon = {name = 'bow'}, scores = {-3, 0, 9},
      avatar = 'a\0b',
    })
    local p = pb.decode('game.Player', bytes)
    assert(p.id == 42 and p.name == 'ann' and p.rank == 'RANK_GOLD' and p.online and p.ratio == 0.25)
    assert(#p.items == 2 and p.items[2].name == 'potion' and p.items[2].count == 5)
    assert(p.stats.hp == 100 and p.stats.mp == 7)
    assert(p.weapon.name == 'bow' and p.weapon.count == 0)
    assert(p.scores[1] == -3 and p.scores[3] == 9)
    assert(p.avatar == 'a\0b')
    local empty = pb.decode('game.Player', '')
    assert(empty.weapon == nil and #empty.items == 0 and empty.rank == 'RANK_NONE' and empty.id == 0)
    assert(pb.decode('game.Player', pb.encode('game.Player', {rank = 3})).rank == 'RANK_GOLD')
  )"), "");
}

// The escapes are decimal: byte 32 is field 4 times 8 plus wire type 0, a varint, and byte 5 is
// its value. The number must also survive being encoded again.
TEST_F(ModulesTest, PbDecodesAnEnumNumberItsTypeDoesNotNameAsThatNumber) {
  LoadSchema();
  // Field 4 (rank) set to 5, a value a newer server may send.
  EXPECT_EQ(Run(R"(
    local p = pb.decode('game.Player', '\32\5')
    assert(p.rank == 5, tostring(p.rank))
    assert(pb.decode('game.Player', pb.encode('game.Player', p)).rank == 5)
  )"), "");
}

TEST_F(ModulesTest, PbKeepsSixtyFourBitIntegersExact) {
  LoadSchema();
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so such values come
  // back as decimal strings. Strings and LL integers are both accepted as input, and a small value
  // such as -5 stays a plain number.
  EXPECT_EQ(Run(R"(
    local big = pb.decode('game.Player', pb.encode('game.Player', {id = '-9007199254740993', token = '18446744073709551615'}))
    assert(big.id == '-9007199254740993', big.id)
    assert(big.token == '18446744073709551615', big.token)
    local cdata = pb.decode('game.Player', pb.encode('game.Player', {id = 9007199254740993LL}))
    assert(cdata.id == '9007199254740993', cdata.id)
    local small = pb.decode('game.Player', pb.encode('game.Player', {id = -5}))
    assert(small.id == -5)
  )"), "");
}

TEST_F(ModulesTest, PbReportsClearErrors) {
  LoadSchema();
  struct Case {
    const char* script;
    const char* expected;
  };
  // The messages name the type and field at fault, and for nested data the inner type: a bad count
  // in items is reported as game.Item.count. 1.5 is refused rather than rounded, and -1 does not
  // wrap around in the unsigned token.
  const Case cases[] = {
      {"pb.encode('game.Nobody', {})", "pb.encode: unknown message type 'game.Nobody'"},
      {"pb.encode('game.Player', {level = 1})", "pb.encode: game.Player has no field 'level'"},
      {"pb.encode('game.Player', {name = {}})", "field 'game.Player.name': string expected, got table"},
      {"pb.encode('game.Player', {rank = 'RANK_SILVER'})", "game.Rank has no value named 'RANK_SILVER'"},
      {"pb.encode('game.Player', {items = {{count = 1.5}}})", "field 'game.Item.count': not an exact integer"},
      {"pb.encode('game.Player', {token = -1})", "field 'game.Player.token': value out of range"},
      {"pb.encode('game.Player', {id = '12x'})", "'12x' is not an integer"},
      {"pb.decode('game.Player', '\\255\\255\\255')", "pb.decode: cannot parse 3 bytes as 'game.Player'"},
      {"pb.load('not a descriptor set')", "pb.load: not a compiled descriptor set"},
  };
  for (const auto& c : cases) {
    std::string error = Run(c.script);
    // Only part of the text is compared, so a position in front of it does not matter. A script
    // that wrongly succeeds gives "", which contains none of the expected texts.
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.script << " -> " << error;
  }
}

}  // namespace
}  // namespace sprout::lua::testing
