// The publishing side of JsonResTool: building file lists from a content tree on the developer's
// machine.
#include <algorithm>
#include <filesystem>

#include "hotupdate/JsonResTool.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

// directory_iterator gives entries in no fixed order. Sorting by path makes the file lists come
// out the same on each run, and decides which of two files with the same key is met first.
std::vector<fs::directory_entry> SortedEntries(const std::string& folder) {
  std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  return entries;
}

// The path below the root; only a leading root is removed, so a folder that repeats the root's
// name deeper down keeps it.
std::string RelativeTo(std::string fullPath, std::string rootPath) {
  std::replace(fullPath.begin(), fullPath.end(), '\\', '/');
  std::replace(rootPath.begin(), rootPath.end(), '\\', '/');
  // With root "out/1.2/" the path "out/1.2/ab/ui.png" becomes "ab/ui.png". A root without its
  // final slash gives the same, as the next line drops the slash left in front.
  if (!rootPath.empty() && fullPath.compare(0, rootPath.size(), rootPath) == 0) fullPath.erase(0, rootPath.size());
  if (!fullPath.empty() && fullPath.front() == '/') fullPath.erase(0, 1);
  return fullPath;
}

// The key: the relative path without the extension of its last part. A dot in a folder name is
// not an extension ("ab.v2/bundle" keeps its whole path).
std::string KeyOf(const std::string& relative) {
  // For "ab.v2/bundle" the last part starts at 6 and the last dot is at 2, so that dot belongs to
  // the folder and the path is returned whole.
  const size_t segment = relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/') + 1;
  const size_t dot = relative.rfind('.');
  if (dot == std::string::npos || dot < segment) return relative;
  return relative.substr(0, dot);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Walks the tree depth first and adds one record per resource file to allFileDic, and the same
// record to either the script or the asset dictionary. The three are filled, not cleared, so
// callers start with empty ones.
void JsonResTool::GetFileInfo(const std::string& folder, FileInfoDictionary& allFileDic,
                              FileInfoDictionary& streamAssetsFileDic, FileInfoDictionary& luaFileDic,
                              const std::string& rootPath, bool isHotFix) {
  const auto entries = SortedEntries(folder);
  for (const auto& entry : entries) {
    // Folders starting with a dot are left out with all they hold, which also keeps a staging
    // folder of that kind out of the lists.
    if (entry.is_directory() && entry.path().filename().string().rfind('.', 0) != 0) {
      GetFileInfo(entry.path().string(), allFileDic, streamAssetsFileDic, luaFileDic, rootPath, isHotFix);
    }
  }
  for (const auto& entry : entries) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string fullPath = entry.path().string();
    const std::string relative = RelativeTo(fullPath, rootPath);
    if (!IsResource(fullPath) || name == "build_info" || name == "Lua.zip" || name == "lua-version.bytes") continue;
    // A manifest keeps its extension in the key. Otherwise "ab/ui.manifest" and "ab/ui" would both
    // get "ab/ui", and one of them would be lost.
    const std::string key = EndsWith(name, ".manifest") ? relative : KeyOf(relative);
    // The first file with a key wins: of "a.json" and "a.png" in one folder only "a.json" is
    // recorded.
    if (allFileDic.count(key) || !IsResource(name)) continue;
    // The size is kept in units of 1024 bytes, so a 2048-byte file is recorded as 2.0.
    LoadFileInfo info{key,
                      name,
                      FileMD5Coding(fullPath),
                      FileSourceType::StreamingAssets,
                      static_cast<float>(static_cast<double>(entry.file_size()) * 0.0009765625),
                      0,
                      0,
                      ""};  // the publisher adds the SHA-256 when it signs
    allFileDic.emplace(key, info);
    if (key.find("Lua/") != std::string::npos) {
      luaFileDic.emplace(key, info);
    } else {
      streamAssetsFileDic.try_emplace(key, info);
    }
  }
}

// An empty dictionary writes no file at all; a caller that needs an empty list must write it
// itself.
void JsonResTool::BuildPathFile(const std::string& xmlFilePath, const FileInfoDictionary& fileDic) {
  if (fileDic.empty()) return;
  Json nodes = Json::array();
  for (const auto& [name, info] : fileDic) {
    Json record = RecordObject(info);
    // The dictionary key, not the name inside the record, is what ends up in the file.
    record[NodeAttributeKey_1] = name;
    nodes.push_back(std::move(record));
  }
  WriteDocument(xmlFilePath, Json{{"length", fileDic.size()}, {XmlNodeName, std::move(nodes)}});
}

// Merges records into an existing list. All of them are checked first, so one bad record throws
// before the cached document is touched.
void JsonResTool::BuildPathFile(const std::string& xmlFilePath, const Json& cacheData) {
  if (!cacheData.is_array()) throw FileListError("records to merge are not a JSON array");
  for (const Json& record : cacheData) {
    if (!record.is_object() || !record.contains(NodeAttributeKey_1)) {
      throw FileListError("a record to merge has no \"name\"");
    }
  }
  // A null document means there is nothing to merge into, and the call ends without writing.
  Json* document = CachedDocument(xmlFilePath, false);
  if (!document) return;
  RaiseLength(*document, cacheData.size());
  for (const Json& record : cacheData) MergeRecord(*document, record);
  WriteDocument(xmlFilePath, *document);
}

void JsonResTool::CopyFolder(const std::string& sourceFolder, const std::string& destFolder) {
  fs::create_directories(destFolder);
  const auto entries = SortedEntries(sourceFolder);
  for (const auto& entry : entries) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const fs::path target = fs::path(destFolder) / name;
    // copy_file without options fails when the target exists, so the old copy goes first. For
    // ".meta" files the removal is the whole step: a stale copy vanishes and no new one is made.
    fs::remove(target);
    if (name.find(".meta") == std::string::npos) fs::copy_file(entry.path(), target);
  }
  for (const auto& entry : entries) {
    if (entry.is_directory()) CopyFolder(entry.path().string(), (fs::path(destFolder) / entry.path().filename()).string());
  }
}

}  // namespace sprout
