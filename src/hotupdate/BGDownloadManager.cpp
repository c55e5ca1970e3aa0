#include "hotupdate/BGDownloadManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include "core/Boot.h"
#include "core/BuildSettings.h"
#include "core/ContentUrl.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/HttpStream.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/ThreadPriority.h"
#include "engine/WorkerThreads.h"
#include "hotupdate/BufferedFileWriter.h"
#include "hotupdate/LocalFilesListener.h"
#include "hotupdate/RecordJournal.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SafeRelativePath.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/UnpackedDigests.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

bool IsReleaseBuild() {
  const Boot* main = Boot::Instance();
  return main && main->projectType == EProjectType::Release;
}

void SortByLevel(auto& list) {
  // The sort is stable, so entries of equal level keep the order in which they were listed.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
}

template <typename List>
void EraseName(List& list, const std::string& name) {
  std::erase_if(list, [&](const auto& e) { return e.name == name; });
}

// One unpack at a time, beside the worker, so the next zip downloads while
// this one unpacks. Never destroyed, like the worker it serves.
engine::WorkerThreads& Unpacker() {
  static engine::WorkerThreads* unpacker = [] {
    auto* threads = new engine::WorkerThreads(1);
    threads->Post([] { engine::SetCurrentThreadBelowNormal(); });
    return threads;
  }();
  return *unpacker;
}

// Zip checks, two at a time: each hashes a whole zip, and one thread alone
// hashes slower than the network delivers. Never destroyed, like the unpacker.
engine::WorkerThreads& ZipCheckers() {
  static engine::WorkerThreads* checkers = [] {
    auto* threads = new engine::WorkerThreads(2);
    for (int i = 0; i < 2; ++i) threads->Post([] { engine::SetCurrentThreadBelowNormal(); });
    return threads;
  }();
  return *checkers;
}

}  // namespace

void BGDownloadManager::Init() {
  if (!IsReleaseBuild()) return;
  std::lock_guard lock(mListLock);
  unZipPath = ResourcesUtil::LOCAL_RES_PATH + "ab/";
  std::error_code ec;
  fs::create_directories(unZipPath, ec);
  m_DownloadInfo.clear();
  m_NeedUnZipList.clear();
  mZipChecks.clear();
}

void BGDownloadManager::OnInitDownload() {
  if (!IsReleaseBuild()) return;
  bool nothingToDo = false;
  {
    std::lock_guard lock(mListLock);
    m_DownloadInfo.clear();
    m_NeedUnZipList.clear();
    mZipChecks.clear();
    for (const ZipFileInfo& entry : ResUpdate::Single().m_ZipDownloadList) {
      // Names come from the server and become local paths: none may leave the data folder.
      if (!IsSafeRelative(entry.name)) {
        Logger::LogError("zip bundle name refused: " + entry.name);
        continue;
      }
      const std::string path = ResourcesUtil::LOCAL_RES_PATH + entry.name + ".zip";
      std::error_code ec;
      const auto length = fs::file_size(path, ec);
      // A zip left by an earlier run is unpacked only if it is still the
      // listed one.
      if (!ec && double(length) == entry.size && SignedList::ZipMatches(path, entry.md5, entry.sha256))
        m_NeedUnZipList.push_back(UnZipFile{entry.name, path, entry.level});
      else m_DownloadInfo.push_back(entry);
    }
    nothingToDo = m_DownloadInfo.empty() && m_NeedUnZipList.empty();
    SortByLevel(m_DownloadInfo);
    SortByLevel(m_NeedUnZipList);
  }
  if (nothingToDo) {
    OnAbort();
    return;
  }
  isPause = true;
  isDownload = true;
  Wake();
}

