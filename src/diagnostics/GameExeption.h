#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"

namespace sprout {

// Catches every error and exception the engine log reports, writes each distinct one once to
// "game_exception.bytes" in the data folder and, while the report state is 1, posts it to the
// report server.
class GameExeption : public engine::Component {
 public:
  using Callback = std::function<void(const std::string&)>;

  static constexpr const char* kFileName = "game_exception.bytes";
  // A file longer than this is started afresh before the next record.
  static constexpr uintmax_t kMaxFileBytes = 10240000;

  // What a report says of the game, and where it goes: the run information,
  // which lives on a floor above; the boot installs the source at start.
  // Without one nothing is posted.
  struct GameFacts {
    bool editor = false;      // set: every log message is ignored
    int32_t reportState = 0;  // 1: records are posted
    int32_t channel = 0;
    int32_t userId = 0;
    std::string userName;
    std::string apkId;
    std::string reportUrl;
  };
  static void SetGameFacts(std::function<GameFacts()> source);

  ~GameExeption() override;

  // Recursive: writing the file may itself log, and that line comes back through the capture.
  std::recursive_mutex mLock;
  std::map<std::string, uint8_t> mErrorlog;
  // A record containing any of these is written but not posted.
  std::vector<std::string> unReportMsg;

  static std::string FilePath();

  void Awake() override;
  void OnDestroy() override;

  // Writes one record for errorStr and reports it when allowed; no de-duplication, no lock.
  void CreateExceptionFile(const std::string& errorStr);
  void OnErrorReport(const std::string& errorStr);
  // Posts jsonData as UTF-8 to the report server; either callback may be empty.
  void PostHttpBytes(const std::string& jsonData, Callback succeedFunc = nullptr, Callback failFunc = nullptr);
  // A record of the device and the heap when memory runs low; nothing feeds it a notification yet.
  void OnLowMemory();

 private:
  static GameFacts Facts();
  void OnLogMessage(const std::string& message, const std::string& stackTrace, engine::LogLevel level);
  // False (with a warning) when the record could not be written.
  static bool AppendRecord(const std::string& record);
  bool Suppressed(const std::string& record) const;
  void Unsubscribe();

  int listener_ = 0;
};

}  // namespace sprout
