// The two download stages of the loading screen: hot-fix zips, then single files.
#include <algorithm>
#include <filesystem>
#include <memory>

#include <utility>

#include "core/BuildSettings.h"
#include "core/ContentUrl.h"
#include "core/HotFixLanguage.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/RecordJournal.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/ResourceName.h"
#include "hotupdate/SignedList.h"
#include "startup/GameLoadLayer.h"
#include "startup/SizeFormat.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

std::span<const uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Fetches the list of hot-fix zips and keeps those ranked above localNumber. A list that is
// missing, empty or cannot be parsed is not fatal: the start-up goes on with the file comparison.
void GameLoadLayer::OnHotFixZips(int32_t localNumber) {
  engine::Ref<GameLoadLayer> self(this);
  const std::string listUrl = ResourcesUtil::SERVER_RES_URL + "ZipHotFix/" + ResourcesUtil::zipBundleList;
  StartRoutine(ResUpdate::OnLoadFileByte(
      listUrl, SignedList::Verified<std::string>(
                   this, listUrl, ListRole::HotfixList, [self, localNumber](const std::optional<std::string>& bytes) {
                     GameLoadLayer* screen = self.Get();
                     if (!screen) return;
                     if (!bytes || bytes->empty()) {
                       screen->OnComPareVersion();
                       return;
                     }
                     std::vector<ZipHotfix> listed;
                     try {
                       listed = JsonResTool::LoadHotfixList(AsBytes(*bytes));
                     } catch (const FileListError& e) {
                       Logger::LogError(std::string("[http] hot-fix list unreadable: ") + e.what());
                       screen->OnComPareVersion();
                       return;
                     }
                     HotfixStage& stage = screen->hotfix;
                     // Drops everything from an earlier attempt, so a retry does not see its
                     // paths, byte counts or failed flag.
                     stage = HotfixStage{};
                     stage.localNumber = localNumber;
                     double total = 0;
                     for (ZipHotfix& zip : listed) {
                       // With localNumber 5, zips ranked 4 and 5 are skipped, while 6 and 8 are
                       // kept and added to the total.
                       if (zip.rank <= localNumber) continue;
                       total += zip.size;
                       stage.zips.push_back(std::move(zip));
                     }
                     stage.totalBytes = int64_t(total);
                     screen->StartRoutine(screen->OnCheckLoadHotFix());
                   })));
}

// Has all zips downloaded first, then unpacks them one at a time, looking once per frame. The
// callbacks steer this loop through the stage's flags: clearing waiting ends it, setting
// unpackFree lets the next zip start.
engine::Routine GameLoadLayer::OnCheckLoadHotFix() {
  HotfixStage& stage = hotfix;
  if (stage.zips.empty()) {
    OnComPareVersion();
    co_return;
  }
  // Downloads and unpacking both take from the front, so ascending rank lets a newer zip overwrite
  // what an older one wrote; equal ranks keep the list's order.
  std::stable_sort(stage.zips.begin(), stage.zips.end(), [](const ZipHotfix& a, const ZipHotfix& b) { return a.rank < b.rank; });
  stage.startUnpacking = false;
  stage.unzipPaths.clear();
  stage.downloadedBytes = 0;
  OnDownloadHotFix();
  // The call above can fail before it returns, for instance when a zip's name is refused. Setting
  // waiting then would keep the loop running with no callback left to end it.
  stage.waiting = !stage.failed;
  stage.unpackFree = true;
  while (stage.waiting) {
    co_await engine::NextFrame{};
    if (!stage.waiting) break;
    if (stage.startUnpacking && stage.unpackFree && !stage.unzipPaths.empty()) {
      stage.unpackFree = false;
      engine::Ref<GameLoadLayer> self(this);
      StartRoutine(ResUpdate::UnZipResource(stage.unzipPaths.front(), ResourcesUtil::LOCAL_RES_PATH,
                                            ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::hotfixServerVersion,
                                            WhileAlive([this] { OnHotFixUnpacked(); }),
                                            [self](const std::string& error) {
                                              if (GameLoadLayer* screen = self.Get()) screen->OnHotFixUnpackFailed(error);
                                            }));
    }
  }
}

