#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/assets/AssetBundleManifest.h"
#include "hotupdate/LoadFileInfo.h"
#include "hotupdate/LocalFilesListener.h"
#include "resources/ResourceInfo.h"

namespace sprout {

// Where every content file is read from (the packaged, local and server file lists), on-demand
// downloads into the data folder, and the bundle loader: one record per requested name, bundles
// loaded with their dependencies through the manifest. Main thread only.
class LoaderManager : public engine::Component, public LocalFilesListener {
 public:
  using Bytes = std::vector<uint8_t>;
  // Bytes, or none when the read or download failed.
  using MaybeBytes = std::optional<Bytes>;
  using Dictionary = std::shared_ptr<FileInfoDictionary>;
  using Complete = std::function<void()>;
  using BytesHandler = std::function<void(const MaybeBytes&)>;
  using Loaded = std::function<void(const ResourceInfoPtr&)>;

  static inline const std::string AssetBundlePath = "ab/ab";
  static inline const std::string ManifestAssetName = "AssetBundleManifest";

  LoaderManager();
  ~LoaderManager() override;
  static LoaderManager* Instance() { return m_instance; }

  const Dictionary& StreamingAssetsDic() const { return mStreamingAssetsDic; }
  const Dictionary& LocalFilesDic() const { return mLocalFilesDic; }
  const Dictionary& ServerFilesDic() const { return mServerFilesDic; }
  const std::map<std::string, ResourceInfoPtr>& LoadAssetBundlesList() const { return mLoadAssetBundlesList; }
  const std::shared_ptr<engine::AssetBundleManifest>& Manifest() const { return mAbManifes; }

  // --- the application package (routines: start them on this component) ---
  engine::Routine OnStreamingAssetsFile(std::string filePath, Complete complete);
  engine::Routine OnStreamingAssetsByte(std::string filePath, BytesHandler complete);

  // --- the local dictionary ---
  void LoadLocadVersionFile();
  void LoadLocadVersionFile(const std::string& path, FileInfoDictionary& mFilesDic);
  void CopyFilesDic(bool isHotFix);
  void UpdateLocalFilesDic(const std::string& key, LoadFileInfo fileInfo) override;
  void OnChangeLoadFiles(const FileInfoDictionary& hotFixDic) override;
  void OnDownloadFiles(const LoadFileInfo& fileInfo);

  bool OnCheckLocalFile(const std::string& filePath) const;
  bool CheckLocalFiles(const std::string& key) const;
  std::string GetResourceRootPath(const std::string& path) const;

  // --- on-demand downloads ---
  engine::Routine OnDownLoadServerFile(std::string abPath, Complete complete);
  void OnDownLoadResource(const std::string& abPath, Complete complete);
  engine::Routine OnDownLoadResourceFile(std::string abPath, Complete complete);
  engine::Routine OnDownLoad(std::string url, BytesHandler endLoaded);
  // Writes data to L + file atomically, making the folders on the way; false when nothing was
  // written (no data, or a refused name). A failing write throws.
  bool ReplaceLocalRes(const std::string& file, const MaybeBytes& data);
  void OnLocalServerFile(const std::string& name);

  // --- bundles ---
  void InitAssetBundles();
  void UpdateAssetBundleManifest(Dictionary ServerFilesDic);
  ResourceInfoPtr OnLoadResourceInfo(const std::string& path);
  void SynLoadBundles(const std::string& path, Loaded loaded);
  engine::Routine SynLoadAssetBundles(std::string path, Loaded loaded);
  void LocadAllDependencies(const engine::AssetBundlePtr& ab);
  ResourceInfoPtr OnLoadInfo(const std::string& path);
  ResourceInfoPtr LoadBytesFileInfo(const std::string& path);
  void UnloadBundle(const std::string& name);
  void ClearBundles();

 private:
  // The manifest object goes with the manifest bundle when that is released or cleared.
  bool HasManifest() const { return mAbManifes && !mAbManifes->Destroyed(); }
  // The file behind a name: its folder prefix (GetResourceRootPath) plus the name.
  std::string FilePath(const std::string& path) const { return GetResourceRootPath(path) + path; }
  // Downloads a file of the server list into memory; none unless its bytes
  // have the listed MD5 and stay within the listed size.
  engine::Routine OnDownLoadListed(std::string name, BytesHandler endLoaded);
  // Loads a bundle now; its dependencies too unless the caller is loading them already.
  ResourceInfoPtr LoadBundle(const std::string& path, bool withDependencies);
  // Loads the bundle file into the record across frames.
  engine::Routine LoadAcrossFrames(std::string path, ResourceInfoPtr record, Loaded loaded);

  static inline LoaderManager* m_instance = nullptr;

  Dictionary mStreamingAssetsDic;
  Dictionary mLocalFilesDic;
  Dictionary mServerFilesDic;
  std::map<std::string, ResourceInfoPtr> mLoadAssetBundlesList;
  std::shared_ptr<engine::AssetBundleManifest> mAbManifes;
  // Names whose across-frame load is under way.
  std::set<std::string> mLoading;
};

}  // namespace sprout
