/*
 * Drives the start-up screen from the black cover to the call of the loaded listener. Each step
 * starts the next from its own callback: app information, agreement, first-run seeding of the
 * scripts, version check, then hot-fix zips and single files, whose methods are in
 * GameLoadLayerStages.cpp. Boot's project type and hot-fix switch decide which steps are skipped.
 * Callbacks can arrive after the screen is gone, so they test an engine::Ref, directly or through
 * WhileAlive, before touching a member. A failed request, version check or download opens a dialog
 * in the tips node.
 */
#include "startup/GameLoadLayer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/Boot.h"
#include "core/GameInfo.h"
#include "core/HotFixLanguage.h"
#include "core/ResourcesUtil.h"
#include "core/TransportPolicy.h"
#include "diagnostics/Logger.h"
#include "engine/AtomicWrite.h"
#include "engine/WrittenFiles.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/tween/Tween.h"
#include "engine/ui/LayoutTypes.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/RecordJournal.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/PublishSequence.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/ZipHelper.h"
#include "net/NetworkManager.h"
#include "resources/LoaderManager.h"
#include "sdk/SDKInterface.h"
#include "startup/AgreeLayer.h"
#include "startup/AppInfoReply.h"
#include "startup/LoginConfirmLayer.h"
#include "startup/SignedRequest.h"
#include "startup/SizeFormat.h"
#include "ui/UIManager.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

const bool registered = [] {
  engine::LayoutType<GameLoadLayer>("GameLoadLayer")
      .Field("mBar", &GameLoadLayer::mBar)
      .Field("mBagBar", &GameLoadLayer::mBagBar)
      .Field("mTips", &GameLoadLayer::mTips)
      .Field("mBarTips", &GameLoadLayer::mBarTips)
      .Field("mWaitEffect", &GameLoadLayer::mWaitEffect)
      .Field("mBlackAni", &GameLoadLayer::mBlackAni);
  return true;
}();

UINode* Tips() { return UIManager::Single ? UIManager::Single->TipsLayer.Get() : nullptr; }

// The startup dialogs: created under the node's parent, filled, wired, then added to the node.
void OpenDialog(UINode* where, std::function<void(LoginConfirmLayer&)> fill) {
  if (!where) {
    Logger::LogError("startup dialog: no UI node to open it in");
    return;
  }
  engine::Ref<UINode> node(where);
  LoginConfirmLayer::CreateSys(where->UIParent.Get(), [node, fill](LoginConfirmLayer* dialog) {
    fill(*dialog);
    if (UINode* n = node.Get()) n->AddLayer(dialog);
  });
}

void OnClick(engine::Button* button, std::function<void()> action) {
  if (button) button->onClick.AddListener(std::move(action));
}

}  // namespace

GameLoadLayer::GameLoadLayer() : mResUpdate(&ResUpdate::Single()), url(ResourcesUtil::BackstageServerUrl) {
  SetLayerName(kLayerName);
  showing = this;
}

GameLoadLayer::~GameLoadLayer() {
  // A newer screen may already have put itself in showing; clearing it without the test would lose
  // that one.
  if (showing == this) showing = nullptr;
}

void GameLoadLayer::CreateSys(engine::Node* parent, std::function<void(GameLoadLayer*)> loaded) {
  UILayer::CreateSys<GameLoadLayer>(kLayoutPath, parent, std::move(loaded));
}

void GameLoadLayer::SetProgress(float progress) {
  if (engine::Image* bar = mBar.Get()) bar->SetFillAmount(std::min(progress, 1.0f));
}

void GameLoadLayer::OnInitAd() {
  if (ResourcesUtil::extra.empty()) return;
  nlohmann::ordered_json message = {{"Name", "OnInitAd"}, {"Extra", ResourcesUtil::extra}};
  SDKInterface::Single().SDKCallInterface(message.dump());
}