// Handles the front zip and is called again once that zip is on disk, so zips are fetched strictly
// one after another. An empty list means all are there and unpacking may begin.
void GameLoadLayer::OnDownloadHotFix() {
  HotfixStage& stage = hotfix;
  if (stage.zips.empty()) {
    Show(mTips.Get(), true);
    Show(mBagBar.Get(), false);
    Show(mWaitEffect.Get(), true);
    if (engine::Text* tips = mTips.Get()) tips->SetText(Text("HotFix_Text_14"));
    stage.startUnpacking = true;
    return;
  }
  // A copy, because the entry is erased from stage.zips while the callbacks still need its size
  // and hashes.
  const ZipHotfix zip = stage.zips.front();
  const std::string target = ResourcesUtil::LOCAL_RES_PATH + zip.version + ".zip";
  // A version that would place the zip outside the data folder is a failed download.
  if (!IsSafeResourceName(zip.version + ".zip", "hot-fix zip")) {
    stage.failed = true;
    stage.waiting = false;
    OnHotFixZipFail(stage.localNumber);
    return;
  }
  std::error_code ec;
  // A missing file gives -1, which is neither complete nor too long. A size query that fails
  // yields the largest uintmax_t, so such a file counts as too long and is removed.
  const double onDisk = fs::exists(target, ec) ? double(fs::file_size(target, ec)) : -1;
  // The size is compared first, so the hashes are checked only for a file of the listed length.
  // With 1000 bytes listed, a file of 400 is left for the download to resume.
  const bool complete = onDisk == zip.size && SignedList::ZipMatches(target, zip.md5, zip.sha256);
  // The listed size or more but not the listed bytes: no range can resume it, so it goes and the
  // zip is fetched whole.
  if (!complete && onDisk >= zip.size) {
    Logger::LogError("the partial hot-fix zip " + target + " is not the listed zip: fetching it whole");
    fs::remove(target, ec);
  }
  if (complete) {
    stage.unzipPaths.push_back(target);
    stage.zips.erase(stage.zips.begin());
    stage.downloadedBytes += int64_t(zip.size);
    OnDownloadHotFix();
    return;
  }
  engine::Ref<GameLoadLayer> self(this);
  StartRoutine(ResUpdate::OnDownloadZip(
      ResourcesUtil::SERVER_RES_URL + EncodeContentPath(zip.fullName), target,
      [self](int64_t received, int64_t /*length*/) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        Show(screen->mTips.Get(), false);
        Show(screen->mBagBar.Get(), true);
        Show(screen->mBarTips.Get(), true);
        const HotfixStage& s = screen->hotfix;
        // With 3 MB of finished zips and 1 MB of this one, out of 8 MB, the bar stands at 0.5.
        int64_t done = s.downloadedBytes + received;
        if (engine::Text* line = screen->mBarTips.Get())
          line->SetText(Logger::FormatPositional(Text("HotFix_Text_13"), {SizeFormat::Bytes(done), SizeFormat::Bytes(s.totalBytes)}));
        if (s.totalBytes > 0) screen->SetProgress(float(double(done) / double(s.totalBytes)));
      },
      [self, zip](const std::optional<std::string>& savedPath) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        HotfixStage& s = screen->hotfix;
        bool usable = savedPath && !savedPath->empty();
        if (usable && !SignedList::ZipMatches(*savedPath, zip.md5, zip.sha256)) {
          // A zip other than the listed one is a failed download; the next try fetches it whole.
          std::error_code removeError;
          fs::remove(*savedPath, removeError);
          usable = false;
        }
        if (!usable) {
          // Unpacking nothing would leave the content behind the version it is then stored as.
          s.failed = true;
          s.waiting = false;
          screen->OnHotFixZipFail(s.localNumber);
          return;
        }
        s.unzipPaths.push_back(*savedPath);
        s.zips.erase(s.zips.begin());
        s.downloadedBytes += int64_t(zip.size);
        screen->OnDownloadHotFix();
      },
      int64_t(zip.size)));
}

void GameLoadLayer::OnHotFixUnpackFailed(const std::string& error) {
  // The zip is gone; the retry fetches it whole, the zips after it are still on disk.
  Logger::LogError("hot-fix zip cannot be unpacked: " + error);
  HotfixStage& stage = hotfix;
  stage.failed = true;
  stage.waiting = false;
  Show(mWaitEffect.Get(), false);
  OnHotFixZipFail(stage.localNumber);
}

