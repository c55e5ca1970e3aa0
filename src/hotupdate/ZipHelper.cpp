#include "hotupdate/ZipHelper.h"

#include <minizip/zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "diagnostics/Logger.h"
#include "hotupdate/TraditionalZipCipher.h"
#include "hotupdate/ZipArchiveReader.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

// The one worker-thread unpack. A job number tells a stopped worker that it no longer owns the
// fields: it then calls nothing back and touches nothing.
struct AsyncUnzip {
  std::mutex mutex;
  std::thread m_asyncThread;
  bool running = false;
  std::atomic<uint64_t> currentJob{0};
  std::string m_zipedFile;
  std::string m_trDirectory;

  // Takes the thread out so it can be joined without holding the lock (the worker locks to finish).
  std::thread StopLocked() {
    // The caller holds the mutex. Raising the number is what stops a worker: one started as job 1
    // reads 2 before its next entry and leaves its loop.
    ++currentJob;
    running = false;
    m_zipedFile.clear();
    m_trDirectory.clear();
    // The member is left without a thread, so a new one can be assigned to it; assigning over a
    // joinable std::thread ends the program.
    return std::move(m_asyncThread);
  }

  ~AsyncUnzip() {
    std::thread last;
    {
      std::lock_guard lock(mutex);
      last = StopLocked();
    }
    Finish(std::move(last));
  }

  static void Finish(std::thread thread) {
    if (!thread.joinable()) return;
    // A thread cannot join itself, and this case arises when the finished callback starts or stops
    // an unpack.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // stopped from its own completion: it is about to end anyway
    } else {
      thread.join();
    }
  }
};

AsyncUnzip& Async() {
  static AsyncUnzip state;
  return state;
}

// Every entry in order until the end or until shouldStop says so before the next one; false when
// stopped before the end.
template <typename StopTest>
bool UnpackEntries(const std::string& zipedFile, const std::string& strDirectory, const std::string& password,
                   bool overWrite, StopTest shouldStop) {
  ZipArchiveReader reader(zipedFile, NormaliseUnzipPath(strDirectory), password);
  while (reader.HasEntry()) {
    if (shouldStop()) return false;
    reader.UnpackCurrent(overWrite);
  }
  return true;
}

