#include "hotupdate/ResUpdate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/GameInfo.h"
#include "core/Main.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/AtomicWrite.h"
#include "engine/Component.h"
#include "engine/WebRequest.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ZipHelper.h"
#include "resources/LoaderManager.h"
#include "resources/ResourceName.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace fs = std::filesystem;
using engine::NextFrame;
using engine::WebRequest;
using engine::WebRequestResult;

static std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

static bool SameMd5(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

// A listed size is kibibytes with three decimals, so the true size may be up to half a byte more.
static uint64_t ListedSizeLimit(const LoadFileInfo& file) {
  constexpr uint64_t kRoundingSlack = 16;
  return uint64_t(std::ceil(std::max(0.0, double(file.size)) * 1024.0)) + kRoundingSlack;
}

std::string ResUpdate::RelativePath(const LoadFileInfo& file) {
  auto dot = file.fullName.rfind('.');
  return file.name + (dot == std::string::npos ? "" : file.fullName.substr(dot));
}

void ResUpdate::CheckoutVersion(engine::Component* host, FlagDone callFunc) {
  host->StartRoutine(DownLoad(ResourcesUtil::SERVER_RES_URL + ResourcesUtil::ServerXmlFileName,
                              [this, callFunc](const std::optional<Bytes>& bytes) {
                                bool ok = false;
                                if (bytes) {
                                  try {
                                    OnLoadDownloadFile(*bytes);
                                    ok = true;
                                  } catch (const FileListError& e) {
                                    Logger::LogError(std::string("[http] server file list unreadable: ") + e.what());
                                  }
                                }
                                if (callFunc) callFunc(ok);
                              },
                              nullptr));
}

void ResUpdate::OnLoadDownloadFile(const Bytes& buffer) {
  JsonResTool::LoadPathFile(FileSourceType::Server, AsBytes(buffer), m_ServerFilesDic);
}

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
  if (mCallBack) mCallBack();
  co_return;
}

float ResUpdate::GetDownloadSize() const {
  float total = 0;
  for (const auto& f : m_NeedDownloadList) total += f.size;
  return total;
}

void ResUpdate::OnDownLoadFiles(engine::Component* host, ByteProgress nCallBackBar, FileDone endLoaded) {
  if (m_NeedDownloadList.empty()) {
    nDownloadNum = 0;
    return;
  }
  LoadFileInfo file = m_NeedDownloadList.back();
  m_NeedDownloadList.pop_back();
  OnDownLoadingFile(host, file, std::move(nCallBackBar), [this, file, endLoaded](const std::optional<Bytes>& bytes) {
    --nDownloadNum;
    if (bytes)
      if (auto* loader = LoaderManager::Instance()) loader->UpdateLocalFilesDic(file.name, file);
    if (endLoaded) endLoaded(bytes.has_value(), file);
  });
}

void ResUpdate::OnDownLoadingFile(engine::Component* host, LoadFileInfo fileInfo, ByteProgress nCallBackBar,
                                  BytesDone endLoaded) {
  std::string relative = RelativePath(fileInfo);
  if (!IsSafeResourceName(relative, "download")) {
    if (endLoaded) endLoaded(std::nullopt);
    return;
  }
  const std::string& base =
      fileInfo.source == FileSourceType::Server ? ResourcesUtil::SERVER_RES_URL : ResourcesUtil::STREAMING_ASSETS_URL;
  host->StartRoutine(DownLoadByte(
      base + relative,
      [fileInfo, relative, endLoaded](const std::optional<Bytes>& bytes) {
        std::optional<Bytes> stored = bytes;
        // Downloaded scripts are code: only bytes with the listed checksum are kept.
        if (stored && !fileInfo.md5.empty()) {
          std::string actual = HelperUtil::GetMd5Str32(*stored).value_or("");
          if (!SameMd5(actual, fileInfo.md5)) {
            Logger::LogError("[http] checksum mismatch for " + relative + ": listed " + fileInfo.md5 + ", got " + actual);
            stored.reset();
          }
        }
        if (stored && !OnWriteLocalFile(relative, *stored)) stored.reset();
        if (endLoaded) endLoaded(stored);
      },
      std::move(nCallBackBar), ListedSizeLimit(fileInfo)));
}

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

