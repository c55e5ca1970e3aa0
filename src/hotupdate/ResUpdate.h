#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "engine/Routine.h"
#include "hotupdate/DeltaList.h"
#include "hotupdate/LoadFileInfo.h"
#include "hotupdate/ZipFileInfo.h"

namespace sprout::engine {
class Component;
}

namespace sprout {

// Plans and performs the file-by-file hot update: the server's file list, what the device lacks,
// single-file downloads into the data folder, resumable zip downloads, zip unpacking with the list
// merge. Callers drive it through callbacks and keep the retries; nothing here retries by itself.
class ResUpdate : public Singleton<ResUpdate> {
 public:
  using Bytes = std::string;
  // By value: a body is moved on, never copied.
  using BytesDone = std::function<void(std::optional<Bytes> bytes)>;
  using FlagDone = std::function<void(bool ok)>;
  using FileDone = std::function<void(bool ok, const LoadFileInfo& file)>;
  using TextDone = std::function<void(const std::optional<std::string>& text)>;
  using Done = std::function<void()>;
  using Failed = std::function<void(const std::string& error)>;
  using FractionProgress = std::function<void(float fraction)>;
  using ByteProgress = std::function<void(uint64_t bytes)>;
  using RangeProgress = std::function<void(int64_t received, int64_t total)>;

  int32_t nDownloadNum = 0;

 private:
  // One object for the whole run, so the loader holding it sees records a script adds later.
  const std::shared_ptr<FileInfoDictionary> mSharedServerFiles = std::make_shared<FileInfoDictionary>();

 public:
  FileInfoDictionary& m_ServerFilesDic = *mSharedServerFiles;
  std::vector<LoadFileInfo> m_NeedDownloadList;
  std::vector<LoadFileInfo> m_FailDownloadList;
  std::vector<ZipFileInfo> m_ZipDownloadList;

  const FileInfoDictionary& ServerFilesDic() const { return m_ServerFilesDic; }
  std::shared_ptr<FileInfoDictionary> SharedServerFilesDic() const { return mSharedServerFiles; }
  std::vector<LoadFileInfo>& DownloadingList() { return m_NeedDownloadList; }
  void SetDownloadingList(std::vector<LoadFileInfo> list) { m_NeedDownloadList = std::move(list); }
  const std::vector<LoadFileInfo>& FailDownloadList() const { return m_FailDownloadList; }
  const std::vector<ZipFileInfo>& ZipDownloadList() const { return m_ZipDownloadList; }

  // The server list, into ServerFilesDic; a list that arrives but cannot be read counts as not fetched.
  void CheckoutVersion(engine::Component* host, FlagDone callFunc);
  // Throws FileListError on a document that cannot be read.
  void OnLoadDownloadFile(const Bytes& buffer);
  engine::Routine CheckoutDownLoadFile(FileInfoDictionary localFilesDic, Done mCallBack);
  int32_t GetDownloadCount() const { return int32_t(m_NeedDownloadList.size()); }
  // Kibibytes the need list will move: patch sizes where patches apply.
  float GetDownloadSize() const;

  // After CheckoutDownLoadFile: the delta list beside the server list, when delta_updates is on and
  // files are needed, and a patch planned for each needed file whose local copy (in localFilesDic)
  // a patch starts from; then runs either way. Without a list, or with one that is refused or
  // unreadable, every file is fetched whole.
  void CheckoutDeltaList(engine::Component* host, FileInfoDictionary localFilesDic, Done then);
  // Kibibytes this file's download will move: its patch while one is planned, else the whole file.
  float MovingSize(const LoadFileInfo& file) const;

  void OnDownLoadFiles(engine::Component* host, ByteProgress nCallBackBar, FileDone endLoaded);
  // Streams the file to a temporary beside its target, which it replaces once whole and with the
  // listed MD5. endLoaded gets an empty text when stored (the bytes stay on disk), none otherwise.
  void OnDownLoadingFile(engine::Component* host, LoadFileInfo fileInfo, ByteProgress nCallBackBar, BytesDone endLoaded);
  void AddFailDownloadFile(const LoadFileInfo& file);

