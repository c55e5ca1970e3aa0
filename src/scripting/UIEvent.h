#pragma once

#include "lua/Event.h"
#include "lua/Value.h"

namespace sprout::Game {

// The event of the UI event components (click, press, release, enter, exit, drag): listeners
// receive the pointer event data. Scripts make one with Game.UIEvent(); it adds no members to
// the multicast event it is.
class UIEvent : public lua::Event<lua::Value> {};

}  // namespace sprout::Game