void BGDownloadManager::OnLimitSpeed(bool limit, int32_t milliSecond, int32_t readByte) {
  isPause = false;
  isLimit = limit;
  Max_MilliSecond = milliSecond;
  Max_ReadByte = readByte;
  Wake();
  // A running worker reads the new limits from the members, so a thread is started only when none
  // is active.
  if (isRun) return;
  // A worker that stopped by itself has returned; only its handle is left.
  if (m_DownloadThread.joinable() && m_DownloadThread.get_id() != std::this_thread::get_id()) m_DownloadThread.join();
  // Must be set before the thread starts, because OnDownloadServer returns at once while it is
  // false.
  isRun = true;
  m_DownloadThread = std::thread([this] {
    mWorkerId = std::this_thread::get_id();
    engine::SetCurrentThreadBelowNormal();
    OnDownloadServer();
  });
}

void BGDownloadManager::OnPauseDownload(bool pause) {
  isPause = pause;
  Wake();
}

void BGDownloadManager::OnAbort() {
  isPause = true;
  // isRun is cleared before mTransfer is looked at, while FetchZip publishes mTransfer before it
  // looks at isRun. Whichever side comes first, one of them aborts the transfer. The join below is
  // skipped on the worker itself, since a thread cannot join itself.
  isRun = false;
  {
    // Failing the transfer closes the zip file on the worker, which owns it.
    std::lock_guard lock(mListLock);
    if (mTransfer) mTransfer->Abort();
    ++mWakeCount;
  }
  mWakeUp.notify_all();
  if (m_DownloadThread.joinable() && m_DownloadThread.get_id() != std::this_thread::get_id()) m_DownloadThread.join();
}

// Each new name goes into two lists: loadFileInfo, which moves bundles forward in the download
// queue, and callBackInfo, which tracks those still to be unpacked before loadAction runs. There
// is one loadAction, so a later call replaces the earlier one.
void BGDownloadManager::OnInsertFileInfo(const std::vector<ZipFileInfo>& infoList, LoadAction action) {
  {
    std::lock_guard lock(mListLock);
    for (const ZipFileInfo& info : infoList) {
      const bool known = std::any_of(loadFileInfo.begin(), loadFileInfo.end(),
                                     [&](const ZipFileInfo& e) { return e.name == info.name; });
      if (known) continue;
      loadFileInfo.push_back(info);
      callBackInfo.push_back(info);
    }
  }
  loadAction = std::move(action);
  Wake();
}

bool BGDownloadManager::OnCheckLoadFileInfo(const std::string& name) {
  std::lock_guard lock(mListLock);
  return std::any_of(loadFileInfo.begin(), loadFileInfo.end(), [&](const ZipFileInfo& e) { return e.name == name; });
}

bool BGDownloadManager::OnCurLoadComplete(const ZipFileInfo& curInfo) {
  std::lock_guard lock(mListLock);
  return loadFileInfo.size() == 1 && loadFileInfo.front().name == curInfo.name;
}

// Also true when nothing was being waited for, so FinishUnpack additionally requires that
// loadAction is set.
bool BGDownloadManager::OnDeleteFileInfo(const std::string& name) {
  std::lock_guard lock(mListLock);
  EraseName(callBackInfo, name);
  return callBackInfo.empty();
}

// Runs after a successful download and moves the requested bundles to the front. With B, C, D
// queued and D requested, the queue becomes D, B, C. Requested names are erased from the queue
// before the insert so that none appears twice, and the bundle just finished is dropped so that it
// is not queued again.
void BGDownloadManager::OnFirstFileInfo(const ZipFileInfo& curInfo, const std::vector<ZipFileInfo>&) {
  std::lock_guard lock(mListLock);
  EraseName(loadFileInfo, curInfo.name);
  for (const ZipFileInfo& requested : loadFileInfo) EraseName(m_DownloadInfo, requested.name);
  m_DownloadInfo.insert(m_DownloadInfo.begin(), loadFileInfo.begin(), loadFileInfo.end());
  loadFileInfo.clear();
}

bool BGDownloadManager::OnCheckZipBundle(const std::string&, int32_t) { return true; }

ZipFileInfo BGDownloadManager::GetCurLoadFileInfo() {
  std::lock_guard lock(mListLock);
  return mCurFileInfo;
}

