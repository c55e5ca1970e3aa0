// The two download stages of the loading screen: hot-fix zips, then single files.
#include <algorithm>
#include <filesystem>

#include "core/HotFixLanguage.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/Time.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ResUpdate.h"
#include "resources/ResourceName.h"
#include "startup/GameLoadLayer.h"
#include "startup/SizeFormat.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

constexpr size_t kRecordBatch = 64;
constexpr float kRecordInterval = 0.5f;

std::span<const uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

void GameLoadLayer::OnHotFixZips(int32_t localNumber) {
  engine::Ref<GameLoadLayer> self(this);
  const std::string listUrl = ResourcesUtil::SERVER_RES_URL + "ZipHotFix/" + ResourcesUtil::zipBundleList;
  StartRoutine(ResUpdate::OnLoadFileByte(listUrl, [self, localNumber](const std::optional<std::string>& bytes) {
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
    stage = HotfixStage{};
    stage.localNumber = localNumber;
    double total = 0;
    for (ZipHotfix& zip : listed) {
      if (zip.rank <= localNumber) continue;
      total += zip.size;
      stage.zips.push_back(std::move(zip));
    }
    stage.totalBytes = int64_t(total);
    screen->StartRoutine(screen->OnCheckLoadHotFix());
  }));
}

engine::Routine GameLoadLayer::OnCheckLoadHotFix() {
  HotfixStage& stage = hotfix;
  if (stage.zips.empty()) {
    OnComPareVersion();
    co_return;
  }
  std::stable_sort(stage.zips.begin(), stage.zips.end(), [](const ZipHotfix& a, const ZipHotfix& b) { return a.rank < b.rank; });
  stage.startUnpacking = false;
  stage.unzipPaths.clear();
  stage.downloadedBytes = 0;
  OnDownloadHotFix();
  stage.waiting = !stage.failed;
  stage.unpackFree = true;
  while (stage.waiting) {
    co_await engine::NextFrame{};
    if (!stage.waiting) break;
    if (stage.startUnpacking && stage.unpackFree && !stage.unzipPaths.empty()) {
      stage.unpackFree = false;
      StartRoutine(ResUpdate::UnZipResource(stage.unzipPaths.front(), ResourcesUtil::LOCAL_RES_PATH,
                                            ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::hotfixServerVersion,
                                            WhileAlive([this] { OnHotFixUnpacked(); })));
    }
  }
}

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
  if (fs::exists(target, ec) && double(fs::file_size(target, ec)) == zip.size) {
    stage.unzipPaths.push_back(target);
    stage.zips.erase(stage.zips.begin());
    stage.downloadedBytes += int64_t(zip.size);
    OnDownloadHotFix();
    return;
  }
  engine::Ref<GameLoadLayer> self(this);
  StartRoutine(ResUpdate::OnDownloadZip(
      ResourcesUtil::SERVER_RES_URL + zip.fullName, target,
      [self](int64_t received, int64_t /*length*/) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        Show(screen->mTips.Get(), false);
        Show(screen->mBagBar.Get(), true);
        Show(screen->mBarTips.Get(), true);
        const HotfixStage& s = screen->hotfix;
        int64_t done = s.downloadedBytes + received;
        if (engine::Text* line = screen->mBarTips.Get())
          line->SetText(Logger::FormatPositional(Text("HotFix_Text_13"), {SizeFormat::Bytes(done), SizeFormat::Bytes(s.totalBytes)}));
        if (s.totalBytes > 0) screen->SetProgress(float(double(done) / double(s.totalBytes)));
      },
      [self, zip](const std::optional<std::string>& savedPath) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        HotfixStage& s = screen->hotfix;
        if (!savedPath || savedPath->empty()) {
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
  if (count <= 0 || size <= 0) {
    OnLoaded();
    return;
  }
  if (engine::Text* tips = mTips.Get())
    tips->SetText(Logger::FormatPositional(Text("HotFix_Text_13"), {"0", SizeFormat::SizeNote(size)}));
  BeginDownLoadingFile();
}

void GameLoadLayer::BeginDownLoadingFile() {
  if (!mResUpdate->m_NeedDownloadList.empty()) {
    Show(mTips.Get(), false);
    Show(mBarTips.Get(), false);
    Show(mBagBar.Get(), true);
    SetProgress(0);
  }
  nDownloadedCountSize = 0;
  mResUpdate->nDownloadNum = mResUpdate->GetDownloadCount();
  nAllDownloadSize = mResUpdate->GetDownloadSize();
  isStartUpdate = true;
  OnStartDownLoad();
}

void GameLoadLayer::ShowFileProgress(float doneKibibytes) {
  if (engine::Text* line = mBarTips.Get())
    line->SetText(Logger::FormatPositional(
        Text("HotFix_Text_12"), {SizeFormat::Progress(doneKibibytes) + "/" + SizeFormat::Progress(nAllDownloadSize)}));
  if (nAllDownloadSize > 0) SetProgress(doneKibibytes / nAllDownloadSize);
}

bool GameLoadLayer::RecordFinishedFiles() {
  lastRecordTime = engine::Time::unscaledTime;
  if (unrecordedFiles.empty()) return true;
  std::vector<LoadFileInfo> files = std::move(unrecordedFiles);
  unrecordedFiles.clear();
  const std::string listPath = ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName;
  try {
    std::error_code ec;
    size_t first = 0;
    // The merge needs a list to merge into; the single-record write makes one.
    if (!fs::exists(listPath, ec)) JsonResTool::BuildPathFile(listPath, files[first++]);
    JsonResTool::Json records = JsonResTool::Json::array();
    for (size_t i = first; i < files.size(); ++i) records.push_back(JsonResTool::RecordObject(files[i]));
    if (!records.empty()) JsonResTool::BuildPathFile(listPath, records);
    return true;
  } catch (const std::exception& e) {
    // Not recorded means not done: the files are offered again.
    Logger::LogError(std::string("the local file list cannot be written: ") + e.what());
    for (const LoadFileInfo& file : files) mResUpdate->AddFailDownloadFile(file);
    return false;
  }
}

void GameLoadLayer::OnStartDownLoad() {
  if (!isStartUpdate) return;
  if (mResUpdate->nDownloadNum <= 0) {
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
    return;
  }
  Show(mBarTips.Get(), true);
  ShowFileProgress(nDownloadedCountSize);
  engine::Ref<GameLoadLayer> self(this);
  mResUpdate->OnDownLoadFiles(
      this,
      [self](uint64_t bytes) {
        if (GameLoadLayer* screen = self.Get()) screen->ShowFileProgress(float(bytes) / 1024 + screen->nDownloadedCountSize);
      },
      [self](bool ok, const LoadFileInfo& file) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        if (!ok) {
          screen->mResUpdate->AddFailDownloadFile(file);
          screen->OnStartDownLoad();
          return;
        }
        screen->nDownloadedCountSize += file.size;
        screen->ShowFileProgress(screen->nDownloadedCountSize);
        screen->unrecordedFiles.push_back(file);
        // Rewriting the whole list after every file would cost more than the file itself; a
        // run cut short before the write only fetches those few files again.
        if (screen->unrecordedFiles.size() >= kRecordBatch ||
            engine::Time::unscaledTime - screen->lastRecordTime >= kRecordInterval)
          screen->RecordFinishedFiles();
        screen->OnStartDownLoad();
      });
}

}  // namespace sprout
