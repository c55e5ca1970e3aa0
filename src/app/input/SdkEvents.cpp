// Messages from the native SDK, as a phone would deliver them:
//
//   {"frame": 40, "kind": "sdk", "json": "{\"Name\":\"OnPaySuccess\",\"Order\":\"42\"}"}
//   {"frame": 41, "kind": "sdk", "json": {"Name": "OnLogin"}, "object": "GameRoot"}
//
// "json" is the message text (a JSON object given inline is sent as its compact text); "object"
// names the node whose SDK listener hears it (default: the boot node, "GameRoot").
#include "app/input/EventKinds.h"
#include "app/input/InputReplay.h"
#include "engine/Log.h"
#include "sdk/DesktopSdk.h"

namespace sprout::app {

namespace {

std::string ScheduleSdkMessage(const nlohmann::json& event, int64_t frame, InputReplay& replay) {
  auto json = event.find("json");
  if (json == event.end() || !(json->is_string() || json->is_object()))
    return "\"json\" must be a message text or a JSON object";
  std::string message = json->is_string() ? json->get<std::string>() : json->dump();
  std::string object = "GameRoot";
  if (auto it = event.find("object"); it != event.end()) {
    if (!it->is_string() || it->get<std::string>().empty()) return "\"object\" must name a node";
    object = it->get<std::string>();
  }
  replay.At(frame, [object, message] {
    if (!DesktopSdk::DeliverToGame(object, message)) engine::LogWarning("input: no SDK listener on \"" + object + "\"");
  });
  return "";
}

}  // namespace

void RegisterSdkEventKinds() { InputReplay::AddKind("sdk", ScheduleSdkMessage); }

}  // namespace sprout::app
