/*
 * Brings the local content up to the server's file list. CheckoutVersion fetches the list,
 * CheckoutDownLoadFile compares it with the local records to build the need list, and
 * OnDownLoadFiles takes one file from that list per call and stores it, whole or by a patch. A
 * second path fetches zips, marks their files in the record journal, unpacks them and merges the
 * list they carry. Transfers run as coroutines on a host component and report through callbacks,
 * where an empty optional means failure. Those callbacks hold a bare pointer to this object, which
 * must therefore outlive them.
 */
#include "hotupdate/ResUpdate.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/Boot.h"
#include "core/BuildSettings.h"
#include "core/ContentUrl.h"
#include "core/GameInfo.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/AtomicWrite.h"
#include "engine/Component.h"
#include "engine/CrashPoint.h"
#include "engine/WebRequest.h"
#include "hotupdate/FileDownloadLane.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListLimits.h"
#include "hotupdate/ListedFile.h"
#include "hotupdate/LocalFilesListener.h"
#include "hotupdate/RecordJournal.h"
#include "hotupdate/ResourceName.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/UnpackedZipCheck.h"
#include "hotupdate/ZipArchiveReader.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {

namespace fs = std::filesystem;
using engine::NextFrame;
using engine::WebRequest;
using engine::WebRequestResult;

// A view, not a copy: the string has to outlive it.
static std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// MD5 of no bytes.
static constexpr const char* kEmptyMd5 = "D41D8CD98F00B204E9800998ECF8427E";