engine::Routine ResUpdate::DownLoad(std::string url, BytesDone endLoaded, FractionProgress barHandle) {
  auto request = WebRequest::Get(url);
  request->Send();
  while (!request->IsDone()) {
    if (barHandle) barHandle(request->DownloadProgress());
    co_await NextFrame{};
  }
  if (request->Result() == WebRequestResult::Success && !request->Data().empty()) {
    if (barHandle) barHandle(1.0f);
    co_await NextFrame{};
    if (endLoaded) endLoaded(request->TakeData());
  } else {
    if (endLoaded) endLoaded(std::nullopt);
  }
  request->Dispose();
}

engine::Routine ResUpdate::DownLoadByte(std::string url, BytesDone endLoaded, ByteProgress barHandle,
                                        uint64_t maxBodyBytes) {
  auto request = WebRequest::Get(url);
  request->SetMaxBodyBytes(maxBodyBytes);
  request->Send();
  while (!request->IsDone()) {
    if (barHandle) barHandle(request->DownloadedBytes());
    co_await NextFrame{};
  }
  WebRequestResult result = request->Result();
  bool failed = result == WebRequestResult::ProtocolError || result == WebRequestResult::ConnectionError ||
                request->Data().empty();
  if (!failed) {
    if (barHandle) barHandle(request->DownloadedBytes());
    co_await NextFrame{};
    if (endLoaded) endLoaded(request->TakeData());
  } else {
    if (endLoaded) endLoaded(std::nullopt);
  }
  request->Dispose();
}

bool ResUpdate::OnWriteLocalFile(const std::string& file, const Bytes& data) {
  if (data.empty()) return true;
  if (!IsSafeResourceName(file, "write")) return false;
  JsonResTool::CreateFolder(file, ResourcesUtil::LOCAL_RES_PATH);
  std::string error;
  // A flush per file costs more than its download; the local list that records the file is
  // written durably afterwards.
  if (!engine::WriteFileAtomically(ResourcesUtil::LOCAL_RES_PATH + file, data, error, /*durable=*/false)) {
    Logger::LogError("cannot write " + file + ": " + error);
    return false;
  }
  return true;
}

void ResUpdate::OnDeleteVersionFile() {
  std::error_code ec;
  fs::remove(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::CacheXmlFileName, ec);
  fs::remove(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName, ec);
  GameInfo::Single().OnClear();
}

void ResUpdate::OnDownloadHotfix(engine::Component* host, const std::string& version, FractionProgress barHandle,
                                 BytesDone callFunc) {
  host->StartRoutine(DownLoad(ResourcesUtil::SERVER_RES_URL + version + ".zip", std::move(callFunc),
                              std::move(barHandle)));
}

engine::Routine ResUpdate::OnDownloadZip(std::string url, std::string path, RangeProgress nCallBackBar,
                                         TextDone nComplete, int64_t listedBytes) {
  // The engine asks for the bytes after the partial file's length and appends them as they
  // arrive (starting the file again when the server sends it whole); nothing is held in memory.
  auto request = WebRequest::Get(url);
  request->SetResumeFile(path);
  if (listedBytes > 0) request->SetMaxBodyBytes(uint64_t(listedBytes));
  request->Send();
  auto report = [&] {
    int64_t offset = int64_t(request->ResumedFrom());
    if (nCallBackBar) nCallBackBar(offset + int64_t(request->DownloadedBytes()), offset + int64_t(request->DeclaredLength()));
  };
  while (!request->IsDone()) {
    if (request->DownloadedBytes() > 0) report();
    co_await NextFrame{};
  }
  bool ok = request->Result() == WebRequestResult::Success;
  if (ok) report();
  // A partial file keeps what arrived, for the next resume.
  if (!ok) Logger::LogError("[http] zip download failed: " + url + " " + request->Error());
  request->Dispose();
  if (nComplete) nComplete(ok ? std::optional<std::string>(path) : std::nullopt);
}

