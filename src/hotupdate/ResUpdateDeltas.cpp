// The patch road of the file stage: a changed file whose old bytes the device holds is rebuilt from
// a patch against them, and any doubt sends it down the whole-file road instead.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/BuildSettings.h"
#include "core/ContentUrl.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/Component.h"
#include "engine/CrashPoint.h"
#include "engine/Digest.h"
#include "engine/Log.h"
#include "engine/WebRequest.h"
#include "engine/WorkerThreads.h"
#include "engine/WrittenFiles.h"
#include "hotupdate/DeltaPatch.h"
#include "hotupdate/FileDownloadLane.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListLimits.h"
#include "hotupdate/ListedFile.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SignedList.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

// Temporaries in the form a start sweeps away, so a kill mid-apply leaves nothing behind for long.
constexpr const char* kPatchSuffix = ".tmpPATCH0";
constexpr const char* kBuiltSuffix = ".tmpBUILT0";

const std::string& DeltaListName() {
  static const std::string name = "delta-list.bytes";
  return name;
}

// Decoding and hashing a large file would stall frames: one worker does it, patches are few.
engine::WorkerThreads& PatchWorker() {
  // Built on the first call and kept for the rest of the run. With a single thread, posted builds
  // run one after another, so two large targets are never decoded at the same time.
  static engine::WorkerThreads worker(1);
  return worker;
}

// Rebuilds the target beside itself and checks it against the server list; why not, or empty.
std::string BuildTarget(const std::string& basePath, const std::string& patchPath, const std::string& builtPath,
                        const DeltaRecord& record, const LoadFileInfo& file) {
  // The window is the smaller of what the two file sizes call for and the configured maximum, so a
  // record with huge sizes cannot raise it past the setting.
  const unsigned windowLog = std::min(DeltaPatch::windowLogFor(record.baseSize, record.targetSize),
                                      unsigned(BuildSettings::Current().max_delta_window_log));
  try {
    DeltaPatch::apply(basePath, patchPath, builtPath, record.targetSize, windowLog);
  } catch (const DeltaPatchError& e) {
    return e.what();
  }
  // The server list decides which digest counts: sha256 when the file has one, otherwise MD5. The
  // hash is taken from the file on disk, the same one ApplyPatch later renames over the target.
  const bool bySha256 = !file.sha256.empty();
  const std::string digest =
      engine::FileDigestHex(builtPath, bySha256 ? engine::DigestKind::Sha256 : engine::DigestKind::Md5);
  const std::string& listed = bySha256 ? file.sha256 : file.md5;
  if (SignedList::SameMd5(digest, listed)) return {};
  std::error_code ec;
  fs::remove(builtPath, ec);
  return std::string("its result has the ") + (bySha256 ? "sha256 " : "md5 ") + digest + ", not the listed " + listed;
}

}  // namespace

// Old records and plans go first, so nothing from an earlier round can match this one. With
// nothing to patch, then runs before this call returns; otherwise it runs later, from the
// download's callback.
void ResUpdate::CheckoutDeltaList(engine::Component* host, FileInfoDictionary localFilesDic, Done then) {
  mDeltaRecords.clear();
  mDeltaPlans.clear();
  // Up to date: nothing to patch, and no request more than before.
  if (!BuildSettings::Current().delta_updates || m_NeedDownloadList.empty()) {
    if (then) then();
    return;
  }
  const std::string url = ResourcesUtil::SERVER_RES_URL + DeltaListName();
  // A std::function copies what it captures whenever it is copied, so the dictionary is held by
  // pointer and all copies share one.
  auto local = std::make_shared<FileInfoDictionary>(std::move(localFilesDic));
  auto take = [this, url, local, then](const std::optional<Bytes>& bytes) {
    // No list is the common case (a server that publishes none): whole files, nothing to say.
    if (bytes && !bytes->empty()) {
      try {
        // The key is copied from the name before the record is moved: emplace takes both by
        // reference, and the pair builds its first member before its second.
        for (DeltaRecord& record : DecodeDeltaList({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}))
          mDeltaRecords.emplace(record.name, std::move(record));
      } catch (const FileListError& e) {
        mDeltaRecords.clear();
        Logger::LogError("[http] " + url + " unreadable, fetching whole files: " + e.what());
      }
    }
    // Also reached without a usable list: PlanDeltas then finds no records and leaves no plans, so
    // each file keeps its whole size in MovingSize.
    PlanDeltas(*local);
    if (then) then();
  };
  host->StartRoutine(OnLoadFileByte(url, SignedList::Verified<Bytes>(host, url, ListRole::DeltaList, std::move(take))));
}

float ResUpdate::MovingSize(const LoadFileInfo& file) const {
  const auto plan = mDeltaPlans.find(file.name);
  // A plan counts only while it leads to the version being asked about. If the file's MD5 has
  // changed since planning, the whole size is given.
  if (plan == mDeltaPlans.end() || !SignedList::SameMd5(plan->second.record.targetMd5, file.md5)) return file.size;
  // Patch sizes are in bytes and file sizes in kibibytes, hence the division: a patch of 1536
  // bytes counts as 1.5.
  return float(double(plan->second.record.patchSize) / 1024);
}

