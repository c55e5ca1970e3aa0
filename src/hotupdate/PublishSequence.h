#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sprout {

// Which publishes a start takes lists from. Never one older than the newest
// this device has completed an update from (the floor, kept in the data folder,
// raised to the app package's own publish), and within one start only one: the
// first content-server list accepted fixes it.
class PublishSequence {
public:
  static constexpr const char *kFileName = "content-sequence.txt";

  // The packaged lists carry the app's own publish; the floor is never below
  // it.
  static void RaiseFloor(uint64_t packagedSequence);
  static uint64_t Floor();
  // Whether a list of the content server with this sequence may be used now;
  // otherwise why, as a line for the log.
  static bool Admit(uint64_t sequence, std::string &why);
  static std::optional<uint64_t> OfThisStart();
  // After the update's last record: the start's publish becomes the floor,
  // durably. Nothing when no signed list was taken this start.
  static void UpdateCompleted();
  // A new start (and a changed data folder): the floor is read again.
  static void Reset();
};

} // namespace sprout