std::string GameLoadLayer::Text(const std::string& key) { return HotFixLanguage::Instance()->LanguageText(key); }

void GameLoadLayer::Show(engine::Component* part, bool shown) {
  if (part) part->node().SetActive(shown);
}

void GameLoadLayer::Show(engine::Node* part, bool shown) {
  if (part) part->SetActive(shown);
}

void GameLoadLayer::QuitApp() { engine::Device::Instance().RequestQuit(); }

// Holds a reference instead of the bare pointer and asks it when the call arrives. That is why
// next may capture a plain this, as the tween callbacks in Start do: it is not run once the screen
// is gone.
std::function<void()> GameLoadLayer::WhileAlive(std::function<void()> next) {
  return [self = engine::Ref<GameLoadLayer>(this), next = std::move(next)] {
    if (self.Get()) next();
  };
}

void GameLoadLayer::Start() {
  UILayer::Start();
  if (engine::Text* tips = mTips.Get()) tips->SetText("精彩游戏，即将开启");
  engine::CanvasGroup* cover = mBlackAni.Get();
  if (!cover) {
    OnFadedIn();
    return;
  }
  Show(cover, true);
  cover->alpha = 1;
  engine::Ref<engine::CanvasGroup> coverRef(cover);
  // A one-second hold at full black, then the fade-out.
  engine::Tweens::Fade(cover, 1, 1.0f)->OnComplete(WhileAlive([this, coverRef] {
    engine::CanvasGroup* group = coverRef.Get();
    // The cover can vanish during the hold; the start-up must still go on, or the screen would
    // stay here for good.
    if (!group) {
      OnFadedIn();
      return;
    }
    engine::Tweens::Fade(group, 0, 0.4f)->OnComplete(WhileAlive([this, coverRef] {
      Show(coverRef.Get(), false);
      OnFadedIn();
    }));
  }));
}

// Develop is tested first and so wins over isHotfix: such a build goes straight to the hand-over,
// with no seeding and no update. A missing Boot is treated like a build without hot fix, which
// skips the app information but still passes through OnStartLoading.
void GameLoadLayer::OnFadedIn() {
  Boot* main = Boot::Instance();
  if (main && main->projectType == EProjectType::Develop) {
    OnLoaded();
  } else if (!main || !main->isHotfix) {
    OnStartLoading();
  } else {
    OnDownloadVersion();
  }
}

void GameLoadLayer::OnDownloadVersion() {
  NetworkManager* network = NetworkManager::Instance();
  if (!network) {
    Logger::LogError("[http] no network manager for the app information");
    OnSendHttpFail();
    return;
  }
  engine::LogInfo("GameInfo.Single.CHANNEL = " + std::to_string(GameInfo::Single().CHANNEL()));
  engine::Ref<GameLoadLayer> self(this);
  network->PostHttpBytes(
      url, SignedRequest::AppInfo(),
      [self](const std::string& reply) {
        if (GameLoadLayer* screen = self.Get())
          screen->OnReceiveAppInfo(reply, [self](bool isPolicy) {
            if (GameLoadLayer* s = self.Get()) s->OnPolicy(isPolicy);
          });
      },
      [self](const std::string& error) {
        Logger::LogError(error);
        if (GameLoadLayer* screen = self.Get()) screen->OnSendHttpFail();
      });
}

