// Class registration as scripts see it: members by name, inheritance, properties, out-parameters,
// byte strings, enumerations and errors that point at the script line.
#include <gtest/gtest.h>

#include <memory>

#include "LuaTestState.h"
#include "lua/Class.h"

namespace sprout::lua::testing {
namespace {

// Dark is 7 and not 2, so handing scripts a member's position instead of its value would show.
enum class Shade { Light = 1, Dark = 7 };

struct Shape {
  // Makes Shape polymorphic, so the real class of an object can be found from a Shape pointer.
  virtual ~Shape() = default;
  std::string label = "shape";
  virtual std::string Kind() const { return "shape"; }
  int Sides() const { return sides; }
  int sides = 0;
};

struct Square : Shape {
  std::string Kind() const override { return "square"; }
  // A const member can't be assigned, so it is registered with ReadOnly instead of Field.
  const int corners = 4;
  double size = 1;
  Shade shade = Shade::Light;
  // Shared by the whole process and not reset in SetUp: the 5 written by one test is still there
  // in the next.
  static inline int made = 0;
  static inline const std::string kUnit = "cm";

  double Area() const { return size * size; }
  void Grow(double by) { size += by; }
  // Out-parameters come back after the result.
  bool TryHalf(int value, int& half, std::string& note) {
    // Integer division drops the remainder: 7 gives 3 and the note "odd".
    half = value / 2;
    note = value % 2 ? "odd" : "even";
    return true;
  }
  Bytes Reverse(const Bytes& in) const { return Bytes(in.rbegin(), in.rend()); }
  // Thrown in C++ and expected to reach the script as an ordinary Lua error with this text.
  void Fail() { throw std::runtime_error("square refused"); }
  static int Twice(int n) { return 2 * n; }
  std::string Title() const { return title; }
  // The brackets tell a call of the setter from a plain write to the field: 'a' must end up as
  // "[a]".
  void SetTitle(std::string t) { title = "[" + t + "]"; }
  std::string title;
};

struct Point {
  float x = 0, y = 0;
};

class BindingTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // Kind is a property, so scripts read sq.Kind without a call, while Sides needs one.
    Class<Shape>(L(), "Shape").Field("label", &Shape::label).Property("Kind", &Shape::Kind).Method("Sides", &Shape::Sides);
    Class<Square, Shape>(L(), "Square")
        .ReadOnly("corners", &Square::corners)
        .Field("size", &Square::size)
        .Field("shade", &Square::shade)
        .Method("Area", &Square::Area)
        .Method("Grow", &Square::Grow)
        .Method("TryHalf", &Square::TryHalf)
        .Method("Reverse", &Square::Reverse)
        .Method("Fail", &Square::Fail)
        .StaticMethod("Twice", &Square::Twice)
        .StaticField("made", &Square::made)
        .StaticField("kUnit", &Square::kUnit)
        .Property("Title", &Square::Title, &Square::SetTitle);
    // The dot in the name puts Point into a table called Geometry. The constructor can be called
    // as Geometry.Point(x, y) or through New.
    Class<Point>(L(), "Geometry.Point").Constructor<float, float>().Field("x", &Point::x).Field("y", &Point::y);
    Enum<Shade>(L(), "Shade").Value("Light", Shade::Light).Value("Dark", Shade::Dark);
    // Pushed as a Shape pointer on purpose: scripts must still get at Square's own members, so the
    // class is looked up from the object and not from the pointer's type.
    Push(L(), static_cast<Shape*>(&square));
    lua_setglobal(L(), "sq");
  }

  // Belongs to the fixture; scripts work on this very object through `sq`, so their writes can be
  // checked here.
  Square square;
};

