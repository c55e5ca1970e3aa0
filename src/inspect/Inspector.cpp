/*
 * Feeds the live inspector's pages from the main thread while keeping the server's I/O thread away
 * from the scene. The server's handlers only put events into a locked queue; Step takes them out
 * between frames, answers them in order, then sends the tree, the selected nodes' details and
 * snapshots as they fall due. The page table is used by the main thread alone and so has no lock.
 * Log lines and encoded snapshots bypass Step: they are sent from the thread that logs and from a
 * worker thread.
 */
#include "inspect/Inspector.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

#include "engine/Base64.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/WorkerThreads.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Snapshot.h"
#include "inspect/ConsoleLine.h"
#include "inspect/FrameFigures.h"
#include "inspect/InspectServer.h"
#include "inspect/LogTail.h"
#include "inspect/SceneTree.h"
#include "inspect/ScriptFields.h"
#include "scripting/LuaManager.h"
#include "ui/UIConfig.h"

namespace sprout::inspect {

namespace {

using namespace std::chrono_literals;

constexpr size_t kLogLines = 500;
constexpr auto kTreePeriod = 500ms;
// A snapshot costs the main thread a full drawing: a few a second at most, and
// no more often than leaves 1/40 of the main thread's time to drawing, unless
// that would leave the picture older than a few seconds.
constexpr auto kSnapshotPeriod = 330ms;
// A drawing of 20 ms puts the next one off by 800 ms; 5 ms would give 200 ms and is raised to 330,
// and 100 ms would give 4 s and is cut to 3.
constexpr int kSnapshotTimeShare = 40;
constexpr auto kSlowestSnapshotPeriod = 3s;

std::string NewToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", unsigned(random()));
    token += part;
  }
  return token;
}

// Text from outside (log lines, script values) need not be UTF-8.
std::string Dump(const nlohmann::json &message) {
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Used for live lines and for the backlog in the hello message. A line logged while a page opens
// can reach it both ways, with the same sequence number.
nlohmann::json LogMessage(const LogLine &line) {
  return {{"type", "log"},
          {"sequence", line.sequence},
          {"level", engine::LogLevelName(line.level)},
          {"message", line.message},
          {"stack", line.stackTrace},
          {"exception", line.level == engine::LogLevel::Exception},
          {"time", line.unixMilliseconds}};
}

lua_State *GameMachine() {
  LuaManager *manager = LuaManager::Instance();
  lua::State *state = manager ? manager->GetLuaState() : nullptr;
  return state ? state->L() : nullptr;
}

// Pages name nodes by id, since a node may be destroyed between two requests. Null for 0 and for
// the id of an object that is not a node.
engine::Node *FindNode(uint64_t id) {
  return id ? dynamic_cast<engine::Node *>(engine::Object::FindById(id))
            : nullptr;
}

} // namespace

std::unique_ptr<Inspector> Inspector::Start(const Options &options,
                                            std::string &error) {
  std::unique_ptr<Inspector> inspector(new Inspector(options));
  inspector->port_ = inspector->server_->Start(options.port, &error);
  if (!inspector->port_)
    return nullptr;
  inspector->url_ = "http://127.0.0.1:" + std::to_string(inspector->port_) +
                    "/?token=" + inspector->token_;
  // The hook holds a bare pointer to the inspector, so the destructor has to remove it before
  // anything else goes.
  inspector->hook_ = engine::Loop::Instance().AddFrameHook(
      engine::FramePhase::MainThreadPosts,
      [raw = inspector.get()] { raw->Step(); }, true);
  return inspector;
}

Inspector::Inspector(const Options &options)
    : options_(options), token_(NewToken()) {
  server_ = std::make_shared<InspectServer>(
      token_,
      [this](int session, std::string text) {
        Queue({Event::Message, session, std::move(text)});
      },
      [this](int session, bool open) {
        Queue({open ? Event::Open : Event::Close, session, ""});
      });
  // Lines may come from any thread and after this object is gone: they reach
  // the pages through the server alone.
  logTail_ = std::make_unique<LogTail>(
      kLogLines, [server = std::weak_ptr(server_)](const LogLine &line) {
        if (auto live = server.lock())
          live->Broadcast(Dump(LogMessage(line)));
      });
  encoder_ = std::make_unique<engine::WorkerThreads>(1);
}