std::vector<ZipFileInfo> BGDownloadManager::DownloadQueue() {
  std::lock_guard lock(mListLock);
  return m_DownloadInfo;
}

std::vector<UnZipFile> BGDownloadManager::UnZipQueue() {
  std::lock_guard lock(mListLock);
  return m_NeedUnZipList;
}

size_t BGDownloadManager::PendingZipChecks() {
  std::lock_guard lock(mListLock);
  return size_t(std::count_if(mZipChecks.begin(), mZipChecks.end(),
                              [](const auto& check) { return check.second == ZipCheck::Pending; }));
}

void BGDownloadManager::Wake() {
  {
    std::lock_guard lock(mListLock);
    ++mWakeCount;
  }
  mWakeUp.notify_all();
}

// Sleeps until the deadline unless the worker is stopped, and returns false in that case. A plain
// Wake does not end the sleep, as the condition looks only at isRun.
bool BGDownloadManager::WaitUntil(Clock::time_point deadline) {
  std::unique_lock lock(mListLock);
  mWakeUp.wait_until(lock, deadline, [this] { return !isRun.load(); });
  return isRun.load();
}

void BGDownloadManager::OnDownloadServer() {
  if (!isRun) return;
  if (std::this_thread::get_id() != mWorkerId.load()) {
    Logger::LogError("OnDownloadServer runs on the background download thread only");
    return;
  }
  while (isRun) {
    uint64_t seen = 0;
    {
      std::lock_guard lock(mListLock);
      // The counter is read before the two steps, so a Wake that arrives while they run makes the
      // wait below return at once instead of being missed.
      seen = mWakeCount;
    }
    const bool unpacked = UnpackStep();
    const bool downloaded = DownloadStep();
    if (unpacked || downloaded) continue;
    // Nothing to do: sleep until something changes (or a retry falls due).
    std::unique_lock lock(mListLock);
    mWakeUp.wait_for(lock, std::chrono::milliseconds(100), [&] { return mWakeCount != seen || !isRun.load(); });
  }
}

bool BGDownloadManager::UnpackStep() {
  if (!isUnZip) return false;
  UnZipFile zip;
  std::string folder;
  {
    std::lock_guard lock(mListLock);
    if (m_NeedUnZipList.empty()) return false;
    zip = m_NeedUnZipList.front();
    folder = unZipPath;
    if (const auto check = mZipChecks.find(zip.path); check != mZipChecks.end()) {
      if (check->second == ZipCheck::Pending) return false;
      const bool differs = check->second == ZipCheck::Differs;
      mZipChecks.erase(check);
      if (differs) {
        RefetchLocked(zip);
        return true;
      }
    }
  }
  isUnZip = false;
  // isUnZip stays clear until the main thread has taken the records, so zips
  // unpack and merge in their order.
  Unpacker().Post([this, zip, folder] {
    auto unpack = std::make_shared<Unpacked>(UnpackAndRecord(zip, folder));
    engine::MainThreadQueue::Instance().Post([this, zip, unpack] { FinishUnpack(zip, *unpack); });
  });
  return true;
}

// The same unpack and merge as ResUpdate::HoldUnZipResource, less the
// loader's dictionary and the list rewrite: its disk work stays here, away
// from the frames.
BGDownloadManager::Unpacked BGDownloadManager::UnpackAndRecord(const UnZipFile& zip, const std::string& folder) {
  Unpacked result;
  {
    // Hashed as written, so the check against the zip's list reads nothing again.
    UnpackedDigests::Recording recording;
    result.unpacked = ZipHelper::UnAsyncZip(zip.path, folder, "", true);
  }
  const std::string versionPath = folder + ResourcesUtil::ZiploadVersion;
  if (result.unpacked) {
    try {
      auto records = ResUpdate::JournalVersionFile(versionPath);
      if (records) result.records = std::move(*records);
    } catch (const std::exception& e) {
      Logger::LogError(std::string("the local file list cannot be written: ") + e.what());
    }
  } else {
    Logger::LogError("bundle zip did not unpack, it is fetched again: " + zip.name);
  }
  // What the merge did not take belongs to no later check.
  UnpackedDigests::Clear();
  std::error_code ec;
  // Whatever list a broken zip left behind must not be merged by the next one.
  fs::remove(versionPath, ec);
  fs::remove(zip.path, ec);
  return result;
}

