#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "hotupdate/LoadFileInfo.h"
#include "hotupdate/ZipHotfix.h"
#include "ui/UILayer.h"

namespace sprout {

class ResUpdate;

// The first screen and the driver of the whole start-up: app information, agreement, first-run
// seeding of the scripts, the version check, the hot-fix zips, the file downloads, the hand-over.
class GameLoadLayer : public UILayer {
 public:
  using LoadedListener = std::function<void(UILayer*)>;
  using PolicyAction = std::function<void(bool isPolicy)>;

  static constexpr const char* kLayoutPath = "Layout/GameLoadLayer";
  static constexpr const char* kLayerName = "LoginLoading";

  engine::Ref<engine::Image> mBar;
  engine::Ref<engine::Image> mBagBar;
  engine::Ref<engine::Text> mTips;
  engine::Ref<engine::Text> mBarTips;
  engine::Ref<engine::Node> mWaitEffect;
  engine::Ref<engine::CanvasGroup> mBlackAni;

  std::string serverVersion = "1.0.0";
  ResUpdate* mResUpdate;
  bool isStartUpdate = false;
  float nAllDownloadSize = 0;
  float nDownloadedCountSize = 0;
  std::string url;
  LoadedListener mOnLoadedListener;

  GameLoadLayer();
  ~GameLoadLayer() override;

  // The screen on display, if any (the terminal progress line reads it).
  static GameLoadLayer* Showing() { return showing; }

  static void CreateSys(engine::Node* parent, std::function<void(GameLoadLayer*)> loaded);
  void AddOnLoadedListener(LoadedListener listener) { mOnLoadedListener = std::move(listener); }
  void SetProgress(float progress);
  void OnInitAd();

  void Start() override;
  void LateUpdate() override;

  // --- the sequence ---
  void OnDownloadVersion();
  void OnReceiveAppInfo(const std::string& jsonStr, const PolicyAction& action);
  void OnStartLoading();
  void OnCheckHotFix();
  void OnCheckoutVersion();
  void OnComPareVersion();
  void OnLoaded();

  // --- the hot-fix zip stage ---
  void OnHotFixZips(int32_t localNumber);

  // --- the file-download stage ---
  void OnConfirmDownload();
  void BeginDownLoadingFile();
  void OnStartDownLoad();

  // --- dialogs ---
  void OnSendHttpFail();
  void OnCheckVersionFail();
  void OnRestartDownloading();
  void OnHotFixZipFail(int32_t localNumber);

 private:
  // The routine's state of the hot-fix zip stage.
  struct HotfixStage {
    std::vector<ZipHotfix> zips;
    std::vector<std::string> unzipPaths;
    int64_t downloadedBytes = 0;
    int64_t totalBytes = 0;
    int32_t localNumber = 0;
    bool waiting = false;
    bool startUnpacking = false;
    bool unpackFree = false;
    bool failed = false;
  };

  void OnFadedIn();
  void OnPolicy(bool isPolicy);
  void OnSeedScripts();
  void OnScriptsUnpacked();
  engine::Routine OnCheckLoadHotFix();
  void OnDownloadHotFix();
  void OnHotFixUnpacked();
  void OnHotFixUnpackFailed(const std::string& error);
  // The line and bar are drawn once a frame, however many downloads report.
  void ShowFileProgress(float doneKibibytes);
  void DrawPendingProgress();
  void DrawFileProgress(float doneKibibytes);
  // One more file of the need list, alongside those already running.
  void StartFileDownload();
  // movedKibibytes: what the file's download moved (its patch when one applied).
  void OnFileDownloaded(bool ok, const LoadFileInfo& file, float movedKibibytes);
  // Moves the stage's total by what the file now counts for (a patch given up counts whole).
  void RecountMovingSize(const LoadFileInfo& file, float& counted);
  // Rewrites the local list from the record journal; false (the files finished since the last
  // rewrite are offered again) when it cannot.
  bool RecordFinishedFiles();

  static std::string Text(const std::string& key);
  static void Show(engine::Component* part, bool shown);
  static void Show(engine::Node* part, bool shown);
  static void QuitApp();
  // Runs next only while this screen still exists.
  std::function<void()> WhileAlive(std::function<void()> next);

  bool firstRun = false;
  HotfixStage hotfix;
  // Files finished since the local list was last rewritten.
  std::vector<LoadFileInfo> unrecordedFiles;
  // The file stage's downloads in flight, and the bytes they hold so far.
  int32_t runningDownloads = 0;
  uint64_t runningBytes = 0;
  // Set while OnStartDownLoad fills the free connections, so a completion reported at once does
  // not end the stage under it.
  bool fillingDownloads = false;
  // More files than connections are handed to the network side, so that a freed connection
  // starts the next file at once instead of at the next frame.
  static constexpr int32_t kFilesQueuedPerConnection = 8;
  std::optional<float> undrawnProgress;
  static inline GameLoadLayer* showing = nullptr;
};

}  // namespace sprout
