#include "resources/LoaderManager.h"

#include <filesystem>

#include "core/Boot.h"
#include "core/ContentUrl.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/AppPaths.h"
#include "engine/AtomicWrite.h"
#include "engine/WebRequest.h"
#include "engine/assets/FileBytes.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListedFile.h"
#include "hotupdate/ResourceName.h"
#include "hotupdate/SignedList.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

// Reads a file list into a dictionary; a damaged list keeps what was read before the damage.
void ReadFileList(FileSourceType source, const std::vector<uint8_t>& bytes, FileInfoDictionary& dictionary,
                  const std::string& where) {
  try {
    JsonResTool::LoadPathFile(source, bytes, dictionary);
  } catch (const FileListError& e) {
    Logger::LogError("File list " + where + " cannot be read: " + e.what());
  }
}

// Awaitables are named locals throughout: g++ 12 destroys some temporaries of a co_await twice.
engine::Routine AwaitRequest(std::shared_ptr<engine::WebRequest> request) {
  request->Send();
  while (!request->IsDone()) co_await engine::NextFrame{};
}

LoaderManager::MaybeBytes BodyOf(const engine::WebRequest& request) {
  // A failed request gives none, while a successful empty body gives an empty vector, so callers
  // can tell the two apart.
  if (request.Result() != engine::WebRequestResult::Success) return std::nullopt;
  return LoaderManager::Bytes(request.Data().begin(), request.Data().end());
}

}  // namespace

LoaderManager::LoaderManager() {
  m_instance = this;
  InitAssetBundles();
}

LoaderManager::~LoaderManager() {
  // A newer loader may have taken the slot already, and destroying an older one must not clear it.
  if (m_instance == this) m_instance = nullptr;
}

engine::Routine LoaderManager::OnStreamingAssetsFile(std::string filePath, Complete complete) {
  auto request = engine::WebRequest::Get(filePath);
  engine::Routine transfer = AwaitRequest(request);
  co_await transfer;
  auto body = BodyOf(*request);
  if (body && SignedList::Required()) {
    std::optional<std::string> signature;
    engine::Routine fetch = SignedList::FetchSignature(filePath, [&signature](const auto& s) { signature = s; });
    co_await fetch;
    // An unsigned packaged list is read as no list: every file then comes from the server.
    if (!SignedList::Trusted(filePath, ListRole::PackagedList, *body, signature)) body.reset();
  }
  if (body) {
    mStreamingAssetsDic->clear();
    if (!body->empty()) ReadFileList(FileSourceType::StreamingAssets, *body, *mStreamingAssetsDic, filePath);
  }
  if (complete) complete();
}

engine::Routine LoaderManager::OnStreamingAssetsByte(std::string filePath, BytesHandler complete) {
  auto request = engine::WebRequest::Get(filePath);
  engine::Routine transfer = AwaitRequest(request);
  co_await transfer;
  if (complete) complete(BodyOf(*request));
}

void LoaderManager::LoadLocadVersionFile() {
  LoadLocadVersionFile(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName, *mLocalFilesDic);
}

void LoaderManager::LoadLocadVersionFile(const std::string& path, FileInfoDictionary& mFilesDic) {
  auto bytes = engine::ReadFileBytes(path);
  // A missing or empty file adds nothing and is not an error here.
  if (bytes && !bytes->empty()) ReadFileList(FileSourceType::Downloaded, *bytes, mFilesDic, path);
}

// Without a hot fix both members point to one dictionary from then on, so a later change through
// either shows in both. With a hot fix the packaged records only fill gaps: packaged {a, b} and
// local {b from the data folder} give {a packaged, b from the data folder}.
void LoaderManager::CopyFilesDic(bool isHotFix) {
  if (!isHotFix) {
    mLocalFilesDic = mStreamingAssetsDic;
    return;
  }
  for (auto& [name, record] : *mStreamingAssetsDic) mLocalFilesDic->try_emplace(name, record);
}

void LoaderManager::UpdateLocalFilesDic(const std::string& key, LoadFileInfo fileInfo) {
  // GetResourceRootPath chooses the folder by this field, so the record must say Downloaded
  // whatever the caller passed. An existing record under the key is replaced.
  fileInfo.source = FileSourceType::Downloaded;
  (*mLocalFilesDic)[key] = std::move(fileInfo);
}

void LoaderManager::OnChangeLoadFiles(const FileInfoDictionary& hotFixDic) {
  // Filed under the record's own name rather than the incoming key, replacing an existing record
  // and keeping its source as given.
  for (auto& [key, record] : hotFixDic) (*mLocalFilesDic)[record.name] = record;
}

// An existing record wins here, unlike in UpdateLocalFilesDic and OnChangeLoadFiles.
void LoaderManager::OnDownloadFiles(const LoadFileInfo& fileInfo) { mLocalFilesDic->try_emplace(fileInfo.name, fileInfo); }

bool LoaderManager::OnCheckLocalFile(const std::string& filePath) const { return mLocalFilesDic->count(filePath) > 0; }

static bool IsDevelopBuild() {
  Boot* main = Boot::Instance();
  return main && main->projectType == EProjectType::Develop;
}

// A develop build accepts any name, listed or not; use OnCheckLocalFile when the list itself must
// decide.
bool LoaderManager::CheckLocalFiles(const std::string& key) const { return IsDevelopBuild() || OnCheckLocalFile(key); }

