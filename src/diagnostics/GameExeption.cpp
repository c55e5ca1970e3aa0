/*
 * Turns error and exception log messages into records in a local file and reports posted to the
 * service. A message passes from the log listener through the duplicate check to
 * CreateExceptionFile, which writes the record first and then hands it to OnErrorReport on the
 * main thread. OnLowMemory enters at CreateExceptionFile, past the duplicate check. What the
 * reports need to know of the game comes through one callback set by SetGameFacts, called anew at
 * each use.
 */
#include "diagnostics/GameExeption.h"

#include <malloc.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "diagnostics/ExceptionReport.h"
#include "diagnostics/Logger.h"
#include "engine/AppPaths.h"
#include "engine/Device.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "engine/Routine.h"
#include "engine/WebRequest.h"
#include "lua/LuaLog.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

// The parameters are values because they must live in the coroutine frame: the caller's strings
// may be gone when the request finishes.
engine::Routine PostRoutine(std::string url, std::string body, GameExeption::Callback succeedFunc,
                            GameExeption::Callback failFunc) {
  auto request = engine::WebRequest::Post(url, std::move(body));
  request->SetRequestHeader("Content-Type", "application/json;charset=utf-8");
  request->Send();
  // Named, not a temporary: g++ 12 destroys a temporary awaitable with a captured state twice.
  engine::WaitUntil done{[request] { return request->IsDone(); }};
  co_await done;
  if (request->Result() == engine::WebRequestResult::Success) {
    if (succeedFunc) succeedFunc(request->Data());
  } else if (failFunc) {
    failFunc(request->Error());
  }
  // After the callbacks, which are given their data from the request.
  request->Dispose();
}

std::function<GameExeption::GameFacts()>& FactsSource() {
  // A local static is built on first use, so SetGameFacts may run during static initialisation.
  static std::function<GameExeption::GameFacts()> source;
  return source;
}

}  // namespace

void GameExeption::SetGameFacts(std::function<GameFacts()> source) { FactsSource() = std::move(source); }

GameExeption::GameFacts GameExeption::Facts() {
  const auto& source = FactsSource();
  return source ? source() : GameFacts{};
}

GameExeption::~GameExeption() { Unsubscribe(); }

std::string GameExeption::FilePath() { return engine::AppPaths::dataFolder + "/" + kFileName; }

void GameExeption::Awake() {
  node().MarkPersistent();
  listener_ = engine::Log::Instance().AddListener(
      [this](const std::string& message, const std::string& stackTrace, engine::LogLevel level) {
        OnLogMessage(message, stackTrace, level);
      });
}

// The listener holds this component, so it cannot outlive it.
void GameExeption::OnDestroy() { Unsubscribe(); }

void GameExeption::Unsubscribe() {
  if (listener_) engine::Log::Instance().RemoveListener(listener_);
  // Zero means not listening, so the destructor's call after OnDestroy does nothing.
  listener_ = 0;
}

void GameExeption::OnLogMessage(const std::string& message, const std::string& stackTrace,
                                engine::LogLevel level) {
  if (level != engine::LogLevel::Error && level != engine::LogLevel::Exception) return;
  if (Facts().editor) return;
  // Held over the check and the write, so two threads logging at once cannot both count as first
  // or mix their records.
  std::lock_guard lock(mLock);
  std::string errorText = ExceptionReport::ErrorText(engine::LogLevelName(level), message, stackTrace);
  // A framework line carries the time and frame it was written at; its repeats are the same error.
  std::string seenKey = ExceptionReport::ErrorText(engine::LogLevelName(level), std::string(lua::WithoutLogPrefix(message)), stackTrace);
  if (!mErrorlog.emplace(seenKey, 1).second) return;
  CreateExceptionFile(errorText);
}

bool GameExeption::AppendRecord(const std::string& record) {
  const std::string path = FilePath();
  std::error_code ec;
  // Checked before the append, so the file may pass the limit by one record; the next write then
  // starts a new file, dropping all old records.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > kMaxFileBytes) fs::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << record;
  // The stream buffers, so a failed write may show only once it is flushed.
  if (out.flush()) return true;
  // A warning, so the capture does not hear its own failure.
  engine::LogWarning(std::string("cannot write ") + kFileName + " in " + engine::AppPaths::dataFolder);
  return false;
}

bool GameExeption::Suppressed(const std::string& record) const {
  for (const auto& fragment : unReportMsg)
    if (record.find(fragment) != std::string::npos) return true;
  return false;
}

void GameExeption::CreateExceptionFile(const std::string& errorStr) {
  const std::string record = ExceptionReport::Record(engine::Device::Instance().DeviceModel(),
                                                     ExceptionReport::LocalDateTime(std::time(nullptr)), errorStr);
  AppendRecord(record);
  // The record has already gone to the file here: suppression and the report switch stop only the
  // posting.
  if (Suppressed(record) || Facts().reportState != 1) return;
  auto& queue = engine::MainThreadQueue::Instance();
  if (queue.IsMainThread()) {
    OnErrorReport(record);
    return;
  }
  // Routines and web requests belong to the main thread.
  engine::Ref<GameExeption> self(this);
  queue.Post([self, record] {
    // The component may be destroyed before the queue runs this; Get then gives null.
    if (GameExeption* component = self.Get()) component->OnErrorReport(record);
  });
}

void GameExeption::OnErrorReport(const std::string& errorStr) {
  const auto& device = engine::Device::Instance();
  const GameFacts facts = Facts();
  ExceptionReport::Fields fields;
  // The time of the report; the record in errorInfo carries its own time of capture, which may be
  // earlier when the report waited in the queue.
  fields.dateTime = ExceptionReport::LocalDateTime(std::time(nullptr));
  fields.deviceModel = device.DeviceModel();
  fields.systemMemorySize = device.SystemMemorySize();
  fields.channel = facts.channel;
  fields.userId = facts.userId;
  fields.userName = facts.userName;
  fields.apkId = facts.apkId;
  fields.errorInfo = errorStr;
  PostHttpBytes(ExceptionReport::Json(fields));
}

void GameExeption::PostHttpBytes(const std::string& jsonData, Callback succeedFunc, Callback failFunc) {
  StartRoutine(PostRoutine(Facts().reportUrl, jsonData, std::move(succeedFunc), std::move(failFunc)));
}

void GameExeption::OnLowMemory() {
  if (Facts().editor) return;
  const auto& device = engine::Device::Instance();
  // The heap stands for the engine's reserved memory: held from the system, unused of it, in use.
  struct mallinfo2 heap = mallinfo2();
  // {5} is {6} plus {7}: with arena 100, hblkhd 50, fordblks 40 and uordblks 60 they are 150, 40
  // and 110.
  CreateExceptionFile(Logger::FormatPositional(
      "device : {0} {1} {2}mb {3}x{4} \n error : {5} {6} {7}\n\n\n",
      {device.DeviceModel(), device.DeviceName(), std::to_string(device.SystemMemorySize()),
       std::to_string(device.ScreenWidth()), std::to_string(device.ScreenHeight()),
       std::to_string(heap.arena + heap.hblkhd), std::to_string(heap.fordblks),
       std::to_string(heap.uordblks + heap.hblkhd) + "--> 内存不足引发。。。"}));
}

}  // namespace sprout
