/*
 * Turns a script of JSON lines into actions keyed by frame number and runs them from the loop's
 * input phase. Load checks the envelope of each line and hands it to the function registered for
 * its kind, which calls At for what it needs. Attach hooks RunFrame into the loop, where a frame's
 * actions are removed and run. The table of kinds is shared by all instances, while scheduled
 * actions belong to one.
 */
#include "app/input/InputReplay.h"

#include <fstream>
#include <sstream>

#include "app/input/EventKinds.h"
#include "engine/Loop.h"
#include "engine/Time.h"

namespace sprout::app {

std::map<std::string, InputReplay::Kind>& InputReplay::Kinds() {
  // Built on first use, so kinds can be registered at any point of start-up.
  static std::map<std::string, Kind> kinds;
  return kinds;
}

void InputReplay::AddKind(const std::string& name, Kind kind) { Kinds()[name] = std::move(kind); }

bool InputReplay::HasKind(const std::string& name) { return Kinds().count(name) > 0; }

namespace {

// The reason a line cannot be scheduled, or "" for a sound one.
std::string CheckEnvelope(const nlohmann::json& event) {
  if (!event.is_object()) return "not a JSON object";
  auto frame = event.find("frame");
  if (frame == event.end() || !frame->is_number_integer()) return "\"frame\" must be a whole number";
  if (frame->get<int64_t>() < 1) return "\"frame\" counts from 1";
  auto kind = event.find("kind");
  if (kind == event.end() || !kind->is_string()) return "\"kind\" must be a text";
  if (!InputReplay::HasKind(kind->get<std::string>())) return "unknown kind \"" + kind->get<std::string>() + "\"";
  return "";
}

}  // namespace

bool InputReplay::Load(const std::string& text, std::string& error) {
  RegisterAllEventKinds();
  InputReplay parsed;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The false turns exceptions off; malformed text comes back as a discarded value instead.
    auto event = nlohmann::json::parse(line, nullptr, false);
    std::string problem = event.is_discarded() ? "not JSON" : CheckEnvelope(event);
    if (problem.empty())
      problem = Kinds()[event["kind"].get<std::string>()](event, event["frame"].get<int64_t>(), parsed);
    if (!problem.empty()) {
      error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
  }
  // Appends, so actions already scheduled for the same frame still run ahead of the new ones.
  for (auto& [frame, actions] : parsed.actions_)
    for (auto& action : actions) At(frame, std::move(action));
  return true;
}

bool InputReplay::LoadFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (Load(text.str(), error)) return true;
  error = path + ", " + error;
  return false;
}

void InputReplay::At(int64_t frame, Action action) { actions_[frame].push_back(std::move(action)); }

void InputReplay::Attach() {
  if (hook_) return;
  // The hook captures this, so Detach must be called before the object goes away.
  hook_ = engine::Loop::Instance().AddFrameHook(engine::FramePhase::Input,
                                                [this] { RunFrame(engine::Time::frameCount); });
}

void InputReplay::Detach() {
  if (hook_) engine::Loop::Instance().RemoveFrameHook(hook_);
  hook_ = 0;
}

void InputReplay::RunFrame(int64_t frame) {
  auto due = actions_.find(frame);
  if (due == actions_.end()) return;
  // Taken out of the map first, so an action that calls At for this same frame cannot change the
  // vector being walked.
  auto actions = std::move(due->second);
  actions_.erase(due);
  for (auto& action : actions) action();
}

}  // namespace sprout::app
