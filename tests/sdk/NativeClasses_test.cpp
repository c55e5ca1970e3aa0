/*
 * Follows a lookup from a class to its static object to a method call, using invented names, and
 * checks that the handles taken on the way are given back whether the chain succeeds or throws.
 */
#include <gtest/gtest.h>

#include "sdk/NativeClasses.h"

namespace sprout {
namespace {

TEST(NativeClassesTest, EveryFailedStepReleasesTheHandlesTakenBeforeIt) {
  auto& native = NativeClasses::Instance();
  native.DefineStaticObject("test.Holder", "current", "test.Thing");
  native.SetMethodAnswer("test.Thing", "describe", "a thing");
  int released = native.ReleasedHandles();
  EXPECT_EQ(native.FindClass("test.Holder").GetStatic("current").CallText("describe"), "a thing");
  // Two handles, one for the class and one for the object in its static field.
  EXPECT_EQ(native.ReleasedHandles(), released + 2);

  struct Case {
    const char* what;
    const char* className;
    const char* field;
    const char* method;
    int handlesTaken;
  };
  const Case failures[] = {
      {"no such class", "test.Missing", "current", "describe", 0},
      {"no such field", "test.Holder", "other", "describe", 1},
      {"no such method", "test.Holder", "current", "explain", 2},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.what);
    // The counter keeps growing across cases, so each one needs a new starting value.
    released = native.ReleasedHandles();
    EXPECT_THROW(native.FindClass(c.className).GetStatic(c.field).CallText(c.method), NativeCallError);
    EXPECT_EQ(native.OpenHandles(), 0);
    EXPECT_EQ(native.ReleasedHandles(), released + c.handlesTaken);
  }
  // The loop has already shown that this call throws; here only the wording is checked.
  try {
    native.FindClass("test.Holder").GetStatic("current").CallText("explain");
  } catch (const NativeCallError& e) {
    EXPECT_STREQ(e.what(), "no method \"explain\" on \"test.Thing\"");
  }
}

}  // namespace
}  // namespace sprout
