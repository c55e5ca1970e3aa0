#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Singleton.h"
#include "hotupdate/LoadFileInfo.h"
#include "hotupdate/UnZipFile.h"
#include "hotupdate/ZipFileInfo.h"

namespace sprout {

namespace engine {
class HttpStream;
}

// Fetches the server's zip bundles while the game runs, on one worker thread below normal
// priority, and unpacks each finished zip into the local bundle folder. Scripts drive it from the
// main thread: start, speed limit, pause, requested bundles first, abort.
//
// Threads: the flags and limit values are atomics. The queue, the unpack list, the requested lists
// and the current entry are guarded by mListLock. The worker hands each unpack to one unpacker
// thread and goes on downloading. The unpacker also does the disk half of the merge of the zip's
// list (the record journal); the loader's dictionary takes the records on the main thread like
// every other use of it, and no second unpack starts before it has (isUnZip stays clear until
// then). The list itself is rewritten from the journal once nothing is left, on the unpacker
// (that rewrite waits for the unpacked files to reach the disk), before the worker stops.
class BGDownloadManager : public Singleton<BGDownloadManager> {
 public:
  using LoadAction = std::function<void()>;

  static constexpr int32_t kChunkBytes = 2048;
  static constexpr int32_t kRetryMilliseconds = 5000;
  static constexpr size_t kFileBufferBytes = 1024 * 1024;

  // Release builds only.
  void Init();
  void OnInitDownload();

  void OnLimitSpeed(bool limit, int32_t milliSecond, int32_t readByte);
  void OnPauseDownload(bool pause);
  // Stops the worker and waits for it; a transfer in progress fails at once.
  void OnAbort();

  void OnInsertFileInfo(const std::vector<ZipFileInfo>& infoList, LoadAction action);
  bool OnCheckLoadFileInfo(const std::string& name);
  bool OnCurLoadComplete(const ZipFileInfo& curInfo);
  bool OnDeleteFileInfo(const std::string& name);
  void OnFirstFileInfo(const ZipFileInfo& curInfo, const std::vector<ZipFileInfo>& infoList);
  bool OnCheckZipBundle(const std::string& name, int32_t level);
  ZipFileInfo GetCurLoadFileInfo();
  bool GetThreadRun() const { return isRun.load(); }
  // The worker's loop; on any other thread it refuses (it would never return).
  void OnDownloadServer();

  // Copies for callers and tests; the lists themselves belong to the lock.
  std::vector<ZipFileInfo> DownloadQueue();
  std::vector<UnZipFile> UnZipQueue();
  // Downloaded zips whose check against the list has not finished.
  size_t PendingZipChecks();

  std::atomic<bool> isRun{false};
  std::atomic<bool> isPause{true};
  std::atomic<bool> isDownload{false};
  std::atomic<bool> isUnZip{true};
  std::atomic<bool> isLimit{false};
  std::atomic<int32_t> Max_MilliSecond{0};
  std::atomic<int32_t> Max_ReadByte{0};

 private:
  friend class Singleton<BGDownloadManager>;
  BGDownloadManager() = default;

  using Clock = std::chrono::steady_clock;

  // One pass's two steps; whether they did anything.
  bool UnpackStep();
  bool DownloadStep();
  // The zip to its local file, throttled; false when it failed or is not exactly the listed size.
  bool FetchZip(const ZipFileInfo& entry, const std::string& url, const std::string& file);
  struct Unpacked {
    bool unpacked = false;
    FileInfoDictionary records;  // journalled; the loader's dictionary still to take them
  };
  // On the unpacker: the unpack and the disk half of its merge.
  static Unpacked UnpackAndRecord(const UnZipFile& zip, const std::string& folder);
  // On the main thread afterwards.
  void FinishUnpack(const UnZipFile& zip, const Unpacked& unpack);
  // With nothing left: the journal into the list on the unpacker, then the stop.
  void RecordAndStop();
  // Under mListLock: the zip's entry back in the queue (at its head when first), its retry due in 5 s.
  void QueueAgainLocked(const UnZipFile& zip, bool first);
  // Under mListLock: the first zip to unpack failed its check; it goes back to the download queue.
  void RefetchLocked(const UnZipFile& zip);
  static void LogFailedDownload(const std::string& url, const std::string& failure);
  // Waits until `deadline` unless the worker is stopped first; whether it still runs.
  bool WaitUntil(Clock::time_point deadline);
  void Wake();

  std::thread m_DownloadThread;
  std::atomic<std::thread::id> mWorkerId{};

  std::mutex mListLock;
  std::condition_variable mWakeUp;
  uint64_t mWakeCount = 0;
  std::vector<ZipFileInfo> m_DownloadInfo;
  std::vector<UnZipFile> m_NeedUnZipList;
  // Downloaded zips by local path, while or after their check against the list runs: a zip
  // unpacks only once its check found it to be the listed one.
  enum class ZipCheck { Pending, Matches, Differs };
  std::map<std::string, ZipCheck> mZipChecks;
  std::vector<ZipFileInfo> loadFileInfo;
  std::vector<ZipFileInfo> callBackInfo;
  ZipFileInfo mCurFileInfo;
  std::string unZipPath;
  Clock::time_point mRetryNotBefore{};
  engine::HttpStream* mTransfer = nullptr;  // the open transfer, so that OnAbort can fail it

  LoadAction loadAction;  // main thread only
};

}  // namespace sprout