std::string Normalised(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::vector<fs::path> SortedChildren(const fs::path& folder, bool folders) {
  std::vector<fs::path> children;
  // Directory order is unspecified, so the sort below gives the same entry order for the same
  // folder. Anything that is neither a folder nor a regular file is in neither list.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (folders ? entry.is_directory() : entry.is_regular_file()) children.push_back(entry.path());
  }
  std::sort(children.begin(), children.end());
  return children;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

zip_fileinfo EntryInfo(bool folder) {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  // Unix permissions in the high half; 0x10 marks a folder for readers that look at DOS bits.
  info.external_fa = folder ? ((S_IFDIR | 0755u) << 16) | 0x10u : (S_IFREG | 0644u) << 16;
  return info;
}

// Host system 3 (Unix) in the high byte and format version 2.0 in the low one, 788 in all. The
// host value tells readers that the high half of external_fa holds Unix permissions.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
constexpr uLong kEncryptedFlag = 1;

// Raw deflate at the packing level, for entries that are encrypted after compression.
std::vector<uint8_t> Deflated(const Bytef* data, uInt size) {
  z_stream zs{};
  if (deflateInit2(&zs, ZipHelper::kLevel, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflate set-up failed");
  }
  // The bound covers the worst case, so the single Z_FINISH call can end the stream and any other
  // result counts as a failure.
  std::vector<uint8_t> out(deflateBound(&zs, size));
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = size;
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// One entry: a folder (name ends in '/') or a file with its whole content. minizip compresses
// plain entries; encrypted ones are compressed and enciphered here and written raw, since
// Debian's minizip carries no cipher.
bool WriteEntry(zipFile archive, const std::string& name, const std::vector<char>* content,
                const std::string& password) {
  const bool folder = content == nullptr;
  const zip_fileinfo info = EntryInfo(folder);
  const auto* data = folder ? nullptr : reinterpret_cast<const Bytef*>(content->data());
  const uInt size = folder ? 0 : static_cast<uInt>(content->size());
  const bool encrypt = !folder && !password.empty();
  // Taken over the plain bytes before any packing, as the encryption header and the raw close both
  // need it. For an empty file it is 0.
  const uLong crc = folder ? 0 : crc32(0L, data, size);
  const int zip64 = size >= 0xFFFFFFFFu ? 1 : 0;
  // An encrypted entry is opened raw, so minizip stores the bytes as given, yet it keeps
  // Z_DEFLATED as its method because the body is deflated before it is enciphered.
  if (zipOpenNewFileInZip4_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, folder ? 0 : Z_DEFLATED,
                              folder ? 0 : ZipHelper::kLevel, encrypt ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, encrypt ? kEncryptedFlag : 0,
                              zip64) != ZIP_OK) {
    return false;
  }
  bool written = true;
  if (encrypt) {
    TraditionalZipCipher cipher(password);
    // The top CRC byte lets a reader check the password: 0xCBF43926 gives 0xCB. The header is made
    // before the body is enciphered because the key state runs on from one to the other.
    const auto header = cipher.MakeHeader(static_cast<uint8_t>(crc >> 24));
    std::vector<uint8_t> body = Deflated(data, size);
    cipher.Encrypt(body);
    body.insert(body.begin(), header.begin(), header.end());
    written = zipWriteInFileInZip(archive, body.data(), static_cast<unsigned>(body.size())) == ZIP_OK;
    // minizip saw only enciphered bytes here, so the plain size and CRC must be handed over. The
    // close stands first in the condition so that it runs even after a failed write.
    return zipCloseFileInZipRaw64(archive, size, crc) == ZIP_OK && written;
  }
  if (!folder && size > 0) written = zipWriteInFileInZip(archive, data, size) == ZIP_OK;
  return zipCloseFileInZip(archive) == ZIP_OK && written;
}

std::vector<char> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  return content;
}

// Opens, fills and closes an archive; false (and a log line) on any failure.
template <typename Fill>
bool PackArchive(const std::string& zipedFile, Fill fill) {
  zipFile archive = zipOpen64(zipedFile.c_str(), APPEND_STATUS_CREATE);
  if (!archive) {
    Logger::LogError("cannot create zip archive " + zipedFile);
    return false;
  }
  bool packed = false;
  try {
    packed = fill(archive);
  } catch (const std::exception& e) {
    Logger::LogError(std::string("packing ") + zipedFile + " failed: " + e.what());
  }
  // zipClose comes first so that the handle is released even when packing failed. The incomplete
  // archive then stays on disk.
  return zipClose(archive, nullptr) == ZIP_OK && packed;
}

// The state of a frame-stepped unpack. Errors are caught here, outside the routine bodies, and
// end the unpack; the archive closes when the routine ends or is dropped.
class SteppedUnzip {
 public:
  // A failure to open the archive or read its size is kept in error_ instead of thrown, so a
  // routine has to test Ok() before each step.
  SteppedUnzip(const std::string& zipedFile, const std::string& destination, const std::string& password) {
    try {
      reader_ = std::make_unique<ZipArchiveReader>(zipedFile, destination, password);
      length_ = static_cast<int64_t>(fs::file_size(zipedFile));
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }
  bool Ok() const { return error_.empty(); }
  bool HasEntry() const { return reader_ && reader_->HasEntry(); }
  int64_t ArchiveLength() const { return length_; }
  // The entry's uncompressed size; 0 once an error stopped the unpack.
  uint64_t UnpackNext(bool overWrite) {
    try {
      return reader_->UnpackCurrent(overWrite);
    } catch (const std::exception& e) {
      error_ = e.what();
      return 0;
    }
  }
  // Closes the archive; false (after logging and telling failed) when the unpack stopped early.
  bool Finish(const ZipHelper::Failed& failed) {
    reader_.reset();
    if (Ok()) return true;
    Logger::LogError("unzip stopped: " + error_);
    if (failed) failed(error_);
    return false;
  }

 private:
  std::unique_ptr<ZipArchiveReader> reader_;
  int64_t length_ = 0;
  std::string error_;
};

}  // namespace

void ZipHelper::UnZip(const std::string& zipedFile, const std::string& strDirectory) {
  UnZip(zipedFile, strDirectory, "", true);
}

void ZipHelper::UnZip(const std::string& zipedFile, const std::string& strDirectory, const std::string& password) {
  UnZip(zipedFile, strDirectory, password, true);
}

void ZipHelper::UnZip(const std::string& zipedFile, const std::string& strDirectory, const std::string& password,
                      bool overWrite) {
  UnpackEntries(Normalised(zipedFile), strDirectory, password, overWrite, [] { return false; });
}

bool ZipHelper::UnAsyncZip(const std::string& zipedFile, const std::string& strDirectory, const std::string& password,
                           bool overWrite) {
  try {
    UnZip(zipedFile, strDirectory, password, overWrite);
    return true;
  } catch (const std::exception& e) {
    Logger::LogError(std::string("unzip stopped: ") + e.what());
    return false;
  }
}

void ZipHelper::UnZipAsync(const std::string& zipedFile, const std::string& strDirectory, Complete complete) {
  StartWorker(zipedFile, strDirectory, Finished([complete = std::move(complete)](bool) {
                if (complete) complete();
              }),
              false);
}

void ZipHelper::UnZipAsync(const std::string& zipedFile, const std::string& strDirectory, Finished finished) {
  StartWorker(zipedFile, strDirectory, std::move(finished), true);
}

void ZipHelper::StartWorker(const std::string& zipedFile, const std::string& strDirectory, Finished finished,
                            bool tellStop) {
  AsyncUnzip& async = Async();
  std::thread previous;
  {
    std::lock_guard lock(async.mutex);
    previous = async.StopLocked();
    async.m_zipedFile = zipedFile;
    async.m_trDirectory = strDirectory;
    async.running = true;
    async.m_asyncThread = std::thread(&ZipHelper::OnStartAsync, zipedFile, strDirectory, std::move(finished),
                                      tellStop, async.currentJob.load());
  }
  AsyncUnzip::Finish(std::move(previous));
}

void ZipHelper::OnStartAsync(std::string zipedFile, std::string strDirectory, Finished finished, bool tellStop,
                             uint64_t job) {
  AsyncUnzip& async = Async();
  const auto stopped = [&async, job] { return async.currentJob.load() != job; };
  bool unpacked = false;
  try {
    unpacked = UnpackEntries(Normalised(zipedFile), strDirectory, "", true, stopped);
  } catch (const std::exception& e) {
    Logger::LogError(std::string("unzip stopped: ") + e.what());
  }
  bool stoppedMeanwhile = false;
  {
    std::lock_guard lock(async.mutex);
    // Once stopped, the fields belong to the newer unpack.
    stoppedMeanwhile = stopped();
    if (!stoppedMeanwhile) {
      async.running = false;
      async.m_zipedFile.clear();
      async.m_trDirectory.clear();
    }
  }
  if (stoppedMeanwhile && !tellStop) return;
  if (finished) finished(unpacked && !stoppedMeanwhile);
}

void ZipHelper::OnCloseUnZip() {
  AsyncUnzip& async = Async();
  std::thread stopped;
  {
    std::lock_guard lock(async.mutex);
    stopped = async.StopLocked();
  }
  AsyncUnzip::Finish(std::move(stopped));
}

bool ZipHelper::IsUnZipRunning() {
  AsyncUnzip& async = Async();
  std::lock_guard lock(async.mutex);
  return async.running;
}

// Parameters are taken by value because the routine outlives the call that made it; references
// could dangle across a frame.
engine::Routine ZipHelper::UnZipAsync(std::string zipedFile, std::string strDirectory, std::string password,
                                      bool overWrite, Failed failed) {
  SteppedUnzip unzip(Normalised(zipedFile), NormaliseUnzipPath(strDirectory), password);
  while (unzip.Ok() && unzip.HasEntry()) {
    unzip.UnpackNext(overWrite);
    co_await engine::NextFrame{};
  }
  unzip.Finish(failed);
}

engine::Routine ZipHelper::UnBarZip(std::string zipedFile, std::string strDirectory, Progress barHandle,
                                    Complete complete, Failed failed) {
  zipedFile = Normalised(zipedFile);
  SteppedUnzip unzip(zipedFile, NormaliseUnzipPath(strDirectory), "");
  const int64_t total = unzip.Ok() ? unzip.ArchiveLength() : 0;
  int64_t current = 0;
  int64_t pending = 0;
  if (unzip.Ok() && barHandle) barHandle(0, total);
  while (unzip.Ok() && unzip.HasEntry()) {
    // Small entries add up within one step until they pass the slice. With an archive of 50000
    // bytes and entries of 15000, 15000 and 40000, the loop reports 30000 and then 50000, as 70000
    // is cut to the total.
    pending += static_cast<int64_t>(unzip.UnpackNext(true));
    if (unzip.Ok() && barHandle && pending > kProgressSlice) {
      current = std::min(current + pending, total);
      barHandle(current, total);
      pending = 0;
      co_await engine::NextFrame{};
    }
  }
  if (unzip.Ok()) {
    // Entries after the last report may not have filled a slice, so the bar is brought to its end
    // here.
    if (barHandle) barHandle(total, total);
    co_await engine::NextFrame{};
  }
  // Finish goes first: it closes the archive before complete runs and makes complete and failed
  // exclude each other.
  if (unzip.Finish(failed) && complete) complete();
}

bool ZipHelper::Zip(const std::string& fileToZip, const std::string& zipedFile, const std::string& password) {
  std::error_code ec;
  if (fs::is_directory(fileToZip, ec)) return ZipDirectory(fileToZip, zipedFile, password);
  if (fs::is_regular_file(fileToZip, ec)) return ZipFile(fileToZip, zipedFile, password);
  return false;
}

bool ZipHelper::ZipDirectory(const std::string& folderToZip, const std::string& zipedFile,
                             const std::string& password) {
  std::error_code ec;
  if (!fs::is_directory(folderToZip, ec)) return false;
  return PackArchive(zipedFile, [&](zipFile archive) {
    return ZipDirectory(folderToZip, archive, folderToZip, password);
  });
}

bool ZipHelper::ZipDirectory(const std::string& folderToZip, void* zipStream, const std::string& parentFolderName,
                             const std::string& password) {
  auto archive = static_cast<zipFile>(zipStream);
  // Only the leading root is cut off, so a sub-folder named like the root keeps its name.
  std::string folder = Normalised(folderToZip);
  const std::string root = Normalised(parentFolderName);
  // With root data/res, the folder data/res/ui gives /ui, then /ui/ and last ui/. A root with its
  // own trailing slash leads to the same name.
  std::string relative = folder.compare(0, root.size(), root) == 0 ? folder.substr(root.size()) : folder;
  if (!relative.empty() && relative.back() != '/') relative.push_back('/');
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);

  // The root gets no entry of its own; a sub-folder does, which keeps empty folders in the
  // archive.
  bool filesPacked = relative.empty() || WriteEntry(archive, relative, nullptr, password);
  try {
    for (const auto& file : SortedChildren(folderToZip, false)) {
      const std::string name = file.filename().string();
      // The comparison is case-sensitive. Skipping .zip also keeps an archive with that ending
      // from packing itself when it is written into this folder.
      if (EndsWith(name, ".meta") || EndsWith(name, ".zip")) continue;
      const auto content = ReadWhole(file);
      // A failed entry is remembered and the next file still tried, while an exception ends the
      // files of this folder but not its sub-folders.
      if (!WriteEntry(archive, relative + name, &content, password)) filesPacked = false;
    }
  } catch (const std::exception& e) {
    Logger::LogError(std::string("packing ") + folderToZip + " failed: " + e.what());
    filesPacked = false;
  }
  for (const auto& sub : SortedChildren(folderToZip, true)) {
    // Unlike a file, a failed sub-folder ends the walk at once, leaving its later siblings out.
    if (!ZipDirectory(sub.string(), archive, parentFolderName, password)) return false;
  }
  return filesPacked;
}

bool ZipHelper::ZipFile(const std::string& fileToZip, const std::string& zipedFile, const std::string& password) {
  std::error_code ec;
  if (!fs::is_regular_file(fileToZip, ec)) return false;
  return PackArchive(zipedFile, [&](zipFile archive) {
    const auto content = ReadWhole(fileToZip);
    return WriteEntry(archive, fs::path(fileToZip).filename().string(), &content, password);
  });
}

}  // namespace sprout