// The hook goes first so that no step runs on a half-destroyed object, then the log tail and the
// encoder, which still send through the server. The server must be stopped here and not left to
// its own destructor: its handlers use the event queue and its mutex, which are declared after
// server_ and so would be destroyed before it.
Inspector::~Inspector() {
  if (hook_)
    engine::Loop::Instance().RemoveFrameHook(hook_);
  logTail_.reset();
  encoder_.reset();
  server_->Stop();
}

void Inspector::Queue(Event event) {
  std::lock_guard lock(eventsMutex_);
  events_.push_back(std::move(event));
}

void Inspector::Step() {
  Clock::time_point now = Clock::now();
  // Sampled on every step, even with no page open, so that a page opened later finds a history in
  // its hello message.
  if (nlohmann::json figures = figures_.Sample(now);
      !figures.is_null() && !pages_.empty())
    server_->Broadcast(Dump(figures));
  std::vector<Event> events;
  {
    std::lock_guard lock(eventsMutex_);
    // Swapping keeps the lock short: the I/O thread never waits for a request to be handled, and
    // what it queues meanwhile is left for the next step.
    events.swap(events_);
  }
  for (Event &event : events) {
    // A message whose session has already closed is dropped; handling it would make a new entry in
    // pages_ for a dead session.
    if (event.kind == Event::Open)
      Opened(event.session);
    else if (event.kind == Event::Close)
      pages_.erase(event.session);
    else if (pages_.count(event.session))
      Handle(event.session, event.text);
  }
  if (pages_.empty())
    return;
  if (now >= nextTree_) {
    // Counted from now, so a long stall is followed by one tree and not by a burst.
    nextTree_ = now + kTreePeriod;
    std::string tree = Dump({{"type", "tree"}, {"roots", DescribeSceneTree()}});
    if (tree != lastTree_) {
      server_->Broadcast(tree);
      lastTree_ = std::move(tree);
    }
    for (auto &[session, page] : pages_)
      SendDetails(session, page, false);
  }
  if (now >= nextSnapshot_)
    SendSnapshots();
}

void Inspector::Opened(int session) {
  pages_[session] = Page{};
  nlohmann::json logs = nlohmann::json::array();
  for (const LogLine &line : logTail_->Lines())
    logs.push_back(LogMessage(line));
  engine::Vector2 size = UIConfig::BaseFullSize;
  Reply(session, {{"type", "hello"},
                  {"logs", std::move(logs)},
                  {"figures", figures_.History()},
                  {"periodMs", FrameFigures::kPeriod.count()},
                  {"snapshotSize", {size.x, size.y}}});
  // Step broadcasts the tree only when it changes, so in a still scene a new page would otherwise
  // have none.
  Reply(session, {{"type", "tree"}, {"roots", DescribeSceneTree()}});
}

void Inspector::Reply(int session, const nlohmann::json &message) {
  server_->Send(session, Dump(message));
}