  void DownLoadServerFile(engine::Component* host, const std::string& url, const std::string& file, BytesDone endLoaded,
                          FractionProgress barHandle);
  void DownLoadByteFile(engine::Component* host, const std::string& url, const std::string& file, BytesDone endLoaded,
                        ByteProgress barHandle);
  // A body longer than maxBodyBytes (0: no limit), or not done within the
  // deadline (0: none), is a failure.
  static engine::Routine DownLoad(std::string url, BytesDone endLoaded,
                                  FractionProgress barHandle,
                                  uint64_t maxBodyBytes = 0,
                                  std::chrono::milliseconds deadline = {});
  // A body longer than maxBodyBytes (0: no limit) is a failure.
  static engine::Routine DownLoadByte(std::string url, BytesDone endLoaded, ByteProgress barHandle,
                                      uint64_t maxBodyBytes = 0);

  // Writes data under the data folder; empty data changes nothing. False (with a log line) when
  // the path would leave the folder or the write fails.
  static bool OnWriteLocalFile(const std::string& file, const Bytes& data);
  void OnDeleteVersionFile();
  void OnDownloadHotfix(engine::Component* host, const std::string& version, FractionProgress barHandle,
                        BytesDone callFunc);

  // listedBytes (0: unknown) limits the whole file: a longer one fails.
  static engine::Routine OnDownloadZip(std::string url, std::string path, RangeProgress nCallBackBar,
                                       TextDone nComplete, int64_t listedBytes = 0);
  // Unpack a zip and merge the list it carries only when every entry unpacked. The zip is deleted
  // either way; a failed unpack calls failed instead of complete when failed is given.
  static engine::Routine UnZipResource(std::string filePath, std::string unZipPath, std::string versionPath,
                                       Done complete, Failed failed = nullptr);
  static void HoldUnZipResource(const std::string& filePath, const std::string& unZipPath,
                                const std::string& versionPath, const Done& complete, const Failed& failed = nullptr);
  void OnDownZipBundleVersion(Done action);
  // Both read a list: a body over max_list_bytes ends in an empty body.
  static engine::Routine OnLoadFileByte(std::string filePath, BytesDone complete);
  static engine::Routine OnLoadFileBuffer(std::string filePath, ByteProgress nCallBackBar, BytesDone complete);

  // The record's storage path: its name plus the extension of its full name.
  static std::string RelativePath(const LoadFileInfo& file);

  // The part of a zip's merge that waits for no disk: the zip's list at versionPath, less the
  // files that do not match it, appended to the record journal as finished. Nothing when there is
  // no readable list. The caller rewrites the list (RecordJournal::Rewrite) and tells the loader.
  // Throws std::runtime_error when the journal cannot be written.
  static std::optional<FileInfoDictionary> JournalVersionFile(const std::string& versionPath);

 private:
  friend class Singleton<ResUpdate>;
  ResUpdate() = default;

  static engine::Routine FetchToFile(std::string url, std::string relative, LoadFileInfo fileInfo,
                                     ByteProgress barHandle, BytesDone endLoaded);

  // A patch chosen for a needed file: its record and the local bytes it applies to.
  struct DeltaPlan {
    DeltaRecord record;
    std::string basePath;
  };
  // Plans a patch for each needed file whose local copy is the bytes a patch starts from.
  void PlanDeltas(const FileInfoDictionary& localFilesDic);
  // The patch road of one file; on any failure one log line, and the whole file instead.
  engine::Routine FetchPatched(std::string url, std::string relative, LoadFileInfo fileInfo, DeltaPlan plan,
                               ByteProgress barHandle, BytesDone endLoaded);
  // Fetches, applies and checks the patch, replacing the target; why it failed otherwise.
  static engine::Routine ApplyPatch(std::string relative, LoadFileInfo fileInfo, DeltaPlan plan, ByteProgress barHandle,
                                    std::shared_ptr<std::string> failure);

  std::unordered_multimap<std::string, DeltaRecord> mDeltaRecords;
  std::unordered_map<std::string, DeltaPlan> mDeltaPlans;
  // A file whose download failed gets back the record it had before it was
  // marked in flight.
  static void RestoreRecord(const LoadFileInfo &file);
  // Writes data (also none) under the data folder; false with a log line when it cannot.
  static bool StoreLocalFile(const std::string& file, const Bytes& data);
  // Before unpacking: the zip's totals are checked and the files it will replace are marked in
  // flight. False (with error) when the zip must not be unpacked.
  static bool PrepareUnpack(const std::string& filePath, const std::string& unZipPath, const std::string& versionPath,
                            std::string& error);
  // After unpacking: the zip's list is merged when unpacked, the list rewritten, version file and
  // zip deleted. Never throws.
  static void FinishUnpack(bool unpacked, const std::string& filePath, const std::string& versionPath);
  static void MergeVersionFile(const std::string& versionPath);
};

}  // namespace sprout