// Removes the zip just unpacked from the front. If others remain, the loop in OnCheckLoadHotFix
// takes the next one; after the last, the single files are compared.
void GameLoadLayer::OnHotFixUnpacked() {
  HotfixStage& stage = hotfix;
  if (!stage.unzipPaths.empty()) stage.unzipPaths.erase(stage.unzipPaths.begin());
  if (stage.unzipPaths.empty()) {
    Show(mWaitEffect.Get(), false);
    stage.waiting = false;
    OnComPareVersion();
  }
  stage.unpackFree = true;
}

void GameLoadLayer::OnConfirmDownload() {
  float size = mResUpdate->GetDownloadSize();
  int32_t count = mResUpdate->GetDownloadCount();
  // The count decides: files changed to empty add nothing to the size but must still be fetched.
  if (count <= 0) {
    OnLoaded();
    return;
  }
  if (engine::Text* tips = mTips.Get())
    tips->SetText(Logger::FormatPositional(Text("HotFix_Text_13"), {"0", SizeFormat::SizeNote(size)}));
  BeginDownLoadingFile();
}

// Starts a batch, the first one or a retry. No download is running at this point, since the retry
// dialog opens only after the last one has ended, so the counters below can start afresh.
void GameLoadLayer::BeginDownLoadingFile() {
  if (!mResUpdate->m_NeedDownloadList.empty()) {
    Show(mTips.Get(), false);
    Show(mBarTips.Get(), false);
    Show(mBagBar.Get(), true);
    SetProgress(0);
  }
  try {
    // Every file of the batch is in flight before the first of them is replaced.
    RecordJournal::MarkInFlight(mResUpdate->m_NeedDownloadList);
  } catch (const std::exception& e) {
    Logger::LogError(std::string("the record journal cannot be written: ") + e.what());
    // Without the journal no file may be replaced, so the whole batch counts as failed.
    // OnStartDownLoad then finds nothing to run and offers the retry.
    for (const LoadFileInfo& file : mResUpdate->m_NeedDownloadList) mResUpdate->AddFailDownloadFile(file);
    mResUpdate->m_NeedDownloadList.clear();
  }
  nDownloadedCountSize = 0;
  mResUpdate->nDownloadNum = mResUpdate->GetDownloadCount();
  nAllDownloadSize = mResUpdate->GetDownloadSize();
  isStartUpdate = true;
  OnStartDownLoad();
}

// Only remembers the value: reports within one frame overwrite each other, and LateUpdate draws
// the last one.
void GameLoadLayer::ShowFileProgress(float doneKibibytes) { undrawnProgress = doneKibibytes; }

void GameLoadLayer::LateUpdate() { DrawPendingProgress(); }

void GameLoadLayer::DrawPendingProgress() {
  if (undrawnProgress) DrawFileProgress(*std::exchange(undrawnProgress, std::nullopt));
}

void GameLoadLayer::DrawFileProgress(float doneKibibytes) {
  if (engine::Text* line = mBarTips.Get())
    line->SetText(Logger::FormatPositional(
        Text("HotFix_Text_12"), {SizeFormat::Progress(doneKibibytes) + "/" + SizeFormat::Progress(nAllDownloadSize)}));
  // A batch of nothing but empty files has a total of 0, which must not be divided by. Otherwise
  // 512 of 2048 KiB gives 0.25.
  if (nAllDownloadSize > 0) SetProgress(doneKibibytes / nAllDownloadSize);
}

bool GameLoadLayer::RecordFinishedFiles() {
  // Taken out first, so the member is empty whether or not the rewrite succeeds and the next batch
  // cannot offer these files a second time.
  std::vector<LoadFileInfo> files = std::move(unrecordedFiles);
  unrecordedFiles.clear();
  try {
    RecordJournal::Rewrite(true);
    return true;
  } catch (const std::exception& e) {
    // Not recorded means not done: the files are offered again.
    Logger::LogError(std::string("the local file list cannot be written: ") + e.what());
    for (const LoadFileInfo& file : files) mResUpdate->AddFailDownloadFile(file);
    return false;
  }
}