void Inspector::Handle(int session, const std::string &text) {
  // With exceptions off, broken JSON gives a value that is not an object; op stays empty and the
  // request ends in the error answer below.
  auto request = nlohmann::json::parse(text, nullptr, false);
  std::string op =
      request.is_object() && request.value("op", nlohmann::json()).is_string()
          ? request["op"]
          : "";
  auto number = [&](const char *key) -> std::optional<double> {
    auto it = request.find(key);
    if (it == request.end() || !it->is_number())
      return std::nullopt;
    return it->get<double>();
  };
  // A bare true or 2.5 becomes the text "true" or "2.5", since the field writer takes text. Null,
  // arrays and objects count as missing.
  auto textOf = [&](const char *key) -> std::optional<std::string> {
    auto it = request.find(key);
    if (it == request.end())
      return std::nullopt;
    if (it->is_string())
      return it->get<std::string>();
    if (it->is_boolean() || it->is_number())
      return it->dump();
    return std::nullopt;
  };
  Page &page = pages_[session];
  if (op == "select" && number("id")) {
    Select(session, uint64_t(*number("id")));
  } else if (op == "set" && number("id") && number("part") && textOf("field") &&
             textOf("value")) {
    engine::Node *node = FindNode(uint64_t(*number("id")));
    std::string error =
        node ? SetScriptField(GameMachine(), *node, int(*number("part")),
                              *textOf("field"), *textOf("value"))
             : "the node is gone";
    Reply(session, {{"type", "set"},
                    {"ok", error.empty()},
                    {"field", *textOf("field")},
                    {"error", error}});
    // Sent after a refused edit too, so the page shows what the field really holds.
    SendDetails(session, page, true);
  } else if (op == "eval" && textOf("line")) {
    LuaManager *manager = LuaManager::Instance();
    ConsoleResult result{false, "the Lua machine is not running yet"};
    if (manager && manager->GetLuaState())
      result = RunConsoleLine(*manager->GetLuaState(), *textOf("line"),
                              options_.consoleLimit);
    Reply(session, {{"type", "eval"},
                    {"line", *textOf("line")},
                    {"ok", result.ok},
                    {"text", result.text}});
  } else if (op == "pick" && number("x") && number("y")) {
    // The page counts y from the top, the scene from the bottom: at a base height of 720, y 100
    // becomes 620.
    engine::Vector2 point{float(*number("x")),
                          UIConfig::BaseFullSize.y - float(*number("y"))};
    engine::Node *hit = engine::EventSystem::Current().Raycast(point);
    Select(session, hit ? hit->Id() : 0);
  } else if (op == "snapshot") {
    page.wantsSnapshot = true;
  } else {
    Reply(session, {{"type", "error"},
                    {"error", "not a request the inspector knows: " +
                                  text.substr(0, 200)}});
  }
}

void Inspector::Select(int session, uint64_t id) {
  Page &page = pages_[session];
  page.selected = id;
  SendDetails(session, page, true);
}

// Without `always`, sends only when the text differs from the last one sent to this page, so a
// node that has gone is reported once.
void Inspector::SendDetails(int session, Page &page, bool always) {
  if (!page.selected) {
    if (always)
      Reply(session, {{"type", "node"}, {"id", 0}});
    return;
  }
  engine::Node *node = FindNode(page.selected);
  nlohmann::json details = {{"type", "node"}, {"id", page.selected}};
  if (!node || node->IsDestroying()) {
    details["gone"] = true;
  } else {
    details["name"] = node->Name();
    details["path"] = node->Path();
    details["active"] = node->ActiveSelf();
    details["rect"] = SnapshotRect(*node, UIConfig::BaseFullSize.y);
    details["parts"] = DescribeScriptFields(GameMachine(), *node);
  }
  std::string text = Dump(details);
  if (!always && text == page.lastDetails)
    return;
  page.lastDetails = text;
  server_->Send(session, std::move(text));
}

void Inspector::SendSnapshots() {
  std::vector<int> asking;
  for (auto &[session, page] : pages_)
    if (page.wantsSnapshot)
      asking.push_back(session);
  // While a picture is still being encoded the marks stay set, so these pages are served at a
  // later step.
  if (asking.empty() || encoding_->load())
    return;
  for (int session : asking)
    pages_[session].wantsSnapshot = false;
  std::string error;
  engine::Vector2 size = UIConfig::BaseFullSize;
  Clock::time_point started = Clock::now();
  engine::UISnapshotPicture picture =
      engine::DrawUISnapshotPicture(int(size.x), int(size.y), error);
  // Drawing stays within a small share of the main thread however big the
  // scene grows, yet the picture is never older than a few seconds.
  nextSnapshot_ =
      Clock::now() +
      std::clamp<Clock::duration>((Clock::now() - started) * kSnapshotTimeShare,
                                  kSnapshotPeriod, kSlowestSnapshotPeriod);
  // Set before posting: set afterwards, it could overwrite the worker's false and block all
  // further snapshots.
  encoding_->store(true);
  // Encoding needs no scene: it runs beside the frames.
  encoder_->Post([server = server_, encoding = encoding_, picture, error,
                  asking = std::move(asking)]() mutable {
    std::vector<uint8_t> png;
    if (!picture.Empty())
      png = picture.EncodePng(error);
    nlohmann::json message = {{"type", "snapshot"}, {"error", error}};
    if (!png.empty())
      message["png"] = engine::EncodeBase64(png);
    std::string text = Dump(message);
    for (int session : asking)
      server->Send(session, text);
    encoding->store(false);
  });
}

} // namespace sprout::inspect