void ResUpdate::PlanDeltas(const FileInfoDictionary& localFilesDic) {
  mDeltaPlans.clear();
  if (mDeltaRecords.empty()) return;
  for (const LoadFileInfo& file : m_NeedDownloadList) {
    const auto local = localFilesDic.find(file.name);
    if (local == localFilesDic.end() || local->second.md5.empty()) continue;
    // One file may have several records, each starting from a different old version, so the whole
    // range under its name is searched.
    const auto [first, last] = mDeltaRecords.equal_range(file.name);
    const auto record = std::find_if(first, last, [&](const auto& entry) {
      const DeltaRecord& r = entry.second;
      // The record must start from the local version and end at the listed one. Its target must
      // not be empty or exceed the file's body limit, and the patch must be strictly smaller: for
      // a target of 1000 bytes, a patch of 999 passes and one of 1000 does not.
      return SignedList::SameMd5(r.baseMd5, local->second.md5) && SignedList::SameMd5(r.targetMd5, file.md5) &&
             r.targetSize > 0 && r.targetSize <= ListedFile::BodyLimit(file) && r.patchSize < r.targetSize;
    });
    if (record == last) continue;
    const std::string relative = RelativePath(local->second);
    // The old bytes may be an earlier download in the data folder or the copy shipped with the
    // app; the local record's source tells which.
    const std::string basePath =
        (local->second.source == FileSourceType::Downloaded ? ResourcesUtil::LOCAL_RES_PATH
                                                            : ResourcesUtil::STREAMING_ASSETS_URL) +
        relative;
    // The record says what the bytes should be; only the bytes themselves may be patched.
    std::error_code ec;
    // The size is compared first because it is cheap: a missing file or one of another length is
    // ruled out without reading it for the MD5.
    const bool sameSize = fs::is_regular_file(basePath, ec) && fs::file_size(basePath, ec) == record->second.baseSize;
    if (!sameSize ||
        !SignedList::SameMd5(engine::FileDigestHex(basePath, engine::DigestKind::Md5), record->second.baseMd5)) {
      Logger::LogError("[http] " + relative + ": the local copy is not the one its record names, fetching it whole");
      continue;
    }
    mDeltaPlans[file.name] = DeltaPlan{record->second, basePath};
  }
}

// Calls endLoaded itself when the patch worked and otherwise hands it to FetchToFile. ApplyPatch
// gets copies of the arguments because the whole-file road still needs them.
engine::Routine ResUpdate::FetchPatched(std::string url, std::string relative, LoadFileInfo fileInfo, DeltaPlan plan,
                                        ByteProgress barHandle, BytesDone endLoaded) {
  // Carries the result back from ApplyPatch: still empty afterwards means the target was replaced.
  auto failure = std::make_shared<std::string>();
  co_await ApplyPatch(relative, fileInfo, plan, barHandle, failure);
  if (failure->empty()) {
    engine::LogInfo("[http] " + relative + " rebuilt from a patch of " + std::to_string(plan.record.patchSize) +
                    " bytes instead of " + std::to_string(plan.record.targetSize));
    engine::CrashPoint("after-replace");
    if (endLoaded) endLoaded(Bytes{});
    co_return;
  }
  Logger::LogError("[http] " + relative + ": patch not used, fetching the whole file: " + *failure);
  // Dropped before the whole download starts, so MovingSize gives the full size from here on.
  mDeltaPlans.erase(fileInfo.name);
  co_await FetchToFile(std::move(url), std::move(relative), std::move(fileInfo), std::move(barHandle),
                       std::move(endLoaded));
}

// Downloads the patch, builds the new file on the worker and renames it over the target. Until
// that rename the target is untouched, and each earlier way out fills failure first.
engine::Routine ResUpdate::ApplyPatch(std::string relative, LoadFileInfo fileInfo, DeltaPlan plan,
                                      ByteProgress barHandle, std::shared_ptr<std::string> failure) {
  const std::string target = ResourcesUtil::LOCAL_RES_PATH + relative;
  const std::string patchPath = target + kPatchSuffix;
  const std::string builtPath = target + kBuiltSuffix;
  auto request = engine::WebRequest::Get(ResourcesUtil::SERVER_RES_URL +
                                         EncodeContentPath(DeltaPatchPath(plan.record.baseMd5, relative)));
  request->SetDownloadFile(patchPath);
  request->SetLane(FileDownloadLane());
  // The body is held to the size and MD5 from the delta record, so a patch other than the listed
  // one fails as a download and never reaches the decoder.
  request->SetMaxBodyBytes(plan.record.patchSize);
  request->SetExpectedMd5(plan.record.patchMd5);
  request->Send();
  while (!request->IsDone()) {
    if (barHandle) barHandle(request->DownloadedBytes());
    co_await engine::NextFrame{};
  }
  const bool fetched = request->Result() == engine::WebRequestResult::Success;
  if (!fetched) *failure = "the patch did not arrive: " + request->Error();
  // The loop can end before the last bytes were reported, so the final count is sent once more,
  // while the request still exists.
  if (fetched && barHandle) barHandle(request->DownloadedBytes());
  request->Dispose();
  if (!fetched) co_return;

  auto outcome = std::make_shared<std::string>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The job captures everything by value and shares only outcome and done. It sets done last,
  // after writing outcome and removing the patch, so the waiting routine reads outcome only once
  // it is complete.
  PatchWorker().Post([=] {
    *outcome = BuildTarget(plan.basePath, patchPath, builtPath, plan.record, fileInfo);
    std::error_code ec;
    fs::remove(patchPath, ec);
    done->store(true);
  });
  while (!done->load()) co_await engine::NextFrame{};
  engine::CrashPoint("patch-applied");
  if (!outcome->empty()) {
    *failure = *outcome;
    co_return;
  }
  // The target changes here, on the main thread, as a whole download's does: after its mark.
  if (std::rename(builtPath.c_str(), target.c_str()) != 0) {
    *failure = "cannot store " + target + ": " + std::strerror(errno);
    // The text of errno is already in failure, so this removal cannot change the reported reason.
    std::error_code ec;
    fs::remove(builtPath, ec);
    co_return;
  }
  engine::WrittenFiles::Note(target);
}

}  // namespace sprout