TEST_F(BindingTest, MembersResolveByNameThroughTheBaseClass) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Gives the table its numbers: an area of 3 * 3 = 9, and 4 sides.
  square.size = 3;
  square.sides = 4;
  const Case cases[] = {
      {"sq.label", "shape"},           // base field
      {"sq.Kind", "square"},           // virtual getter, pushed as its dynamic class
      {"sq:Sides()", "4"},             // base method
      {"sq:Area()", "9"},              // own method
      {"sq.corners", "4"},             // read-only field
      {"Square.Twice(21)", "42"},      // static method
      {"Square.kUnit", "cm"},          // static read-only
      {"Shade.Dark", "7"},             // enumeration
      {"sq.missing", "nil"},           // unknown members read nil
      {"Square.Area(sq)", "9"},        // instance method through the class table
      {"Geometry.Point(1, 2).y", "2"}, // value type in a nested table
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(BindingTest, WritesReachTheObjectAndEnumsAcceptNames) {
  // Run returns the error text, so an empty string means that all six statements went through.
  // Size ends at 2 + 0.5 = 2.5.
  EXPECT_EQ(Run("sq.size = 2; sq:Grow(0.5); sq.label = 'box'; sq.shade = 'Dark'; Square.made = 5; sq.Title = 'a'"), "");
  EXPECT_DOUBLE_EQ(square.size, 2.5);
  EXPECT_EQ(square.label, "box");
  EXPECT_EQ(square.shade, Shade::Dark);
  EXPECT_EQ(Square::made, 5);
  EXPECT_EQ(square.title, "[a]");
  EXPECT_EQ(Eval("sq.shade == Shade.Dark"), "true");
  // An unknown name is refused with an error that quotes it, not turned into some number.
  EXPECT_NE(Run("sq.shade = 'Medium'").find("no enumeration member named 'Medium'"), std::string::npos);
}

TEST_F(BindingTest, WritingAReadOnlyMemberIsAnErrorAtTheScriptLineAndChangesNothing) {
  // One of each kind that can't be written: a const field, a const static, and a property with a
  // getter but no setter.
  const char* writes[] = {"sq.corners = 5", "Square.kUnit = 'mm'", "sq.Kind = 'circle'"};
  for (const char* w : writes) {
    // The write stands on the second line, so "test:2:" shows that the error points at the
    // statement and not at the start of the chunk.
    std::string error = Run(std::string("local a = 1\n") + w);
    EXPECT_NE(error.find("test:2:"), std::string::npos) << error;
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  }
  EXPECT_EQ(square.corners, 4);
  EXPECT_EQ(Square::kUnit, "cm");
  // Reading an unknown member gives nil, but writing one is an error, so a misspelt name doesn't
  // vanish unnoticed.
  EXPECT_NE(Run("sq.nothing = 1").find("Square has no writable member 'nothing'"), std::string::npos);
}

TEST_F(BindingTest, OutParametersFollowTheResult) {
  // Three values come back from one call: the return value, then the reference parameters in the
  // order they are declared. The script passes only the 7.
  EXPECT_EQ(Run("ok, half, note = sq:TryHalf(7)"), "");
  EXPECT_EQ(Eval("ok"), "true");
  EXPECT_EQ(Eval("half"), "3");
  EXPECT_EQ(Eval("note"), "odd");
}

TEST_F(BindingTest, ByteBuffersAreLuaStringsWithEmbeddedZeros) {
  // Zero and 255 bytes go in and come out, and Lua makes the comparison, so a conversion that
  // stops at the first zero fails.
  EXPECT_EQ(Eval("sq:Reverse('a\\0b\\255') == '\\255b\\0a'"), "true");
  EXPECT_EQ(Eval("#sq:Reverse('')"), "0");
}

TEST_F(BindingTest, BadCallsAreLuaErrorsNamingTheMemberAndTheLine) {
  struct Case {
    const char* script;
    const char* expected;
  };
  // Arguments count from the object: in sq:Grow('lots') the object is #1 and the text #2. A field
  // write counts alike, with the new value as #2.
  const Case cases[] = {
      {"sq:Grow('lots')", "test:1: Square.Grow: bad argument #2 (number expected, got string)"},
      {"sq.Grow(nil, 1)", "test:1: Square.Grow: bad argument #1 (Square expected, got nil)"},
      {"Square.Area({})", "bad argument #1 (Square expected, got table)"},
      {"sq:Fail()", "test:1: Square.Fail: square refused"},
      {"sq.size = {}", "test:1: Square.size: bad argument #2 (number expected, got table)"},
  };
  for (const auto& c : cases) EXPECT_NE(Run(c.script).find(c.expected), std::string::npos) << Run(c.script);
}

// Properties are served straight from __index and __newindex: what a script sees of them stays
// as it is for a method, a number given as text, and a getter that fails.
TEST_F(BindingTest, PropertiesKeepMethodPrecedenceNumberTextsAndErrorLines) {
  struct Gauge {
    double level = 1;
    double Level() const { return level; }
    void Raise() { level += 1; }
    // Gauge declares this getter but Dial registers it, so the error must name Dial.
    double Broken() const { throw std::runtime_error("gauge broken"); }
  };
  struct Dial : Gauge {
    int Reading() const { return 7; }
  };
  Class<Gauge>(L(), "Gauge")
      .Property("Level", &Gauge::Level)
      .Method("Raise", &Gauge::Raise)
      .Field("level", &Gauge::level);
  Class<Dial, Gauge>(L(), "Dial")
      .Method("Level", &Dial::Reading)    // a method hides the base's property of the same name
      .Property("Raise", &Dial::Reading)  // and a property does not hide the base's method
      .Property("Broken", &Dial::Broken);
  Dial dial;
  // Gauge and Dial have no virtual functions, so the class comes from the pointer's type, which
  // has to be Dial here.
  Push(L(), &dial);
  lua_setglobal(L(), "dial");
  EXPECT_EQ(Eval("type(dial.Level)"), "function");
  // Dial's Reading gives 7, where the base's property would give 1.
  EXPECT_EQ(Eval("dial:Level()"), "7");
  EXPECT_EQ(Eval("type(dial.Raise)"), "function");
  // The text '2.5' is accepted for a double field and stored as a number, the way Lua itself
  // converts numeric strings.
  EXPECT_EQ(Run("dial.level = '2.5'"), "");
  EXPECT_DOUBLE_EQ(dial.level, 2.5);
  EXPECT_NE(Run("local x = 1\nx = dial.Broken").find("test:2: Dial.Broken: gauge broken"), std::string::npos)
      << Run("x = dial.Broken");
}

TEST_F(BindingTest, ValueTypesAreCopiesCollectedWithTheirUserdata) {
  // `q = p` makes a second reference to the same userdata and no second Point, so a write through
  // q shows in p.
  EXPECT_EQ(Run("local p = Geometry.Point.New(1, 2); local q = p; q.x = 5; assert(p.x == 5)"), "");
  // Leaves 1000 points without a reference and then forces a collection, so they are finalised
  // inside the test.
  EXPECT_EQ(Run("for i = 1, 1000 do local p = Geometry.Point(i, i) end collectgarbage()"), "");
  EXPECT_EQ(Eval("Geometry.Point(3, 4).x + Geometry.Point(3, 4).y"), "7");
}

// A handle owning a shared native object, as records and bundles reach the scripts.
struct SquareHandle {
  std::shared_ptr<Square> square;
  // The address of the shared object, not of the handle: separate handles on one Square report the
  // same identity.
  const void* Identity() const { return square.get(); }
};

TEST_F(BindingTest, EachNativeObjectIsOneScriptValue) {
  Class<SquareHandle>(L(), "SquareHandle").Property("size", [](SquareHandle& h) { return h.square->size; });
  auto shared = std::make_shared<Square>();
  auto other = std::make_shared<Square>();
  auto expose = [&](const char* name, const auto& value) {
    Push(L(), value);
    lua_setglobal(L(), name);
  };
  expose("sq2", static_cast<Shape*>(&square));
  // h1 and h2 are built from separate handles, so nothing but the Square they share can make them
  // one value.
  expose("h1", SquareHandle{shared});
  expose("h2", SquareHandle{shared});
  expose("h3", SquareHandle{other});
  // Table lookup in Lua compares raw identity and ignores __eq, so finding t[sq2] and t[h2] takes
  // the same userdata, not just two that compare equal. Points have no identity, so two with the
  // same numbers stay different.
  EXPECT_EQ(Run(R"(
    assert(sq == sq2, 'the same pointer twice')
    local t = {}
    t[sq] = 'square'
    assert(t[sq2] == 'square', 'a pointer keys a table')
    assert(h1 == h2, 'two handles of one object')
    assert(h1 ~= h3, 'handles of two objects')
    t[h1] = 'record'
    assert(t[h2] == 'record' and t[h3] == nil, 'handles key tables')
    assert(Geometry.Point(1, 2) ~= Geometry.Point(1, 2), 'values stay values')
  )"), "");
  // Once the scripts drop every value, a later push makes a fresh one that still works.
  EXPECT_EQ(Run("h1, h2, t = nil, nil, nil; collectgarbage(); collectgarbage()"), "");
  // The local `shared` still owns the Square after its script values were collected. Pushing it
  // again must give a working value, not a leftover of the old one; size reads its default of 1.
  expose("h4", SquareHandle{shared});
  EXPECT_EQ(Eval("h4.size"), "1");
}

TEST_F(BindingTest, ReflectionListsEveryMemberWithItsKind) {
  // The list spells out what a script may do: "r" for reading only, "rw" for both, "method" for
  // calls, and "static" in front for members of the class table.
  EXPECT_EQ(Eval("getmetatable(Square).__members.corners"), "r");
  EXPECT_EQ(Eval("getmetatable(Square).__members.size"), "rw");
  EXPECT_EQ(Eval("getmetatable(Square).__members.label"), "rw");  // inherited
  EXPECT_EQ(Eval("getmetatable(Square).__members.Twice"), "static method");
  // Registered with StaticField just like `made`; the const type alone makes it read-only.
  EXPECT_EQ(Eval("getmetatable(Square).__members.kUnit"), "static r");
  EXPECT_EQ(Eval("getmetatable(Square).__members.made"), "static rw");
  EXPECT_EQ(Eval("getmetatable(Square).__members.Area"), "method");
}

}  // namespace
}  // namespace sprout::lua::testing