// Copies the members that were read into the global settings, then goes on through action or ends
// in the failure dialog. A reply that breaks off is still applied up to the break: if reading
// stopped after reportPath, that address has been taken over, yet the dialog opens and action is
// not called.
void GameLoadLayer::OnReceiveAppInfo(const std::string& jsonStr, const PolicyAction& action) {
  // A reply that cannot be used ends like a failed request: waiting on it would never end.
  if (jsonStr.empty()) {
    Logger::LogError("app_info: the reply is empty");
    OnSendHttpFail();
    return;
  }
  Logger::Log("从Web服务器拿到游戏app_info信息：" + jsonStr);
  GameInfo& info = GameInfo::Single();
  const AppInfoReply reply = AppInfoReply::Read(jsonStr, info.PLATFORM);
  if (reply.reportState) info.mReportState = *reply.reportState;
  if (reply.reportPath) ResourcesUtil::ReportServerUrl = *reply.reportPath;
  if (reply.loginPath) ResourcesUtil::LoginServerUrl = *reply.loginPath;
  if (reply.payOrderPath) ResourcesUtil::PayOrderUrl = *reply.payOrderPath;
  if (reply.giftPath) ResourcesUtil::GiftServerUrl = *reply.giftPath;
  if (reply.extra) ResourcesUtil::extra = *reply.extra;
  if (reply.notice) info.notice = *reply.notice;
  if (reply.serverVersion) serverVersion = *reply.serverVersion;
  std::string error = reply.error;
  // A content server address the build may not use counts as an unusable member: reading stops there.
  auto refusal = reply.contentBase ? TransportPolicy::Refusal(*reply.contentBase, "content server address") : std::nullopt;
  if (refusal) error = *refusal;
  else if (reply.contentBase) ResourcesUtil::InitResourcesPath(*reply.contentBase, serverVersion);
  // The policy flag follows the content address in the reply, so a refused address leaves the old
  // flag in place.
  if (reply.policy && !refusal) info.mPolicy = *reply.policy;
  if (!error.empty()) {
    Logger::LogError(error);
    OnSendHttpFail();
    return;
  }
  if (action) action(info.mPolicy);
}

void GameLoadLayer::OnPolicy(bool isPolicy) {
  // The agreement is shown only when the reply asks for it and the AGREE setting is still empty;
  // whatever text is stored there skips it.
  if (!engine::Settings::Instance().GetString("AGREE").empty() || !isPolicy) {
    OnStartLoading();
    return;
  }
  UINode* tips = Tips();
  if (!tips) {
    OnStartLoading();
    return;
  }
  engine::Ref<UINode> tipsRef(tips);
  engine::Ref<GameLoadLayer> self(this);
  AgreeLayer::CreateSys(tips->UIParent.Get(), [tipsRef, self](AgreeLayer* agree) {
    // Set before the layer is added, so the layer cannot report without a listener. Until it
    // reports, the start-up waits here.
    agree->AddOnLoadedListener([self](UILayer*) {
      if (GameLoadLayer* screen = self.Get()) screen->OnStartLoading();
    });
    if (UINode* t = tipsRef.Get()) t->AddLayer(agree);
  });
}

void GameLoadLayer::OnStartLoading() {
  if (engine::Text* tips = mTips.Get()) tips->SetText(Text("HotFix_Text_1"));
  // What a stopped run left: temporaries of atomic writes, records of files it was replacing.
  engine::RemoveAtomicWriteLeftovers(ResourcesUtil::LOCAL_RES_PATH);
  // Must come before the local list is looked for and loaded, since the journal's records feed
  // that list.
  RecordJournal::ApplyAtStart();
  std::error_code ec;
  // The missing local list is what marks a first run. If the query itself fails, exists gives
  // false, so that counts as a first run too.
  firstRun = !fs::exists(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName, ec);
  if (firstRun) GameInfo::Single().OnClear();
  LoaderManager* loader = LoaderManager::Instance();
  if (!loader) {
    Logger::LogError("no loader manager for the packaged file list");
    return;
  }
  StartRoutine(loader->OnStreamingAssetsFile(ResourcesUtil::STREAMING_ASSETS_URL + ResourcesUtil::ServerXmlFileName,
                                             WhileAlive([this] { firstRun ? OnSeedScripts() : OnCheckHotFix(); })));
}

