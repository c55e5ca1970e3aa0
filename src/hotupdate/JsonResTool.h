#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "hotupdate/LoadFileInfo.h"
#include "hotupdate/ZipFileInfo.h"
#include "hotupdate/ZipHotfix.h"

namespace sprout {

// A file-list document or zip list that cannot be read: bad compression, not UTF-8 JSON, a
// missing member or a member of the wrong JSON type.
class FileListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading and writing the version and file-list files (the runtime side), and building them from
// a content tree (the publishing side, in publish/).
class JsonResTool {
 public:
  using FileSourceType = sprout::FileSourceType;
  using LoadFileInfo = sprout::LoadFileInfo;
  using ZipFileInfo = sprout::ZipFileInfo;
  using ZipHotfix = sprout::ZipHotfix;
  // Members keep the order they were written in.
  using Json = nlohmann::ordered_json;
  using Complete = std::function<void()>;

  struct PackOrder {
    std::string name;
    int32_t weight = 0;
    int32_t level = 0;
  };

  static inline bool isZip = true;
  static inline std::optional<Json> jsonData;
  static inline FileInfoDictionary cacheData;
  static inline std::mutex mLockGo;

  static inline const std::vector<std::string> FileTypeList = {
      // Our engine's asset bundles carry no extension; "" below counts them.
      ".lua", ".assetbundle", ".ab", ".txt", ".mp3", "", ".bytes"};
  static inline const std::string XmlNodeName = "node";
  static inline const std::string NodeAttributeKey_1 = "name";
  static inline const std::string NodeAttributeKey_2 = "fName";
  static inline const std::string NodeAttributeKey_3 = "md5";
  static inline const std::string NodeAttributeKey_4 = "size";
  static inline const std::string NodeAttributeKey_5 = "level";
  static inline const std::string NodeAttributeKey_6 = "weight";
  static inline const std::string NodeAttributeSha256 = "sha256";

  // --- reading ---
  // The parsed document of a file-list file (inflated when isZip); none when the file is missing or
  // empty. Throws FileListError on a document that cannot be read.
  static std::optional<Json> LoadPathFile(const std::string& filePath);
  // Adds the records of a document to fileDic; the first record of a name wins, also over what the
  // dictionary already holds. Throws FileListError; records added before the failing one stay.
  static void LoadPathFile(FileSourceType sourceType, std::span<const uint8_t> buffer, FileInfoDictionary& fileDic);

  // The server's zip bundle list and hot-fix list (plain JSON arrays). Throws FileListError.
  static std::vector<ZipFileInfo> LoadZipBundleList(std::span<const uint8_t> buffer);
  static std::vector<ZipHotfix> LoadHotfixList(std::span<const uint8_t> buffer);

  // --- writing the local list (the one cached document) ---
  static void BuildPathFile(const std::string& xmlFilePath, const LoadFileInfo& fileDic,
                            const Complete& complete = nullptr);
  static void BuildPathDictFile(const std::string& xmlFilePath, const FileInfoDictionary& fileDict);
  // Appends one record to the cache log, once per name and run.
  static void CacheBuildPathFile(const std::string& xmlFilePath, const LoadFileInfo& fileDic,
                                 const Complete& complete = nullptr);

  // --- helpers ---
  static int32_t OnVersionNumber(const std::optional<std::string>& version);
  static std::string FileMD5Coding(const std::string& pathName);
  static bool IsResource(const std::string& resource);
  static std::optional<std::string> GetFilePathWithoutExtension(const std::string& fileName);
  static std::string CreateFolder(const std::string& sourcePath, const std::string& rootPath);
  static std::string CreateFolder(const std::string& sourcePath, const std::string& rootPath, int32_t endNumber);
  static std::string LoadConfigFile(const std::string& localPath, const std::string& strExtension);
  static void SaveConfigFile(const std::string& localPath, const std::string& josnData);

  // The record object of the document (six string members in their fixed order) and the size text.
  static Json RecordObject(const LoadFileInfo& info);
  static std::string SizeText(float kibibytes);

  // --- publishing side (publish/JsonResToolPublish.cpp) ---
  // Scans a folder tree into the three dictionaries; isHotFix is carried down and nothing more.
  static void GetFileInfo(const std::string& folder, FileInfoDictionary& allFileDic,
                          FileInfoDictionary& streamAssetsFileDic, FileInfoDictionary& luaFileDic,
                          const std::string& rootPath, bool isHotFix);
  // A complete document from a dictionary; nothing for an empty one.
  static void BuildPathFile(const std::string& xmlFilePath, const FileInfoDictionary& fileDic);
  // Ready-made record objects merged into the cached document.
  static void BuildPathFile(const std::string& xmlFilePath, const Json& cacheData);
  static void CopyFolder(const std::string& sourceFolder, const std::string& destFolder);

  // The bytes of a document as stored: JSON text, compressed when isZip.
  static std::vector<uint8_t> EncodeDocument(const Json& document);
  // A document's bytes back, inflated within the inflate cap when isZip. Throws FileListError.
  static Json DecodeDocument(std::span<const uint8_t> buffer);

  // The one cached document, loaded on first use; none when the file is missing and not created.
  static Json* CachedDocument(const std::string& xmlFilePath, bool createWhenMissing);

 private:
  static void RaiseLength(Json& document, size_t by);
  static void MergeRecord(Json& document, Json record);
  // Encodes and atomically replaces the file; failures reach the caller.
  static void WriteDocument(const std::string& xmlFilePath, const Json& document);
};

}  // namespace sprout