void BGDownloadManager::FinishUnpack(const UnZipFile& zip, const Unpacked& unpack) {
  if (!unpack.records.empty()) {
    if (auto* listener = LocalFilesListener::Current()) listener->OnChangeLoadFiles(unpack.records);
  }
  bool bothEmpty = false;
  {
    std::lock_guard lock(mListLock);
    auto first = std::find(m_NeedUnZipList.begin(), m_NeedUnZipList.end(), zip);
    if (first != m_NeedUnZipList.end()) m_NeedUnZipList.erase(first);
    if (!unpack.unpacked) QueueAgainLocked(zip, /*first=*/false);
    bothEmpty = m_DownloadInfo.empty() && m_NeedUnZipList.empty();
  }
  isUnZip = true;
  if (unpack.unpacked && OnDeleteFileInfo(zip.name) && loadAction) {
    LoadAction action = std::move(loadAction);
    loadAction = nullptr;
    action();
  }
  if (bothEmpty)
    RecordAndStop();
  else
    Wake();
}

void BGDownloadManager::RecordAndStop() {
  // The list takes the journal once, after the last zip: each rewrite waits for
  // the disk, and until then the journal holds the records (a start applies it).
  Unpacker().Post([this] {
    try {
      RecordJournal::Rewrite(false);
    } catch (const std::exception& e) {
      Logger::LogError(std::string("the local file list cannot be written: ") + e.what());
    }
    engine::MainThreadQueue::Instance().Post([this] {
      bool bothEmpty = false;
      {
        std::lock_guard lock(mListLock);
        bothEmpty = m_DownloadInfo.empty() && m_NeedUnZipList.empty();
      }
      if (bothEmpty)
        OnAbort();
      else
        Wake();
    });
  });
}

void BGDownloadManager::QueueAgainLocked(const UnZipFile& zip, bool first) {
  const auto& listed = ResUpdate::Single().m_ZipDownloadList;
  auto entry = std::find_if(listed.begin(), listed.end(), [&](const ZipFileInfo& e) { return e.name == zip.name; });
  if (entry != listed.end()) m_DownloadInfo.insert(first ? m_DownloadInfo.begin() : m_DownloadInfo.end(), *entry);
  mRetryNotBefore = Clock::now() + std::chrono::milliseconds(kRetryMilliseconds);
}

void BGDownloadManager::RefetchLocked(const UnZipFile& zip) {
  // A failed download: never unpacked, fetched again first once its retry is due.
  m_NeedUnZipList.erase(m_NeedUnZipList.begin());
  std::error_code ec;
  fs::remove(zip.path, ec);
  QueueAgainLocked(zip, /*first=*/true);
  LogFailedDownload(zip.path, "not the zip its list names");
}

