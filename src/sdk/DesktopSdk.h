#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sprout {

// The native SDK class of a phone build ("com.tarvo.aar.SDKUtils") as a desktop stand-in: it
// records every message sent to it (to the log, and to a file when one is set) and answers value
// requests from a table that the app package ("sdk_values.json" beside its build settings) or a
// test provides. Messages from the SDK side are delivered to the game's SDKListener.
class DesktopSdk {
 public:
  static constexpr const char* kClassName = "com.tarvo.aar.SDKUtils";

  static DesktopSdk& Instance();

  // The stand-in for a native class name, or null when no such class exists here.
  static DesktopSdk* Find(const std::string& className);
  // A build without the native class (tests of the "no SDK" path).
  void SetPresent(bool present) { present_ = present; }

  // "SDK_SendJson".
  void SendJson(const std::string& json);
  // "SDK_GetJson": the value's JSON text, "" for an unknown name.
  std::string GetJson(const std::string& name) const;

  void SetValue(const std::string& name, const std::string& jsonText);
  // Reads a JSON object of name -> value; a string value is answered as its text, any other
  // value as its JSON text. False (and nothing changed) when the file is missing or malformed.
  bool LoadValues(const std::string& path);
  // Appends each sent message as one line to `path`; empty stops recording.
  void SetRecordFile(const std::string& path);
  std::vector<std::string> SentMessages() const;

  // The SDK answering: hands `json` to OnReceiveSDK of the listener on the node named
  // `objectName` (Main's persistent object). False when no such listener exists.
  static bool DeliverToGame(const std::string& objectName, const std::string& json);

 private:
  DesktopSdk() = default;

  bool present_ = true;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> sent_;
  std::string recordFile_;
};

}  // namespace sprout