void ResUpdate::MergeVersionFile(const std::string& versionPath) {
  std::error_code ec;
  if (!fs::exists(versionPath, ec)) return;
  std::ifstream in(versionPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (!bytes.empty()) {
    FileInfoDictionary dict;
    try {
      JsonResTool::LoadPathFile(FileSourceType::Downloaded, AsBytes(bytes), dict);
      JsonResTool::BuildPathDictFile(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName, dict);
      if (auto* loader = LoaderManager::Instance()) loader->OnChangeLoadFiles(dict);
    } catch (const std::exception& e) {
      Logger::LogError("unreadable version file " + versionPath + ": " + e.what());
    }
  }
  fs::remove(versionPath, ec);
}

engine::Routine ResUpdate::UnZipResource(std::string filePath, std::string unZipPath, std::string versionPath,
                                         Done complete) {
  std::error_code ec;
  if (!filePath.empty() && fs::exists(filePath, ec)) {
    auto waiting = std::make_shared<std::atomic<bool>>(true);
    ZipHelper::UnZipAsync(filePath, unZipPath, [waiting] { waiting->store(false); });
    while (waiting->load()) co_await NextFrame{};
    co_await engine::EndOfFrame{};
  }
  MergeVersionFile(versionPath);
  if (!filePath.empty()) fs::remove(filePath, ec);
  if (complete) complete();
}

void ResUpdate::HoldUnZipResource(const std::string& filePath, const std::string& unZipPath,
                                  const std::string& versionPath, const Done& complete) {
  std::error_code ec;
  if (!filePath.empty() && fs::exists(filePath, ec)) ZipHelper::UnAsyncZip(filePath, unZipPath, "", true);
  MergeVersionFile(versionPath);
  if (!filePath.empty()) fs::remove(filePath, ec);
  if (complete) complete();
}

void ResUpdate::OnDownZipBundleVersion(Done action) {
  m_ZipDownloadList.clear();
  Main* main = Main::Instance();
  if (!main) {
    if (action) action();
    return;
  }
  main->StartRoutine(OnLoadFileByte(
      ResourcesUtil::SERVER_RES_URL + "ZipBundle/" + ResourcesUtil::zipBundleVersion,
      [this, action](const std::optional<Bytes>& bytes) {
        if (bytes && !bytes->empty()) {
          try {
            for (auto& zip : JsonResTool::LoadZipBundleList(AsBytes(*bytes))) m_ZipDownloadList.push_back(zip);
          } catch (const FileListError& e) {
            Logger::LogError(std::string("[http] zip bundle list unreadable: ") + e.what());
          }
        }
        if (action) action();
      }));
}

engine::Routine ResUpdate::OnLoadFileByte(std::string filePath, BytesDone complete) {
  return OnLoadFileBuffer(std::move(filePath), nullptr, std::move(complete));
}

engine::Routine ResUpdate::OnLoadFileBuffer(std::string filePath, ByteProgress nCallBackBar, BytesDone complete) {
  auto request = WebRequest::Get(filePath);
  request->Send();
  while (!request->IsDone()) {
    if (nCallBackBar) nCallBackBar(request->DownloadedBytes());
    co_await NextFrame{};
  }
  WebRequestResult result = request->Result();
  if (complete) {
    if (result == WebRequestResult::ConnectionError || result == WebRequestResult::ProtocolError)
      complete(std::nullopt);
    else
      complete(request->Data());
  }
  request->Dispose();
}

}  // namespace sprout
