/*
 * Decides, under one lock, whether a list with a given publish sequence may be used in this start.
 * One process-wide state holds the floor stored in the data folder, the app package's floor, and
 * the sequence that the first admitted list fixes. Admit checks against these, and UpdateCompleted
 * writes the fixed sequence to disk. Reset forgets all three in memory but leaves the file alone.
 */
#include "hotupdate/PublishSequence.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/AtomicWrite.h"

namespace sprout {

namespace {

struct State {
  std::mutex lock;
  std::optional<uint64_t> stored; // read from the data folder on first use
  uint64_t packaged = 0;
  std::optional<uint64_t> ofThisStart;
};

State &Current() {
  static State state;
  return state;
}

std::string FloorPath() {
  return ResourcesUtil::LOCAL_RES_PATH + PublishSequence::kFileName;
}

// A missing file gives 0 without a log line. Apart from line ends at its end, the whole text must
// be one decimal number: "42\n" gives 42, while "42x" and an empty file are logged and give 0.
uint64_t ReadStored() {
  std::ifstream in(FloorPath(), std::ios::binary);
  if (!in)
    return 0;
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    // Only the app package's own publish bounds this start then.
    Logger::LogError("unreadable " + FloorPath() +
                     ": the app package's publish is the floor");
    return 0;
  }
  return value;
}

// The caller holds the lock. With 5 stored and 7 packaged the floor is 7.
uint64_t FloorLocked(State &state) {
  if (!state.stored)
    state.stored = ReadStored();
  return std::max(*state.stored, state.packaged);
}

} // namespace

void PublishSequence::RaiseFloor(uint64_t packagedSequence) {
  State &state = Current();
  std::lock_guard guard(state.lock);
  state.packaged = std::max(state.packaged, packagedSequence);
}

uint64_t PublishSequence::Floor() {
  State &state = Current();
  std::lock_guard guard(state.lock);
  return FloorLocked(state);
}

bool PublishSequence::Admit(uint64_t sequence, std::string &why) {
  State &state = Current();
  std::lock_guard guard(state.lock);
  if (state.ofThisStart) {
    if (sequence == *state.ofThisStart)
      return true;
    why = "its publish (sequence " + std::to_string(sequence) +
          ") is not the one of the other lists of this start (" +
          std::to_string(*state.ofThisStart) + ")";
    return false;
  }
  const uint64_t floor = FloorLocked(state);
  // The floor itself passes, so a completed publish can be taken again on the next start: at floor
  // 7, sequence 7 is admitted and 6 refused.
  if (sequence < floor) {
    why = "its publish (sequence " + std::to_string(sequence) +
          ") is older than the newest this device has taken content from (" +
          std::to_string(floor) + ")";
    return false;
  }
  state.ofThisStart = sequence;
  return true;
}

std::optional<uint64_t> PublishSequence::OfThisStart() {
  State &state = Current();
  std::lock_guard guard(state.lock);
  return state.ofThisStart;
}

void PublishSequence::UpdateCompleted() {
  State &state = Current();
  std::lock_guard guard(state.lock);
  // Called to fill state.stored, which the next line dereferences.
  FloorLocked(state);
  if (!state.ofThisStart || *state.ofThisStart <= *state.stored)
    return;
  std::string error;
  if (!engine::WriteFileAtomically(
          FloorPath(), std::to_string(*state.ofThisStart) + "\n", error)) {
    Logger::LogError("the publish sequence cannot be stored: " + error);
    return;
  }
  // Set only after the write succeeded, so a failed write is tried again by the next call.
  state.stored = *state.ofThisStart;
}

void PublishSequence::Reset() {
  State &state = Current();
  std::lock_guard guard(state.lock);
  state.stored.reset();
  state.packaged = 0;
  state.ofThisStart.reset();
}

} // namespace sprout
