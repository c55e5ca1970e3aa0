/*
 * Turns a content folder into a published version folder: staged files, their hash list, hot-fix
 * and bundle zips with lists, and optionally the StreamingAssets of an app package. PublishRun
 * does the work in a fixed order and keeps its state in members: staging fills the version folder,
 * hashing fills the dictionaries from it, splitting moves bundle files out, and the later steps
 * read what is left. Errors are thrown; once validation has passed, a failure also deletes the
 * version folder. ReadScriptCipher stands apart and supplies the key and iv for encoding scripts.
 */
#include "hotupdate/publish/Publisher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/ResourcesUtil.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/SafeRelativePath.h"
#include "hotupdate/ScriptFileCodec.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

// The first two end in '/' because they are joined as text into the "fullName" values of the
// lists, such as "ZipHotFix/1.2.zip". The staging folder lies inside the version folder and is
// removed before the sizes are summed up.
constexpr const char* kHotfixFolder = "ZipHotFix/";
constexpr const char* kBundleFolder = "ZipBundle/";
constexpr const char* kStagingFolder = ".publish-staging";

// Texts from the command line that become one folder or file name.
void RequireSafeName(const std::string& text, const std::string& what) {
  // No separator is in the permitted set, so the text stays a single path part: "1.0.2" passes,
  // "a/b" does not. "." and ".." consist of permitted characters and need their own test, as they
  // would point to another folder.
  const bool valid = !text.empty() && text != "." && text != ".." &&
                     text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
                         std::string::npos;
  if (!valid) throw PublishError(what + " \"" + text + "\" may hold only letters, digits, '.', '_' and '-'");
}

// A '/'-separated path that stays below its root.
std::vector<uint8_t> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PublishError("cannot read " + file.string());
  // Stream buffer iterators deliver raw bytes, whitespace included. An empty file gives an empty
  // vector and is no error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers opening, writing and flushing, since a stream that has failed stays failed.
  // The explicit flush matters: an error that first shows up in the destructor would go unnoticed.
  if (!out.flush()) throw PublishError("cannot write " + file.string());
}

void WriteText(const fs::path& file, const std::string& text) { WriteWhole(file, {text.begin(), text.end()}); }

// Where a record's file lives below its package root: its name plus its file's extension.
std::string StoragePath(const LoadFileInfo& info) {
  // The record name "ab/ui/login" with the file name "login.x" gives "ab/ui/login.x". A file name
  // without a dot adds nothing.
  const size_t dot = info.fullName.rfind('.');
  return info.name + (dot == std::string::npos ? "" : info.fullName.substr(dot));
}

// With start position 0, rfind can match only at the beginning, so the rest of the text is not
// searched.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Content files in a stable order, without dot-folders and editor ".meta" files.
std::vector<std::string> ContentFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && StartsWith(name, ".")) {
      // Without this call the iterator would still descend into the dot-folder. Only folders are
      // skipped by the dot; a plain file whose name starts with one is kept.
      it.disable_recursion_pending();
      continue;
    }
    // generic_string uses '/' on every platform, which the "Lua/" and "ab/" prefix tests rely on.
    if (it->is_regular_file() && !EndsWith(name, ".meta")) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Needed because JsonResTool::BuildPathFile writes no file for an empty dictionary, while the app
// package gets both of its lists even without entries.
void WriteEmptyList(const fs::path& file) {
  fs::create_directories(file.parent_path());
  const auto bytes = JsonResTool::EncodeDocument(JsonResTool::Json{{"length", 0}, {JsonResTool::XmlNodeName, JsonResTool::Json::array()}});
  WriteWhole(file, bytes);
}

// A zip of the given records (copied from root at their storage paths, entry names relative to
// entryRoot) with its own file list at the archive's root.
void PackRecords(const fs::path& root, const FileInfoDictionary& records, const std::string& entryRoot,
                 const std::string& listName, const fs::path& staging, const fs::path& zip) {
  // Leftovers from an earlier use of the folder would otherwise end up in the zip.
  fs::remove_all(staging);
  for (const auto& [name, info] : records) {
    const std::string stored = StoragePath(info);
    // entryRoot is cut off by length alone, without a comparison, so the caller must make sure
    // that each stored path starts with it: "ab/ui/a.x" with "ab/" becomes the entry "ui/a.x", and
    // "" keeps the whole path. The list written below keeps the full record names.
    const fs::path target = staging / stored.substr(entryRoot.size());
    fs::create_directories(target.parent_path());
    fs::copy_file(root / stored, target);
  }
  fs::create_directories(staging);
  JsonResTool::BuildPathFile((staging / listName).string(), records);
  fs::create_directories(zip.parent_path());
  if (!ZipHelper::ZipDirectory(staging.string(), zip.string())) throw PublishError("cannot pack " + zip.string());
  fs::remove_all(staging);
}