// Called at the start of a batch and after each finished file. It fills the free places; once
// nothing runs any more it closes the batch and leads to the retry dialog or the hand-over.
void GameLoadLayer::OnStartDownLoad() {
  if (!isStartUpdate || fillingDownloads) return;
  // With 4 connections, up to 32 files are handed over at a time.
  const int32_t queued = BuildSettings::Current().download_connections * kFilesQueuedPerConnection;
  fillingDownloads = true;
  while (runningDownloads < queued && mResUpdate->nDownloadNum > 0 && !mResUpdate->m_NeedDownloadList.empty())
    StartFileDownload();
  fillingDownloads = false;
  if (runningDownloads > 0) {
    Show(mBarTips.Get(), true);
    ShowFileProgress(float(runningBytes) / 1024 + nDownloadedCountSize);
    return;
  }
  // The stage ends when the last download has ended, its last progress shown.
  DrawPendingProgress();
  mResUpdate->nDownloadNum = 0;
  // Must come before the failed list is looked at: a rewrite that fails adds files to it, and the
  // batch then has to end in the retry dialog instead of OnLoaded.
  RecordFinishedFiles();
  isStartUpdate = false;
  if (!mResUpdate->m_FailDownloadList.empty()) {
    OnRestartDownloading();
    return;
  }
  if (engine::Text* tips = mTips.Get()) tips->SetText(Text("HotFix_Text_15"));
  Show(mBarTips.Get(), false);
  Show(mTips.Get(), true);
  Show(mBagBar.Get(), false);
  OnLoaded();
}

void GameLoadLayer::StartFileDownload() {
  // Counted before the download is requested, because its completion may be reported inside that
  // call.
  ++runningDownloads;
  engine::Ref<GameLoadLayer> self(this);
  // What this file has added to runningBytes so far, and to the stage's total: a patch that is
  // not used makes the whole file count instead.
  auto reported = std::make_shared<uint64_t>(0);
  // Must be the entry OnDownLoadFiles takes, since the sizes are reckoned for this one. It is a
  // copy, as the callbacks use it later.
  const LoadFileInfo next = mResUpdate->m_NeedDownloadList.back();
  auto counted = std::make_shared<float>(mResUpdate->MovingSize(next));
  mResUpdate->OnDownLoadFiles(
      this,
      [self, reported, counted, next](uint64_t bytes) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        screen->RecountMovingSize(next, *counted);
        // bytes is the file's own total so far, so only the difference is added. Should it fall
        // from 5000 to 2000, the unsigned subtraction wraps, but the sum still drops by exactly
        // 3000.
        screen->runningBytes += bytes - *reported;
        *reported = bytes;
        screen->ShowFileProgress(float(screen->runningBytes) / 1024 + screen->nDownloadedCountSize);
      },
      [self, reported, counted](bool ok, const LoadFileInfo& file) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        screen->RecountMovingSize(file, *counted);
        // The file's bytes leave the running sum. If it succeeded, OnFileDownloaded adds its KiB
        // to the finished sum; if not, its share of the progress is gone.
        screen->runningBytes -= *reported;
        // Lowered before OnFileDownloaded, which calls OnStartDownLoad: the batch ends there only
        // when no download is counted as running.
        --screen->runningDownloads;
        screen->OnFileDownloaded(ok, file, *counted);
      });
}

// If a patch of 40 KiB is given up for the whole file of 200 KiB, the total grows by 160. Storing
// the new value in counted makes a repeated call change nothing.
void GameLoadLayer::RecountMovingSize(const LoadFileInfo& file, float& counted) {
  const float moving = mResUpdate->MovingSize(file);
  nAllDownloadSize += moving - counted;
  counted = moving;
}

// A failed file is not tried again at once; it waits in the failed list until the batch has ended.
void GameLoadLayer::OnFileDownloaded(bool ok, const LoadFileInfo& file, float movedKibibytes) {
  if (!ok) {
    mResUpdate->AddFailDownloadFile(file);
    OnStartDownLoad();
    return;
  }
  nDownloadedCountSize += movedKibibytes;
  ShowFileProgress(float(runningBytes) / 1024 + nDownloadedCountSize);
  try {
    // The list itself is rewritten at the end of the batch or when the journal grows large.
    RecordJournal::MarkFinished(file);
    // Only after MarkFinished has succeeded: if that throws, the file goes to the failed list
    // alone and is not offered twice.
    unrecordedFiles.push_back(file);
  } catch (const std::exception& e) {
    Logger::LogError(std::string("the record journal cannot be written: ") + e.what());
    mResUpdate->AddFailDownloadFile(file);
  }
  OnStartDownLoad();
}

}  // namespace sprout