// Copies the packaged script zip into the data folder, unpacks it there and shows the progress.
// OnStartLoading has already found a loader manager, so it is not tested again. While the screen
// exists, an empty or broken zip leads on to OnCheckHotFix and a good one to OnScriptsUnpacked.
void GameLoadLayer::OnSeedScripts() {
  LoaderManager* loader = LoaderManager::Instance();
  engine::Ref<GameLoadLayer> self(this);
  StartRoutine(loader->OnStreamingAssetsByte(
      ResourcesUtil::STREAMING_ASSETS_URL + ResourcesUtil::LuaZipName, [self](const LoaderManager::MaybeBytes& bytes) {
        GameLoadLayer* screen = self.Get();
        if (!screen) return;
        if (!bytes || bytes->empty()) {
          screen->OnCheckHotFix();
          return;
        }
        const std::string zipPath = ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::LuaZipName;
        std::error_code ec;
        fs::remove(zipPath, ec);
        // The stream is a temporary that closes at the end of this statement, so the data has left
        // its buffer before UnBarZip opens the file.
        std::ofstream(zipPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        Show(screen->mTips.Get(), false);
        Show(screen->mBagBar.Get(), true);
        screen->StartRoutine(ZipHelper::UnBarZip(
            zipPath, ResourcesUtil::LOCAL_RES_PATH + "/Lua/",
            [self](int64_t current, int64_t maximum) {
              GameLoadLayer* s = self.Get();
              if (!s || maximum <= 0) return;
              // With 50 of 200 done the fraction is 0.25: the bar is a quarter full and the line
              // gets 25, formatted to two decimals.
              double fraction = double(current) / double(maximum);
              s->SetProgress(float(fraction));
              if (engine::Text* line = s->mBarTips.Get())
                line->SetText(Logger::FormatPositional(Text("HotFix_Text_2"), {SizeFormat::FixedTwoDecimals(fraction * 100)}));
            },
            [self] {
              if (GameLoadLayer* s = self.Get()) s->OnScriptsUnpacked();
            },
            [self](const std::string& error) {
              // Without the script list the next start seeds again.
              Logger::LogError("Lua.zip cannot be unpacked: " + error);
              if (GameLoadLayer* s = self.Get()) s->OnCheckHotFix();
            }));
      }));
}

// Second half of the seeding: fetches the packaged script list through SignedList::Verified and
// stores it as the local list. OnStartLoading tests for that very file, so it marks the seeding as
// done. If it cannot be fetched or stored, the start-up goes on all the same.
void GameLoadLayer::OnScriptsUnpacked() {
  Show(mTips.Get(), true);
  Show(mBarTips.Get(), false);
  Show(mBagBar.Get(), false);
  LoaderManager* loader = LoaderManager::Instance();
  engine::Ref<GameLoadLayer> self(this);
  const std::string listUrl = ResourcesUtil::STREAMING_ASSETS_URL + ResourcesUtil::CacheLuaVersion;
  StartRoutine(loader->OnStreamingAssetsByte(
      listUrl, SignedList::Verified<LoaderManager::Bytes>(
                   this, listUrl, ListRole::PackagedScriptList, [self](const LoaderManager::MaybeBytes& bytes) {
                     if (bytes && !bytes->empty()) {
                       std::string error;
                       std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
                       // The unpacked scripts reach the disk before the list that records them, and the list goes
                       // in atomically: a start cut short here must not leave a half-written local list.
                       if (engine::WrittenFiles::FlushNoted(error) &&
                           engine::WriteFileAtomically(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName,
                                                       text, error)) {
                         std::error_code ec;
                         fs::remove(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::LuaZipName, ec);
                       } else {
                         Logger::LogError("the local file list cannot be written: " + error);
                       }
                     }
                     if (GameLoadLayer* s = self.Get()) s->OnCheckHotFix();
                   })));
}

// Asks for isHotfix a second time. OnFadedIn left out only the app information for a run without
// hot fix, so its scripts have been seeded like the others; here such a run also skips the version
// check and both download stages.
void GameLoadLayer::OnCheckHotFix() {
  Boot* main = Boot::Instance();
  LoaderManager* loader = LoaderManager::Instance();
  if (main && main->isHotfix) {
    if (loader) {
      loader->LoadLocadVersionFile();
      loader->CopyFilesDic(true);
    }
    OnCheckoutVersion();
  } else {
    if (loader) loader->CopyFilesDic(false);
    OnLoaded();
  }
}

// Chooses between the zip stage and the plain file comparison. Equal version texts need no zips;
// otherwise the numbers decide, and an installed number above the server's skips the zips too.
// Different texts with the same number still go to OnHotFixZips, which keeps only zips ranked
// above localNumber.
void GameLoadLayer::OnCheckoutVersion() {
  Show(mWaitEffect.Get(), false);
  if (engine::Text* tips = mTips.Get()) tips->SetText(Text("HotFix_Text_15"));
  const std::string& installed = GameInfo::Single().strVersion;
  if (serverVersion == installed) {
    OnComPareVersion();
    return;
  }
  int32_t serverNumber = JsonResTool::OnVersionNumber(serverVersion);
  int32_t localNumber = JsonResTool::OnVersionNumber(installed);
  if (serverNumber >= localNumber) {
    OnHotFixZips(localNumber);
  } else {
    OnComPareVersion();
  }
}

// Runs CheckoutVersion, CheckoutDownLoadFile and CheckoutDeltaList in a row, each begun by the
// callback of the one before, and ends in OnConfirmDownload. Only the first reports a failure
// here, which opens the retry dialog.
void GameLoadLayer::OnComPareVersion() {
  if (engine::Text* tips = mTips.Get()) tips->SetText(Text("HotFix_Text_16"));
  engine::Ref<GameLoadLayer> self(this);
  mResUpdate->CheckoutVersion(this, [self](bool ok) {
    GameLoadLayer* screen = self.Get();
    if (!screen) return;
    if (!ok) {
      screen->OnCheckVersionFail();
      return;
    }
    LoaderManager* loader = LoaderManager::Instance();
    // A copy, so both later steps work from the same local list even if the loader's own changes
    // meanwhile. Without a loader or a list it is empty, and the comparison starts from no local
    // files.
    FileInfoDictionary local = loader && loader->LocalFilesDic() ? *loader->LocalFilesDic() : FileInfoDictionary{};
    screen->StartRoutine(screen->mResUpdate->CheckoutDownLoadFile(local, [self, local] {
      GameLoadLayer* s = self.Get();
      if (!s) return;
      s->mResUpdate->CheckoutDeltaList(s, local, [self] {
        if (GameLoadLayer* again = self.Get()) again->OnConfirmDownload();
      });
    }));
  });
}

// Common end of the sequence: for a Develop build, a run without hot fix, an update with nothing
// to fetch and one whose files have all arrived.
void GameLoadLayer::OnLoaded() {
  if (engine::Text* tips = mTips.Get()) tips->SetText(Text("HotFix_Text_15"));
  GameInfo::Single().SetBuildVersion(serverVersion);
  // Every record of the update is written: from now on nothing older is taken.
  PublishSequence::UpdateCompleted();
  if (LoaderManager* loader = LoaderManager::Instance())
    loader->UpdateAssetBundleManifest(mResUpdate->SharedServerFilesDic());
  HotFixLanguage::Instance()->Clear();
  // Must stay last: the listener takes over and may remove this screen, after which no member may
  // be touched.
  if (mOnLoadedListener) mOnLoadedListener(this);
}

void GameLoadLayer::OnSendHttpFail() {
  OpenDialog(Tips(), [](LoginConfirmLayer& dialog) {
    dialog.SetConfirmStr(Text("HotFix_Text_4"), Text("HotFix_Text_3"), LoginConfirmLayer::EComfirmType::OneButton);
    OnClick(dialog.KnowBtn(), QuitApp);
  });
}

// A retry repeats only OnComPareVersion; the zip stage lies before it and is not run again.
void GameLoadLayer::OnCheckVersionFail() {
  engine::Ref<GameLoadLayer> self(this);
  OpenDialog(Tips(), [self](LoginConfirmLayer& dialog) {
    dialog.SetConfirmStr(Text("HotFix_Text_4"), Text("HotFix_Text_7"), LoginConfirmLayer::EComfirmType::TowButton);
    dialog.SetButtonStr("重新检测", "");
    engine::Ref<LoginConfirmLayer> dialogRef(&dialog);
    OnClick(dialog.LeftBtn(), [self, dialogRef] {
      if (GameLoadLayer* screen = self.Get()) screen->OnComPareVersion();
      if (LoginConfirmLayer* d = dialogRef.Get()) d->OnEixt();
    });
    OnClick(dialog.RightBtn(), QuitApp);
  });
}

// Opened by OnStartDownLoad once no download is running and some files have failed. The retry
// fetches only those: after 2 failures in a batch of 10, the next batch has 2 files and its
// progress starts at zero.
void GameLoadLayer::OnRestartDownloading() {
  if (engine::Text* tips = mTips.Get()) tips->SetText("");
  Show(mTips.Get(), true);
  Show(mBagBar.Get(), false);
  engine::Ref<GameLoadLayer> self(this);
  // The tips node, not the pop-up node below it: there the loading screen would cover the dialog
  // and take its clicks, and the start-up could never go on.
  OpenDialog(Tips(), [self](LoginConfirmLayer& dialog) {
    dialog.SetConfirmStr(Text("HotFix_Text_4"), Text("HotFix_Text_11"), LoginConfirmLayer::EComfirmType::TowButton);
    dialog.SetButtonStr("重新下载", "");
    engine::Ref<LoginConfirmLayer> dialogRef(&dialog);
    OnClick(dialog.LeftBtn(), [self, dialogRef] {
      if (GameLoadLayer* screen = self.Get()) {
        ResUpdate& update = *screen->mResUpdate;
        // The failed files become the new need list. A moved-from vector has no specified content,
        // hence the clear that follows; the next batch adds its own failures to this list.
        update.m_NeedDownloadList = std::move(update.m_FailDownloadList);
        update.m_FailDownloadList.clear();
        screen->BeginDownLoadingFile();
      }
      if (LoginConfirmLayer* d = dialogRef.Get()) d->OnEixt();
    });
    OnClick(dialog.RightBtn(), QuitApp);
  });
}

// The retry fetches the hot-fix list again and filters it by the number this attempt began with.
// The click handler holds its own copy of that number, because OnHotFixZips replaces the whole
// stage state.
void GameLoadLayer::OnHotFixZipFail(int32_t localNumber) {
  if (engine::Text* tips = mTips.Get()) tips->SetText("");
  Show(mTips.Get(), true);
  Show(mBagBar.Get(), false);
  engine::Ref<GameLoadLayer> self(this);
  OpenDialog(Tips(), [self, localNumber](LoginConfirmLayer& dialog) {
    dialog.SetConfirmStr(Text("HotFix_Text_4"), Text("HotFix_Text_11"), LoginConfirmLayer::EComfirmType::TowButton);
    dialog.SetButtonStr("重新下载", "");
    engine::Ref<LoginConfirmLayer> dialogRef(&dialog);
    // Zips already complete on disk are not fetched again; a partial one resumes.
    OnClick(dialog.LeftBtn(), [self, dialogRef, localNumber] {
      if (GameLoadLayer* screen = self.Get()) screen->OnHotFixZips(localNumber);
      if (LoginConfirmLayer* d = dialogRef.Get()) d->OnEixt();
    });
    OnClick(dialog.RightBtn(), QuitApp);
  });
}

}  // namespace sprout