// One publishing run. The object keeps references to the options and the progress function, so
// both must outlive it, and its dictionaries and summary only accumulate, so it is good for a
// single Publish call.
class PublishRun {
 public:
  PublishRun(const PublishOptions& options, const Publisher::Progress& progress) : options_(options), progress_(progress) {}

  PublishSummary Publish() {
    const auto started = std::chrono::steady_clock::now();
    // Stays outside the try block: when Validate refuses because the version exists already, the
    // handler below must not delete that version.
    Validate();
    try {
      StageContent();
      Report("hash", 0, 1);
      // The staged copy is hashed and not the source folder, so sizes and MD5 values describe the
      // encoded scripts as they are served.
      JsonResTool::GetFileInfo(versionDir_.string(), all_, streamAssets_, lua_, versionDir_.string() + "/", options_.hotfix);
      Report("hash", 1, 1);
      // Has to run before the list and the hot-fix are made, so that files delivered in a bundle
      // appear in neither. The emptiness test follows it, so content made up of bundle files alone
      // is refused.
      SplitBundles();
      if (all_.empty()) throw PublishError("the content folder holds no resource files");
      JsonResTool::BuildPathFile((versionDir_ / ResourcesUtil::ServerXmlFileName).string(), all_);
      PublishHotfixes();
      PublishBundles();
      // Comes after the other outputs, so the app package is not touched until the version's list
      // and zips have been written.
      FillApp();
      fs::remove_all(versionDir_ / kStagingFolder);
    } catch (...) {
      std::error_code ec;
      // The error_code overload does not throw on a file system error, so a failed cleanup does
      // not replace the original exception that is rethrown next.
      fs::remove_all(versionDir_, ec);
      throw;
    }
    summary_.versionFolder = versionDir_.string();
    // files counts the records left after bundles were split off, while bytes sums every regular
    // file in the version folder, including zips, lists and bundle files. The two do not describe
    // the same set.
    summary_.files = all_.size();
    for (const auto& e : fs::recursive_directory_iterator(versionDir_)) {
      if (e.is_regular_file()) summary_.bytes += e.file_size();
    }
    summary_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return summary_;
  }

 private:
  void Report(const std::string& stage, size_t done, size_t total) {
    if (progress_) progress_(stage, done, total);
  }

  // Sets versionDir_ and baseDir_ and checks the options. Deleting an existing version is the last
  // step, so a wrong option further up leaves the old version in place.
  void Validate() {
    if (!fs::is_directory(options_.contentFolder)) throw PublishError("no content folder " + options_.contentFolder);
    if (options_.outputFolder.empty()) throw PublishError("no output folder given");
    RequireSafeName(options_.version, "version");
    RequireSafeName(options_.platform, "platform");
    versionDir_ = fs::path(options_.outputFolder) / options_.platform / options_.version;
    if (options_.baseVersion) {
      RequireSafeName(*options_.baseVersion, "base version");
      baseDir_ = fs::path(options_.outputFolder) / options_.platform / *options_.baseVersion;
      // With replace set, the base folder would be the one deleted below, before it could be
      // compared.
      if (*options_.baseVersion == options_.version) throw PublishError("the base version is the version itself");
      if (!fs::is_regular_file(*baseDir_ / ResourcesUtil::ServerXmlFileName)) {
        throw PublishError("no published version at " + baseDir_->string());
      }
    }
    for (const auto& bundle : options_.bundles) {
      RequireSafeName(bundle.name, "bundle name");
      // The "ab/" start is a precondition of PackRecords, which cuts those three characters from
      // each bundle entry.
      if (!StartsWith(bundle.folder, "ab/") || !IsSafeRelative(bundle.folder)) {
        throw PublishError("bundle folder \"" + bundle.folder + "\" must lie below ab/ in the content folder");
      }
    }
    if (!options_.appFolder.empty() && !fs::is_directory(options_.appFolder)) {
      throw PublishError("no app package at " + options_.appFolder);
    }
    if (fs::exists(versionDir_)) {
      if (!options_.replace) throw PublishError(versionDir_.string() + " exists already (--replace replaces it)");
      fs::remove_all(versionDir_);
    }
  }