// Ignores letter case, since checksums from different sources may be written either way.
static bool SameMd5(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

// Puts back the extension that the record name lacks: name "ui/main" with fullName "main.lua"
// gives "ui/main.lua". A fullName without a dot adds nothing.
std::string ResUpdate::RelativePath(const LoadFileInfo& file) {
  auto dot = file.fullName.rfind('.');
  return file.name + (dot == std::string::npos ? "" : file.fullName.substr(dot));
}

// The fetched bytes pass through the signature check before they are parsed. callFunc gets true
// only when the list was fetched, accepted and read; a list that cannot be parsed is logged and
// reported as false, like a failed fetch.
void ResUpdate::CheckoutVersion(engine::Component* host, FlagDone callFunc) {
  const std::string url = ResourcesUtil::SERVER_RES_URL + ResourcesUtil::ServerXmlFileName;
  host->StartRoutine(
      DownLoad(url,
               SignedList::Verified<Bytes>(host, url, ListRole::ServerList,
                                           [this, callFunc](const std::optional<Bytes>& bytes) {
                                             bool ok = false;
                                             if (bytes) {
                                               try {
                                                 OnLoadDownloadFile(*bytes);
                                                 ok = true;
                                               } catch (const FileListError& e) {
                                                 Logger::LogError(std::string("[http] server file list unreadable: ") +
                                                                  e.what());
                                               }
                                             }
                                             if (callFunc) callFunc(ok);
                                           }),
               nullptr, ListLimits::MaxBytes(), ListLimits::Deadline()));
}

void ResUpdate::OnLoadDownloadFile(const Bytes& buffer) {
  JsonResTool::LoadPathFile(FileSourceType::Server, AsBytes(buffer), m_ServerFilesDic);
}

// Builds the need list from scratch: each server file whose name is unknown locally or whose MD5
// differs. A file the journal left in flight has an empty MD5 in the local list, so it differs
// from any listed checksum and is fetched again. With no server list loaded, the need list ends up
// empty.
engine::Routine ResUpdate::CheckoutDownLoadFile(FileInfoDictionary localFilesDic, Done mCallBack) {
  m_NeedDownloadList.clear();
  if (!m_ServerFilesDic.empty()) {
    // The list's own entry is not content.
    m_ServerFilesDic.erase(JsonResTool::GetFilePathWithoutExtension(ResourcesUtil::ServerXmlFileName).value());
    for (const auto& [name, server] : m_ServerFilesDic) {
      auto local = localFilesDic.find(name);
      if (local != localFilesDic.end() && local->second.md5 == server.md5) continue;
      m_NeedDownloadList.push_back(server);
    }
  }
  // Patches are planned for this need list only.
  mDeltaPlans.clear();
  if (mCallBack) mCallBack();
  co_return;
}

// Counts only files still waiting: OnDownLoadFiles removes each one as it starts, so the total
// shrinks during an update.
float ResUpdate::GetDownloadSize() const {
  float total = 0;
  for (const auto& f : m_NeedDownloadList) total += MovingSize(f);
  return total;
}

// Starts one file per call, taken from the end of the list: with a, b and c waiting, c goes first.
// On an empty list endLoaded is not called, so a caller cannot wait for it then.
void ResUpdate::OnDownLoadFiles(engine::Component* host, ByteProgress nCallBackBar, FileDone endLoaded) {
  if (m_NeedDownloadList.empty()) {
    nDownloadNum = 0;
    return;
  }
  // A copy, because the pop below destroys the element and the callback needs the record later.
  LoadFileInfo file = m_NeedDownloadList.back();
  m_NeedDownloadList.pop_back();
  OnDownLoadingFile(host, file, std::move(nCallBackBar), [this, file, endLoaded](const std::optional<Bytes>& bytes) {
    --nDownloadNum;
    if (bytes) {
      // The listener hears of the file before endLoaded runs, so a caller reacting to endLoaded
      // finds the local dictionary told already.
      if (auto* listener = LocalFilesListener::Current()) listener->UpdateLocalFilesDic(file.name, file);
    } else {
      RestoreRecord(file);
    }
    if (endLoaded) endLoaded(bytes.has_value(), file);
  });
}

// Has an effect only if the file carries a restorable mark; otherwise MarkFailed returns without
// writing.
void ResUpdate::RestoreRecord(const LoadFileInfo& file) {
  try {
    RecordJournal::MarkFailed(file);
  } catch (const std::exception& e) {
    // The mark stays: the file is only fetched again.
    Logger::LogError(std::string("the record journal cannot be written: ") + e.what());
  }
}

// Checks the name, creates the folder, then picks the way to fetch. The name is checked before
// anything touches the disk, as it comes from a list. The early failures call endLoaded within
// this call, so callers must expect it before the function returns.
void ResUpdate::OnDownLoadingFile(engine::Component* host, LoadFileInfo fileInfo, ByteProgress nCallBackBar,
                                  BytesDone endLoaded) {
  std::string relative = RelativePath(fileInfo);
  if (!IsSafeResourceName(relative, "download")) {
    if (endLoaded) endLoaded(std::nullopt);
    return;
  }
  try {
    JsonResTool::CreateFolder(relative, ResourcesUtil::LOCAL_RES_PATH);
  } catch (const std::exception& e) {
    // A name too long or too deep for the file system, a file where a folder should be, ...
    Logger::LogError("cannot write " + relative + ": " + e.what());
    if (endLoaded) endLoaded(std::nullopt);
    return;
  }
  const std::string url = fileInfo.source == FileSourceType::Server
                              ? ResourcesUtil::SERVER_RES_URL + EncodeContentPath(relative)
                              : ResourcesUtil::STREAMING_ASSETS_URL + relative;
  // A patch is used only for a server file whose planned result has the MD5 now listed. A plan
  // made for another version of the file is passed over and the file is fetched whole.
  const auto plan = mDeltaPlans.find(fileInfo.name);
  if (plan != mDeltaPlans.end() && fileInfo.source == FileSourceType::Server &&
      SameMd5(plan->second.record.targetMd5, fileInfo.md5)) {
    host->StartRoutine(FetchPatched(url, std::move(relative), std::move(fileInfo), plan->second,
                                    std::move(nCallBackBar), std::move(endLoaded)));
    return;
  }
  host->StartRoutine(FetchToFile(url, std::move(relative), std::move(fileInfo), std::move(nCallBackBar),
                                 std::move(endLoaded)));
}

// Parameters are taken by value because the coroutine runs on after its caller has returned. The
// target file is touched only by ReplaceDownloadFile, after the transfer succeeded.
engine::Routine ResUpdate::FetchToFile(std::string url, std::string relative, LoadFileInfo fileInfo,
                                       ByteProgress barHandle, BytesDone endLoaded) {
  auto request = WebRequest::Get(url);
  request->SetDownloadFile(ResourcesUtil::LOCAL_RES_PATH + relative);
  request->SetLane(FileDownloadLane());
  // Files fetched ahead replace their targets only here, one per finished download seen, never
  // ahead of the record journal's view.
  request->DeferReplace();
  request->SetMaxBodyBytes(ListedFile::BodyLimit(fileInfo));
  // Downloaded scripts are code: only bytes with the listed checksum replace the file. MD5 alone
  // can be matched by a crafted file; signed lists give SHA-256, and with it the MD5 of the same
  // bytes proves nothing more.
  const bool bySha256 = !fileInfo.sha256.empty();
  const std::string& listed = bySha256 ? fileInfo.sha256 : fileInfo.md5;
  // The checksum has to be set before Send. A text the request cannot use ends the routine here,
  // so no file is fetched unchecked.
  if (!(bySha256 ? request->SetExpectedSha256(listed) : request->SetExpectedMd5(listed))) {
    Logger::LogError("[http] unusable listed checksum for " + relative + ": " + listed);
    if (endLoaded) endLoaded(std::nullopt);
    co_return;
  }
  request->Send();
  while (!request->IsDone()) {
    if (barHandle) barHandle(request->DownloadedBytes());
    co_await NextFrame{};
  }
  // A file listed with the MD5 of no bytes is empty: an empty body is then its content.
  std::string error = request->Error();
  // The order of the tests matters: ReplaceDownloadFile runs only when the request succeeded and
  // the body is acceptable, so a failed transfer leaves the old file as it was. Its own failure
  // fills error for the log.
  const bool arrived = request->Result() == WebRequestResult::Success &&
                       (request->DownloadedBytes() > 0 || SameMd5(fileInfo.md5, kEmptyMd5)) &&
                       request->ReplaceDownloadFile(error);
  if (!arrived) {
    Logger::LogError("[http] " + relative + " not stored: " + error);
  } else {
    if (barHandle) barHandle(request->DownloadedBytes());
    engine::CrashPoint("after-replace");
  }
  request->Dispose();
  // The bytes are on disk; none are handed on.
  if (endLoaded) endLoaded(arrived ? std::optional<Bytes>(Bytes{}) : std::nullopt);
}

// Compares whole records, so the same file with another MD5 or size is added as a second entry.
void ResUpdate::AddFailDownloadFile(const LoadFileInfo& file) {
  for (const auto& f : m_FailDownloadList)
    if (f == file) return;
  m_FailDownloadList.push_back(file);
}

void ResUpdate::DownLoadServerFile(engine::Component* host, const std::string& url, const std::string& file,
                                   BytesDone endLoaded, FractionProgress barHandle) {
  host->StartRoutine(DownLoad(url + file, std::move(endLoaded), std::move(barHandle)));
}

void ResUpdate::DownLoadByteFile(engine::Component* host, const std::string& url, const std::string& file,
                                 BytesDone endLoaded, ByteProgress barHandle) {
  host->StartRoutine(DownLoadByte(url + file, std::move(endLoaded), std::move(barHandle)));
}

// Holds the whole body in memory, up to maxBodyBytes, and hands it on. An empty body counts as
// failure even when the request succeeded, so a callback that gets bytes gets at least one.
engine::Routine ResUpdate::DownLoad(std::string url, BytesDone endLoaded, FractionProgress barHandle,
                                    uint64_t maxBodyBytes, std::chrono::milliseconds deadline) {
  auto request = WebRequest::Get(url);
  request->SetMaxBodyBytes(maxBodyBytes);
  request->SetDeadline(deadline);
  request->Send();
  while (!request->IsDone()) {
    if (barHandle) barHandle(request->DownloadProgress());
    co_await NextFrame{};
  }
  if (request->Result() == WebRequestResult::Success && !request->Data().empty()) {
    if (barHandle) barHandle(1.0f);
    // The full bar is shown for one frame before endLoaded runs, which may start long work.
    co_await NextFrame{};
    if (endLoaded) endLoaded(request->TakeData());
  } else {
    if (!request->Error().empty()) Logger::LogError("[http] " + url + ": " + request->Error());
    if (endLoaded) endLoaded(std::nullopt);
  }
  request->Dispose();
}

// Works like DownLoad but reports bytes instead of a fraction, sets no deadline and logs nothing
// on failure.
engine::Routine ResUpdate::DownLoadByte(std::string url, BytesDone endLoaded, ByteProgress barHandle,
                                        uint64_t maxBodyBytes) {
  auto request = WebRequest::Get(url);
  request->SetMaxBodyBytes(maxBodyBytes);
  request->Send();
  while (!request->IsDone()) {
    if (barHandle) barHandle(request->DownloadedBytes());
    co_await NextFrame{};
  }
  bool failed = request->Result() != WebRequestResult::Success || request->Data().empty();
  if (!failed) {
    if (barHandle) barHandle(request->DownloadedBytes());
    co_await NextFrame{};
    if (endLoaded) endLoaded(request->TakeData());
  } else {
    if (endLoaded) endLoaded(std::nullopt);
  }
  request->Dispose();
}

// No data means nothing to write and counts as success; an existing file stays untouched.
// StoreLocalFile, in contrast, writes an empty file.
bool ResUpdate::OnWriteLocalFile(const std::string& file, const Bytes& data) {
  if (data.empty()) return true;
  return StoreLocalFile(file, data);
}

// The name is checked first, since it becomes part of a path. False covers a refused name, a
// folder that cannot be made and a failed write.
bool ResUpdate::StoreLocalFile(const std::string& file, const Bytes& data) {
  if (!IsSafeResourceName(file, "write")) return false;
  try {
    JsonResTool::CreateFolder(file, ResourcesUtil::LOCAL_RES_PATH);
    std::string error;
    // Not flushed one by one: the list that records a batch syncs the data folder first.
    if (!engine::WriteFileAtomically(ResourcesUtil::LOCAL_RES_PATH + file, data, error, /*durable=*/false)) {
      Logger::LogError("cannot write " + file + ": " + error);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // A name too long or too deep for the file system, a folder where a file should be, ...
    Logger::LogError("cannot write " + file + ": " + e.what());
    return false;
  }
}

void ResUpdate::OnDeleteVersionFile() {
  std::error_code ec;
  fs::remove(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::CacheXmlFileName, ec);
  fs::remove(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName, ec);
  // The journal has to go with the list it belongs to; otherwise its lines would be applied to the
  // next list written.
  RecordJournal::Delete();
  GameInfo::Single().OnClear();
}

void ResUpdate::OnDownloadHotfix(engine::Component* host, const std::string& version, FractionProgress barHandle,
                                 BytesDone callFunc) {
  // The zip is handed to a script that runs what it holds: with signing on it
  // counts as fetched only with a verifying "<version>.zip.sig" beside it.
  const std::string url = ResourcesUtil::SERVER_RES_URL + EncodeContentPath(version + ".zip");
  // The zip arrives in memory as a whole, which is why the general file cap applies to it.
  host->StartRoutine(
      DownLoad(url, SignedList::Verified<Bytes>(host, url, ListRole::VersionZip, std::move(callFunc), version),
               std::move(barHandle), BuildSettings::Current().max_file_bytes));
}

// Resumes the zip from whatever lies at path, and hands back that path on success. A listedBytes
// of zero or less means the size is unknown: then neither the check of the partial file nor the
// body cap applies.
engine::Routine ResUpdate::OnDownloadZip(std::string url, std::string path, RangeProgress nCallBackBar,
                                         TextDone nComplete, int64_t listedBytes) {
  // A partial file longer than the zip can never be resumed: it goes, and the zip is fetched whole.
  std::error_code ec;
  if (listedBytes > 0 && fs::exists(path, ec) && int64_t(fs::file_size(path, ec)) > listedBytes) {
    Logger::LogError("[http] the partial zip " + path + " is longer than the zip: fetching it whole");
    fs::remove(path, ec);
  }
  // The engine asks for the bytes after the partial file's length and appends them as they
  // arrive (starting the file again when the server sends it whole); nothing is held in memory.
  std::shared_ptr<WebRequest> request;
  // Counts the bytes from earlier runs on both sides: with 600 resumed, 100 arrived and 400
  // declared it reports 700 of 1000. It captures request by reference, so it follows the second
  // request after a restart.
  auto report = [&] {
    int64_t offset = int64_t(request->ResumedFrom());
    if (nCallBackBar) nCallBackBar(offset + int64_t(request->DownloadedBytes()), offset + int64_t(request->DeclaredLength()));
  };
  // Twice at most: a partial file the server refuses to resume (416) is deleted and the whole zip fetched once.
  for (bool restarted = false;; restarted = true) {
    request = WebRequest::Get(url);
    request->SetResumeFile(path);
    if (listedBytes > 0) request->SetMaxBodyBytes(uint64_t(listedBytes));
    request->Send();
    while (!request->IsDone()) {
      if (request->DownloadedBytes() > 0) report();
      co_await NextFrame{};
    }
    // A 416 on the second try also leaves the loop and is then reported as a failure, so the loop
    // cannot run forever.
    if (request->ResponseCode() != 416 || restarted) break;
    Logger::LogError("[http] the partial zip " + path + " cannot be resumed (416): fetching it whole");
    request->Dispose();
    // Deleted before the next turn, so the second request has no partial file to resume from.
    fs::remove(path, ec);
  }
  bool ok = request->Result() == WebRequestResult::Success;
  if (ok) report();
  // A partial file keeps what arrived, for the next resume.
  if (!ok) Logger::LogError("[http] zip download failed: " + url + " " + request->Error());
  request->Dispose();
  if (nComplete) nComplete(ok ? std::optional<std::string>(path) : std::nullopt);
}

// Reads the list a zip unpacked beside its content and marks the matching files finished. None is
// returned for a missing, empty or unreadable list. A journal that cannot be written throws
// through to the caller.
std::optional<FileInfoDictionary> ResUpdate::JournalVersionFile(const std::string& versionPath) {
  std::error_code ec;
  if (!fs::exists(versionPath, ec)) return std::nullopt;
  std::ifstream in(versionPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (bytes.empty()) return std::nullopt;
  FileInfoDictionary dict;
  try {
    JsonResTool::LoadPathFile(FileSourceType::Downloaded, AsBytes(bytes), dict);
    // A file that differs from the zip's own list stays in flight: the list forgets it.
    UnpackedZipCheck::KeepMatching(dict, ResourcesUtil::LOCAL_RES_PATH);
  } catch (const std::exception& e) {
    // Its files stay in flight, so the comparison fetches them one by one.
    Logger::LogError("unreadable version file " + versionPath + ": " + e.what());
    return std::nullopt;
  }
  RecordJournal::MarkFinished(dict);
  return dict;
}

// The records go to the journal, then into the list, and only then to the listener, so the
// listener does not hear of records whose writing failed. Where no local list exists, Rewrite
// drops the journal without creating one.
void ResUpdate::MergeVersionFile(const std::string& versionPath) {
  const auto dict = JournalVersionFile(versionPath);
  if (!dict) return;
  RecordJournal::Rewrite(false);
  if (auto* listener = LocalFilesListener::Current()) listener->OnChangeLoadFiles(*dict);
}

// Marks the files the zip would write as in flight before any is unpacked, so an unpack cut short
// leaves none of them recorded with an old MD5. Returns false with error set when the zip cannot
// be read or the marks cannot be written; the caller must then not unpack.
bool ResUpdate::PrepareUnpack(const std::string& filePath, const std::string& unZipPath,
                              const std::string& versionPath, std::string& error) {
  try {
    const std::string destination = NormaliseUnzipPath(unZipPath);
    std::vector<LoadFileInfo> replaced;
    for (const std::string& path : ZipArchiveReader(filePath, destination, "").FilePaths()) {
      const std::string full = destination + path;
      // Only files the local list can record; the zip's own list is deleted once merged.
      if (full == versionPath || !full.starts_with(ResourcesUtil::LOCAL_RES_PATH)) continue;
      // With a data folder of "/data/", "/data/ui/a.lua" becomes "ui/a.lua", recorded under the
      // name "ui/a" with the fullName "a.lua". The MD5 stays empty, as the new bytes are not there
      // yet.
      const std::string relative = full.substr(ResourcesUtil::LOCAL_RES_PATH.size());
      LoadFileInfo file;
      file.name = RecordJournal::NameOfPath(relative);
      file.fullName = fs::path(relative).filename().string();
      replaced.push_back(std::move(file));
    }
    // An unpack that stops may have replaced some of them: their marks stay.
    RecordJournal::MarkInFlight(replaced, /*restorable=*/false);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    Logger::LogError("zip refused: " + error);
    return false;
  }
}

// Runs after success and failure alike. A list that cannot be written is only logged, and the
// clean-up below still happens.
void ResUpdate::FinishUnpack(bool unpacked, const std::string& filePath, const std::string& versionPath) {
  try {
    if (unpacked) {
      MergeVersionFile(versionPath);
    } else {
      // What the stopped unpack replaced is in flight: the list forgets it now.
      RecordJournal::Rewrite(false);
    }
  } catch (const std::exception& e) {
    Logger::LogError(std::string("the local file list cannot be written: ") + e.what());
  }
  std::error_code ec;
  // Only after the merge, which reads this file.
  fs::remove(versionPath, ec);
  // A zip that failed is fetched whole next time rather than trusted again.
  if (!filePath.empty()) fs::remove(filePath, ec);
}

// Unpacks through ZipHelper while this routine waits frame by frame, then settles the records
// before calling back, so the callbacks see the final list.
engine::Routine ResUpdate::UnZipResource(std::string filePath, std::string unZipPath, std::string versionPath,
                                         Done complete, Failed failed) {
  std::error_code ec;
  std::string error;
  // Stays true when there is no zip: nothing had to be unpacked, and FinishUnpack still merges a
  // version file found at versionPath.
  bool unpacked = true;
  if (!filePath.empty() && fs::exists(filePath, ec)) {
    unpacked = PrepareUnpack(filePath, unZipPath, versionPath, error);
    if (unpacked) {
      // -1 while the unpack runs, then 0 for failed or 1 for done. Shared and atomic, because the
      // callback may run on another thread and may outlive this routine.
      auto outcome = std::make_shared<std::atomic<int>>(-1);
      ZipHelper::UnZipAsync(filePath, unZipPath, ZipHelper::Finished([outcome](bool ok) { outcome->store(ok ? 1 : 0); }));
      while (outcome->load() < 0) co_await NextFrame{};
      co_await engine::EndOfFrame{};
      unpacked = outcome->load() == 1;
      if (!unpacked) error = "unpacking " + filePath + " stopped";
    }
  }
  FinishUnpack(unpacked, filePath, versionPath);
  if (!unpacked && failed) {
    failed(error);
  } else if (complete) {
    complete();
  }
}

// The same steps as UnZipResource, but the caller is held until the unpack has ended and the
// callbacks have run.
void ResUpdate::HoldUnZipResource(const std::string& filePath, const std::string& unZipPath,
                                  const std::string& versionPath, const Done& complete, const Failed& failed) {
  std::error_code ec;
  std::string error;
  bool unpacked = true;
  if (!filePath.empty() && fs::exists(filePath, ec)) {
    unpacked = PrepareUnpack(filePath, unZipPath, versionPath, error) &&
               ZipHelper::UnAsyncZip(filePath, unZipPath, "", true);
    // PrepareUnpack fills error when it refuses; an empty one means the unpack itself stopped.
    if (!unpacked && error.empty()) error = "unpacking " + filePath + " stopped";
  }
  FinishUnpack(unpacked, filePath, versionPath);
  if (!unpacked && failed) {
    failed(error);
  } else if (complete) {
    complete();
  }
}

// Fills m_ZipDownloadList from the server's zip list. A failed fetch, a refused signature and an
// unreadable list leave it empty, and action runs in these cases too, so callers must look at the
// list and not take the call as success.
void ResUpdate::OnDownZipBundleVersion(Done action) {
  m_ZipDownloadList.clear();
  Boot* main = Boot::Instance();
  if (!main) {
    // Without a Boot there is no component to run the fetch on.
    if (action) action();
    return;
  }
  const std::string url = ResourcesUtil::SERVER_RES_URL + "ZipBundle/" + ResourcesUtil::zipBundleVersion;
  main->StartRoutine(
      OnLoadFileByte(url, SignedList::Verified<Bytes>(
                              main, url, ListRole::ZipBundleList, [this, action](const std::optional<Bytes>& bytes) {
                                if (bytes && !bytes->empty()) {
                                  try {
                                    for (auto& zip : JsonResTool::LoadZipBundleList(AsBytes(*bytes)))
                                      m_ZipDownloadList.push_back(zip);
                                  } catch (const FileListError& e) {
                                    Logger::LogError(std::string("[http] zip bundle list unreadable: ") + e.what());
                                  }
                                }
                                if (action) action();
                              })));
}

engine::Routine ResUpdate::OnLoadFileByte(std::string filePath, BytesDone complete) {
  return OnLoadFileBuffer(std::move(filePath), nullptr, std::move(complete));
}

// Reads a list into memory under the list limits, which are applied before Send. Connection and
// protocol errors reach complete as none.
engine::Routine ResUpdate::OnLoadFileBuffer(std::string filePath, ByteProgress nCallBackBar, BytesDone complete) {
  auto request = WebRequest::Get(filePath);
  // What is read this way is a list.
  ListLimits::Apply(*request);
  request->Send();
  while (!request->IsDone()) {
    if (nCallBackBar) nCallBackBar(request->DownloadedBytes());
    co_await NextFrame{};
  }
  WebRequestResult result = request->Result();
  if (result == WebRequestResult::DataProcessingError) Logger::LogError("[http] " + filePath + ": " + request->Error());
  if (complete) {
    if (result == WebRequestResult::ConnectionError || result == WebRequestResult::ProtocolError)
      complete(std::nullopt);
    else
      complete(request->TakeData());
  }
  request->Dispose();
}

}  // namespace sprout
