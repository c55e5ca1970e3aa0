#pragma once

#include <string_view>

#include "engine/Log.h"

namespace sprout::lua {

// The binding layer's log: the time of day and the frame number before the text, then the
// engine log at the given level ("[01:02:03.456][f 120] text").
void Log(engine::LogLevel level, std::string_view text);

// The text of a line that Log wrote, without its time-and-frame prefix; other lines unchanged.
std::string_view WithoutLogPrefix(std::string_view line);

}  // namespace sprout::lua