  // The content as served: scripts below Lua/ encoded to ".bytes", everything else as it is.
  void StageContent() {
    const fs::path content(options_.contentFolder);
    const auto files = ContentFiles(content);
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string& rel = files[i];
      if (StartsWith(rel, "Lua/") && EndsWith(rel, ".lua")) {
        // Four characters are the length of ".lua": "Lua/ui/main.lua" is stored as
        // "Lua/ui/main.bytes".
        const fs::path target = versionDir_ / (rel.substr(0, rel.size() - 4) + ".bytes");
        // In the sorted order "main.bytes" comes before "main.lua", so a ready-made file of that
        // name is already staged here and would be overwritten without this test.
        if (fs::exists(target)) throw PublishError("both " + rel + " and its .bytes form are in the content folder");
        WriteWhole(target, ScriptFileCodec::Encode(ReadWhole(content / rel), options_.scriptKey, options_.scriptIv));
        ++summary_.scripts;
      } else {
        const fs::path target = versionDir_ / rel;
        if (fs::exists(target)) throw PublishError("both " + rel + " and a script encoded to it are in the content folder");
        fs::create_directories(target.parent_path());
        fs::copy_file(content / rel, target);
      }
      Report("copy", i + 1, files.size());
    }
  }

  // Moves the records below each bundle's folder from all_ and streamAssets_ into bundles_. A file
  // goes to the first bundle that matches; if folders overlap, a later bundle sees only what is
  // left and is refused when that is nothing.
  void SplitBundles() {
    for (const auto& bundle : options_.bundles) {
      FileInfoDictionary& records = bundles_[bundle.name];
      // The closing slash keeps "ab/ui" from also taking files below "ab/ui2/".
      const std::string prefix = bundle.folder.back() == '/' ? bundle.folder : bundle.folder + "/";
      for (auto it = all_.begin(); it != all_.end();) {
        if (StartsWith(it->first, prefix)) {
          records.insert(*it);
          // Must come before the erase on all_, which invalidates the iterator that supplies the
          // key; that erase then returns the next position to go on from.
          streamAssets_.erase(it->first);
          it = all_.erase(it);
        } else {
          ++it;
        }
      }
      if (records.empty()) throw PublishError("bundle " + bundle.name + " holds no files (" + bundle.folder + ")");
    }
  }

  // Carries the base version's hot-fix zips and list over, adds one zip for the current changes if
  // asked to, and writes the combined list. The new version folder thus holds all the zips its
  // list names.
  void PublishHotfixes() {
    std::vector<ZipHotfix> list;
    if (baseDir_) {
      const fs::path baseList = *baseDir_ / kHotfixFolder / ResourcesUtil::zipBundleList;
      if (fs::exists(baseList)) list = JsonResTool::LoadHotfixList(ReadWhole(baseList));
      for (const auto& hotfix : list) {
        // fullName comes from a file and is joined to both version folders, so it is checked
        // before either path is used.
        if (!IsSafeRelative(hotfix.fullName)) throw PublishError("bad hot-fix path " + hotfix.fullName + " in " + baseList.string());
        fs::create_directories((versionDir_ / hotfix.fullName).parent_path());
        fs::copy_file(*baseDir_ / hotfix.fullName, versionDir_ / hotfix.fullName);
      }
    }
    if (options_.hotfix) {
      const FileInfoDictionary changed = ChangedSinceBase();
      Report("hotfix", 0, 1);
      if (!changed.empty()) {
        const std::string fullName = std::string(kHotfixFolder) + options_.version + ".zip";
        PackRecords(versionDir_, changed, "", ResourcesUtil::hotfixServerVersion, versionDir_ / kStagingFolder / "hotfix",
                    versionDir_ / fullName);
        // Keeps one entry per version: an entry carried over for this version gives way to the new
        // one, which goes to the end of the list.
        std::erase_if(list, [&](const ZipHotfix& h) { return h.version == options_.version; });
        list.push_back({options_.version, JsonResTool::OnVersionNumber(options_.version),
                        static_cast<double>(fs::file_size(versionDir_ / fullName)), fullName});
        ++summary_.zips;
      }
      Report("hotfix", 1, 1);
    }
    // Without any hot-fix no list file is written, which is why a missing list in the base version
    // is accepted above.
    if (list.empty()) return;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& h : list) {
      // size is held as a double; the cast makes the JSON show 2048 and not 2048.0. The ordered
      // JSON type keeps the members in the order written here.
      out.push_back({{"version", h.version}, {"rank", h.rank}, {"size", static_cast<uint64_t>(h.size)}, {"fullName", h.fullName}});
    }
    WriteText(versionDir_ / kHotfixFolder / ResourcesUtil::zipBundleList, out.dump());
  }

  // Returns the records that are new or whose MD5 differs from the base version's list. Without a
  // base version everything counts as changed. Files that exist only in the base are not reported.
  FileInfoDictionary ChangedSinceBase() const {
    if (!baseDir_) return all_;
    FileInfoDictionary before;
    JsonResTool::LoadPathFile(FileSourceType::Server, ReadWhole(*baseDir_ / ResourcesUtil::ServerXmlFileName), before);
    FileInfoDictionary changed;
    for (const auto& [name, info] : all_) {
      const auto old = before.find(name);
      if (old == before.end() || old->second.md5 != info.md5) changed.emplace(name, info);
    }
    return changed;
  }

  void PublishBundles() {
    if (options_.bundles.empty()) return;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    size_t done = 0;
    for (const auto& bundle : options_.bundles) {
      // This fullName has no ".zip", unlike the one in the hot-fix list: the entry says
      // "ZipBundle/ui" for the file "ZipBundle/ui.zip".
      const std::string fullName = std::string(kBundleFolder) + bundle.name;
      // Bundles unpack into the local "ab/" folder, so their entries are named below it.
      PackRecords(versionDir_, bundles_.at(bundle.name), "ab/", ResourcesUtil::ZiploadVersion,
                  versionDir_ / kStagingFolder / ("bundle-" + bundle.name), versionDir_ / (fullName + ".zip"));
      list.push_back({{"name", bundle.name},
                      {"fullName", fullName},
                      {"size", fs::file_size(versionDir_ / (fullName + ".zip"))},
                      {"level", bundle.level}});
      ++summary_.zips;
      Report("bundles", ++done, options_.bundles.size());
    }
    WriteText(versionDir_ / kBundleFolder / ResourcesUtil::zipBundleVersion, list.dump());
  }

  // The packaged content: the non-script files with their list, the scripts as "Lua.zip" with
  // theirs. The folder is wholly the publisher's, so it is rebuilt.
  void FillApp() {
    if (options_.appFolder.empty()) return;
    const fs::path streaming = fs::path(options_.appFolder) / "StreamingAssets";
    fs::remove_all(streaming);
    fs::create_directories(streaming);
    size_t done = 0;
    // The extra step stands for packing the scripts and writing the lists. With 10 files the count
    // goes to 10 of 11 in the loop and reaches 11 at the very end.
    const size_t total = streamAssets_.size() + 1;
    for (const auto& [name, info] : streamAssets_) {
      const std::string stored = StoragePath(info);
      fs::create_directories((streaming / stored).parent_path());
      fs::copy_file(versionDir_ / stored, streaming / stored);
      Report("app", ++done, total);
    }
    if (streamAssets_.empty()) {
      WriteEmptyList(streaming / ResourcesUtil::ServerXmlFileName);
    } else {
      JsonResTool::BuildPathFile((streaming / ResourcesUtil::ServerXmlFileName).string(), streamAssets_);
    }
    // The whole staged Lua folder is packed, independent of the records in lua_; without that
    // folder no script zip is made, but a list is still written below.
    if (fs::is_directory(versionDir_ / "Lua")) {
      if (!ZipHelper::ZipDirectory((versionDir_ / "Lua").string(), (streaming / ResourcesUtil::LuaZipName).string())) {
        throw PublishError("cannot pack " + (streaming / ResourcesUtil::LuaZipName).string());
      }
    }
    if (lua_.empty()) {
      WriteEmptyList(streaming / ResourcesUtil::CacheLuaVersion);
    } else {
      JsonResTool::BuildPathFile((streaming / ResourcesUtil::CacheLuaVersion).string(), lua_);
    }
    Report("app", total, total);
  }

  const PublishOptions& options_;
  const Publisher::Progress& progress_;
  fs::path versionDir_;
  // Set only when a base version was given; its absence makes every file count as changed.
  std::optional<fs::path> baseDir_;
  // After SplitBundles, all_ and streamAssets_ no longer hold the files that moved to bundles_,
  // which is keyed by bundle name.
  FileInfoDictionary all_, streamAssets_, lua_;
  std::map<std::string, FileInfoDictionary> bundles_;
  PublishSummary summary_;
};

}  // namespace