bool BGDownloadManager::DownloadStep() {
  if (isPause || !isDownload) return false;
  ZipFileInfo entry;
  {
    std::lock_guard lock(mListLock);
    if (m_DownloadInfo.empty() || Clock::now() < mRetryNotBefore) return false;
    entry = m_DownloadInfo.front();
    mCurFileInfo = entry;
  }
  isDownload = false;
  const std::string url = ResourcesUtil::SERVER_RES_URL + EncodeContentPath(entry.fullName + ".zip");
  const std::string file = ResourcesUtil::LOCAL_RES_PATH + entry.name + ".zip";
  if (FetchZip(entry, url, file)) {
    {
      std::lock_guard lock(mListLock);
      m_NeedUnZipList.push_back(UnZipFile{entry.name, file, entry.level});
      mZipChecks[file] = ZipCheck::Pending;
      auto first = std::find(m_DownloadInfo.begin(), m_DownloadInfo.end(), entry);
      if (first != m_DownloadInfo.end()) m_DownloadInfo.erase(first);
    }
    // The check against the list hashes the whole zip: beside the next download, not before it.
    ZipCheckers().Post([this, entry, file] {
      const bool matches = SignedList::ZipMatches(file, entry.md5, entry.sha256);
      {
        std::lock_guard lock(mListLock);
        if (auto check = mZipChecks.find(file); check != mZipChecks.end())
          check->second = matches ? ZipCheck::Matches : ZipCheck::Differs;
      }
      Wake();
    });
    OnFirstFileInfo(entry, {});
  } else {
    // The entry stays first; the next attempt starts it again from the beginning.
    WaitUntil(Clock::now() + std::chrono::milliseconds(kRetryMilliseconds));
  }
  isDownload = true;
  return true;
}

bool BGDownloadManager::FetchZip(const ZipFileInfo& entry, const std::string& url, const std::string& file) {
  std::error_code ec;
  fs::remove(file, ec);
  fs::create_directories(fs::path(file).parent_path(), ec);

  engine::HttpRequestOptions options;
  options.failOnErrorStatus = true;
  // A trickling server fails the download like a stalled one, and it is retried.
  const BuildSettings& settings = BuildSettings::Current();
  options.lowSpeedBytes = settings.low_speed_bytes;
  options.lowSpeedSeconds = std::max<long>(1, std::lround(settings.low_speed_seconds));
  engine::HttpStream transfer(url, options);
  {
    std::lock_guard lock(mListLock);
    mTransfer = &transfer;
  }
  if (!isRun) transfer.Abort();  // OnAbort came before the transfer could be failed

  const int64_t listed = int64_t(entry.size);
  int64_t received = 0;
  std::string failure;
  if (transfer.Open()) {
    // Many small chunks: a large file buffer keeps them from becoming as many system calls.
    BufferedFileWriter writeStream(kFileBufferBytes);
    if (!writeStream.Open(file)) failure = writeStream.Error();
    char chunk[kChunkBytes];
    int64_t sincePause = 0;
    auto lastPause = Clock::now();
    bool pauseFirst = false;
    while (failure.empty()) {
      if (pauseFirst) {
        pauseFirst = false;
        if (!WaitUntil(lastPause + std::chrono::milliseconds(Max_MilliSecond.load()))) {
          failure = "aborted";
          break;
        }
      }
      const int64_t n = transfer.Read(chunk, sizeof chunk);
      if (n < 0) {
        failure = transfer.Error();
        break;
      }
      if (n == 0) break;
      received += n;
      // The listed size caps what is taken from the server.
      if (listed > 0 && received > listed) {
        failure = "longer than its listed " + std::to_string(listed) + " bytes";
        break;
      }
      if (!writeStream.Write(chunk, size_t(n))) {
        failure = writeStream.Error();
        break;
      }
      if (isLimit) {
        sincePause += n;
        if (sincePause >= Max_ReadByte.load()) {
          lastPause = Clock::now();
          sincePause = 0;
          pauseFirst = true;
        }
      }
    }
    if (!writeStream.Close() && failure.empty()) failure = writeStream.Error();
  } else {
    failure = transfer.Error();
  }
  {
    std::lock_guard lock(mListLock);
    mTransfer = nullptr;
  }
  // A transfer that ends early is not a finished zip: never unpacked, fetched again.
  if (failure.empty() && listed > 0 && received != listed)
    failure = "ended after " + std::to_string(received) + " of " + std::to_string(listed) + " bytes";
  if (failure.empty()) return true;
  LogFailedDownload(url, failure);
  return false;
}

void BGDownloadManager::LogFailedDownload(const std::string& url, const std::string& failure) {
  engine::LogWarning("[http] background download failed, retried in 5 s: " + url + ": " + failure);
}

}  // namespace sprout