std::string LoaderManager::GetResourceRootPath(const std::string& path) const {
  auto it = mLocalFilesDic->find(path);
  // An unlisted name gets an empty prefix, so FilePath then returns the bare name.
  if (it == mLocalFilesDic->end()) return "";
  if (it->second.source == FileSourceType::StreamingAssets) return engine::AppPaths::streamingAssetsFolder + "/";
  return ResourcesUtil::LOCAL_RES_PATH;
}

engine::Routine LoaderManager::OnDownLoad(std::string url, BytesHandler endLoaded) {
  auto request = engine::WebRequest::Get(url);
  engine::Routine transfer = AwaitRequest(request);
  co_await transfer;
  MaybeBytes body = BodyOf(*request);
  // The body was copied out, so the handler does not depend on this reference to the request.
  request.reset();
  if (endLoaded) endLoaded(body);
}

engine::Routine LoaderManager::OnDownLoadListed(std::string name, BytesHandler endLoaded) {
  MaybeBytes body;
  auto listed = mServerFilesDic->find(name);
  if (listed == mServerFilesDic->end()) {
    // Nothing to check the bytes against.
    Logger::LogError("[http] " + name + " not downloaded: the server list has no record of it");
  } else {
    const LoadFileInfo record = listed->second;
    auto request = engine::WebRequest::Get(ResourcesUtil::SERVER_RES_URL + EncodeContentPath(name));
    request->SetMaxBodyBytes(ListedFile::BodyLimit(record));
    // A signed list's SHA-256 decides where it gives one: a crafted file can match an MD5.
    const bool bySha256 = !record.sha256.empty();
    const std::string& listed = bySha256 ? record.sha256 : record.md5;
    if (bySha256 ? request->SetExpectedSha256(listed) : request->SetExpectedMd5(listed)) {
      engine::Routine transfer = AwaitRequest(request);
      co_await transfer;
      body = BodyOf(*request);
      if (!body) Logger::LogError("[http] " + name + " not stored: " + request->Error());
    } else {
      Logger::LogError("[http] " + name + " not downloaded: its listed " + (bySha256 ? "sha256" : "md5") + " \"" +
                       listed + "\" is unusable");
    }
  }
  if (endLoaded) endLoaded(body);
}

bool LoaderManager::ReplaceLocalRes(const std::string& file, const MaybeBytes& data) {
  if (!data || data->empty() || !IsSafeResourceName(file, "writing a downloaded file")) return false;
  fs::path target = fs::path(ResourcesUtil::LOCAL_RES_PATH + file);
  // Existing folders are fine, but a failure throws, as a failed write does, and then the calling
  // routine does not reach its completion callback.
  fs::create_directories(target.parent_path());
  std::string error;
  if (!engine::WriteFileAtomically(target.string(), std::string_view(reinterpret_cast<const char*>(data->data()), data->size()),
                                   error))
    throw std::runtime_error("cannot write " + target.string() + ": " + error);
  return true;
}

void LoaderManager::OnLocalServerFile(const std::string& name) {
  auto it = mServerFilesDic->find(name);
  // A name the server list does not hold is not recorded, so lookups in the local list still miss
  // it.
  if (it == mServerFilesDic->end()) return;
  JsonResTool::CacheBuildPathFile(ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::CacheXmlFileName, it->second);
  OnDownloadFiles(it->second);
}

engine::Routine LoaderManager::OnDownLoadServerFile(std::string abPath, Complete complete) {
  if (IsSafeResourceName(abPath, "a download")) {
    MaybeBytes bytes;
    engine::Routine download = OnDownLoadListed(abPath, [&bytes](const MaybeBytes& b) { bytes = b; });
    co_await download;
    ReplaceLocalRes(abPath, bytes);
    if (bytes) OnLocalServerFile(abPath);
  }
  if (complete) complete();
}

void LoaderManager::OnDownLoadResource(const std::string& abPath, Complete complete) {
  if (abPath.empty()) {
    if (complete) complete();
    return;
  }
  StartRoutine(OnDownLoadResourceFile(abPath, std::move(complete)));
}

static std::string WithoutBundleFolder(std::string name) {
  for (size_t at; (at = name.find("ab/")) != std::string::npos;) name.erase(at, 3);
  return name;
}

engine::Routine LoaderManager::OnDownLoadResourceFile(std::string abPath, Complete complete) {
  std::vector<std::string> work{abPath};
  if (HasManifest()) {
    for (const std::string& dependency : mAbManifes->GetAllDependencies(WithoutBundleFolder(abPath))) {
      std::string name = "ab/" + dependency;
      if (!mLocalFilesDic->count(name) && mServerFilesDic->count(name)) work.push_back(name);
    }
  }
  while (!work.empty()) {
    co_await engine::EndOfFrame{};
    std::string name = work.front();
    MaybeBytes bytes;
    if (IsSafeResourceName(name, "a download")) {
      engine::Routine download = OnDownLoadListed(name, [&bytes](const MaybeBytes& b) { bytes = b; });
      co_await download;
    }
    ReplaceLocalRes(name, bytes);
    if (bytes) OnLocalServerFile(name);
    work.erase(work.begin());
    if (work.empty() && complete) complete();
  }
}

}  // namespace sprout