PublishSummary Publisher::Run(const PublishOptions& options, const Progress& progress) {
  return PublishRun(options, progress).Publish();
}

// Fills key and iv, overwriting what the caller had in them. Built-in defaults are set first and
// stay when the folder name is empty, the settings file does not exist or a member is absent, so
// either value can be set without the other.
void Publisher::ReadScriptCipher(const std::string& appFolder, std::string& key, std::string& iv) {
  key = "Plomb_Ridge_Fox";
  iv = "qubel";
  const fs::path settings = fs::path(appFolder) / "build_settings.json";
  if (appFolder.empty() || !fs::exists(settings)) return;
  const auto bytes = ReadWhole(settings);
  // With exceptions turned off, a syntax error gives a discarded value, which is not an object;
  // the test below therefore catches broken JSON and a wrong top-level type alike.
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // A broken settings file would give scripts the client cannot decode: refuse rather than guess.
  if (!json.is_object()) throw PublishError(settings.string() + " is not a JSON object");
  for (const auto& [member, target] : {std::pair{"script_key", &key}, std::pair{"script_iv", &iv}}) {
    if (!json.contains(member)) continue;
    if (!json[member].is_string()) throw PublishError(settings.string() + ": \"" + member + "\" is not a string");
    *target = json[member].get<std::string>();
  }
}

}  // namespace sprout
