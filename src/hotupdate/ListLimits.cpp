/*
 * Holds web requests to the list size cap and deadline of the build settings, read anew at each
 * call.
 */
#include "hotupdate/ListLimits.h"

#include <cmath>

#include "core/BuildSettings.h"
#include "engine/WebRequest.h"

namespace sprout {

uint64_t ListLimits::MaxBytes() {
  return BuildSettings::Current().max_list_bytes;
}

// Rounded to whole milliseconds, so 2.5 seconds give 2500.
std::chrono::milliseconds ListLimits::Deadline() {
  return std::chrono::milliseconds(
      std::llround(BuildSettings::Current().list_deadline_seconds * 1000));
}

void ListLimits::Apply(engine::WebRequest &request) {
  request.SetMaxBodyBytes(MaxBytes());
  request.SetDeadline(Deadline());
}

} // namespace sprout
