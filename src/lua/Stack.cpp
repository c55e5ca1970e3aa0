/*
 * Turns a mismatched stack value into an Error, putting "destroyed" before the type name when its
 * box's objectId finds no object.
 */
#include "lua/Stack.h"

namespace sprout::lua {

void ThrowExpected(lua_State* L, int index, std::string_view expected) {
  std::string got = TypeNameAt(L, index);
  if (Box* box = ToBox(L, index); box && box->objectId && !engine::Object::FindById(box->objectId))
    got = "destroyed " + got;
  throw Error(std::string(expected) + " expected, got " + got);
}

}  // namespace sprout::lua
