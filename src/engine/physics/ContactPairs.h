#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace sprout::engine {

enum class ContactPhase { Enter, Stay, Exit };

// Turns the set of touching pairs seen after each physics step into enter / stay / exit changes.
// Pairs are keyed by the two colliders' object ids, smaller first.
template <typename Info>
class ContactPairs {
 public:
  using Key = std::pair<uint64_t, uint64_t>;
  struct Change {
    ContactPhase phase;
    Key key;
    Info info;  // for an exit: the info last seen while touching
  };

  static Key MakeKey(uint64_t a, uint64_t b) { return a < b ? Key{a, b} : Key{b, a}; }

  // Records one touching pair of this step.
  void Touch(uint64_t a, uint64_t b, Info info) { current_.insert_or_assign(MakeKey(a, b), std::move(info)); }

  // Closes the step: the changes since the last one, enters and stays in key order, then exits.
  std::vector<Change> Finish() {
    std::vector<Change> changes;
    for (auto& [key, info] : current_)
      changes.push_back({previous_.count(key) ? ContactPhase::Stay : ContactPhase::Enter, key, info});
    for (auto& [key, info] : previous_)
      if (!current_.count(key)) changes.push_back({ContactPhase::Exit, key, info});
    previous_.swap(current_);
    current_.clear();
    return changes;
  }

  // Ends every pair that involves `id` now (its collider is going away); the exits come back.
  std::vector<Change> Drop(uint64_t id) {
    std::vector<Change> exits;
    for (auto it = previous_.begin(); it != previous_.end();) {
      if (it->first.first == id || it->first.second == id) {
        exits.push_back({ContactPhase::Exit, it->first, std::move(it->second)});
        it = previous_.erase(it);
      } else {
        ++it;
      }
    }
    return exits;
  }

  void Clear() {
    previous_.clear();
    current_.clear();
  }

 private:
  std::map<Key, Info> previous_;
  std::map<Key, Info> current_;
};

// Hands changes out in order. Changes raised while others are being handed out (a callback that
// disables a collider ends its contacts) wait until those are done, so both sides of a contact
// hear its enter before either hears its exit.
template <typename Change>
class DeliveryQueue {
 public:
  template <typename F>
  void Run(const std::vector<Change>& changes, F&& deliver) {
    pending_.insert(pending_.end(), changes.begin(), changes.end());
    if (running_) return;
    running_ = true;
    while (!pending_.empty()) {
      std::vector<Change> batch;
      batch.swap(pending_);
      for (const Change& change : batch) deliver(change);
    }
    running_ = false;
  }

 private:
  std::vector<Change> pending_;
  bool running_ = false;
};

}  // namespace sprout::engine
