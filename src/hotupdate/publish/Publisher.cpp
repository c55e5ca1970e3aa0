/*
 * Publishes one version of the game content: it validates the options, copies the content with
 * scripts encoded into a version folder, hashes it, and writes the file list, patches, hot-fix
 * zips, bundles and optionally the app package. PublishRun does this in one fixed sequence over
 * shared dictionaries that earlier steps fill or trim and later ones read, so the steps cannot be
 * reordered freely. With a signing key, each list is signed right after it is written. A failure
 * while building removes the version folder and passes the exception on. The static Publisher
 * functions start a run and read keys, cipher settings and earlier sequence numbers.
 */
#include "hotupdate/publish/Publisher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListStatement.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SafeRelativePath.h"
#include "hotupdate/ScriptFileCodec.h"
#include "hotupdate/ZipHelper.h"
#include "hotupdate/publish/DeltaPublish.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

// Relative to the version folder, with the trailing slash included, because these are joined as
// text into the fullName values that the lists carry.
constexpr const char* kHotfixFolder = "ZipHotFix/";
constexpr const char* kBundleFolder = "ZipBundle/";
constexpr const char* kStagingFolder = ".publish-staging";
constexpr const char* kDeltaList = "delta-list.bytes";

// Texts from the command line that become one folder or file name.
void RequireSafeName(const std::string& text, const std::string& what) {
  // The slash and backslash are outside the allowed set and "." and ".." are refused, so the text
  // remains one path component: "1.2.0" passes, "1.2/0" and ".." do not.
  const bool valid = !text.empty() && text != "." && text != ".." &&
                     text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
                         std::string::npos;
  if (!valid) throw PublishError(what + " \"" + text + "\" may hold only letters, digits, '.', '_' and '-'");
}

// A '/'-separated path that stays below its root.
std::vector<uint8_t> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PublishError("cannot read " + file.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& file, const std::vector<uint8_t>& bytes) {
  // Callers write into folders that may not exist yet, such as the one for hot-fix zips.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test brings out errors in bytes that were still buffered, for example on a
  // full disk; the destructor would swallow them.
  if (!out.flush()) throw PublishError("cannot write " + file.string());
}

void WriteText(const fs::path& file, const std::string& text) { WriteWhole(file, {text.begin(), text.end()}); }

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
      // Skipping the entry alone would still let the iterator step into the folder.
      it.disable_recursion_pending();
      continue;
    }
    // generic_string separates with '/' on each platform, which the "Lua/" prefix test in
    // StageContent relies on.
    if (it->is_regular_file() && !EndsWith(name, ".meta")) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// BuildPathFile writes nothing for an empty dictionary, yet the app package must have a list to
// sign, so this writes one with length 0 and no records.
void WriteEmptyList(const fs::path& file) {
  fs::create_directories(file.parent_path());
  const auto bytes = JsonResTool::EncodeDocument(JsonResTool::Json{{"length", 0}, {JsonResTool::XmlNodeName, JsonResTool::Json::array()}});
  WriteWhole(file, bytes);
}

// A zip of the given records (copied from root at their storage paths, entry names relative to
// entryRoot) with its own file list at the archive's root.
void PackRecords(const fs::path& root, const FileInfoDictionary& records, const std::string& entryRoot,
                 const std::string& listName, const fs::path& staging, const fs::path& zip) {
  // Leftovers from an earlier pack would otherwise end up in this zip.
  fs::remove_all(staging);
  for (const auto& [name, info] : records) {
    const std::string stored = ResUpdate::RelativePath(info);
    // Needs each storage path to start with entryRoot, as only its length is cut off: with "ab/"
    // the path "ab/ui/main" becomes the entry "ui/main". An empty entryRoot keeps the whole path.
    const fs::path target = staging / stored.substr(entryRoot.size());
    fs::create_directories(target.parent_path());
    fs::copy_file(root / stored, target);
  }
  fs::create_directories(staging);
  // The list inside keeps the records' full keys even where the entry names were shortened.
  JsonResTool::BuildPathFile((staging / listName).string(), records);
  fs::create_directories(zip.parent_path());
  if (!ZipHelper::ZipDirectory(staging.string(), zip.string())) throw PublishError("cannot pack " + zip.string());
  fs::remove_all(staging);
}

// The state of a single publish. Publish is meant to be called once per object, since the
// dictionaries and the summary are built up and not reset.
class PublishRun {
 public:
  PublishRun(const PublishOptions& options, const Publisher::Progress& progress) : options_(options), progress_(progress) {}

  // Runs the steps in order. Content is staged before it is hashed, and bundles are split off
  // before the server list, the patches and the hot-fix are made, so bundled files appear in none
  // of those.
  PublishSummary Publish() {
    const auto started = std::chrono::steady_clock::now();
    // Both calls stand outside the try block. If the version exists and may not be replaced, the
    // throw must not reach the cleanup below, which would delete that published folder. Validate
    // comes first because it sets the base folder that ChooseSequence reads.
    Validate();
    ChooseSequence();
    try {
      StageContent();
      Report("hash", 0, 1);
      // The paths hashed are those of the staged copies, so scripts are recorded by the MD5 of
      // their encoded form, which is what gets served.
      JsonResTool::GetFileInfo(versionDir_.string(), all_, streamAssets_, lua_, versionDir_.string() + "/", options_.hotfix);
      Report("hash", 1, 1);
      SplitBundles();
      if (all_.empty()) throw PublishError("the content folder holds no resource files");
      // Has to come before the list is written, or the SHA-256 values would be missing from it.
      AddSha256();
      JsonResTool::BuildPathFile((versionDir_ / ResourcesUtil::ServerXmlFileName).string(), all_);
      SignList(versionDir_ / ResourcesUtil::ServerXmlFileName, ListRole::ServerList);
      PublishDeltaList();
      PublishHotfixes();
      PublishVersionZip();
      PublishBundles();
      FillApp();
      // Removed before the byte count below, so neither the summary nor the served folder includes
      // staging files.
      fs::remove_all(versionDir_ / kStagingFolder);
    } catch (...) {
      // The error_code overload keeps a failed cleanup from throwing and hiding the original
      // error. Only the version folder is removed; an app package already changed by FillApp stays
      // as it is.
      std::error_code ec;
      fs::remove_all(versionDir_, ec);
      throw;
    }
    summary_.versionFolder = versionDir_.string();
    summary_.files = all_.size();
    // Counts whatever lies in the folder, so lists, signatures, patches and zips add to the bytes,
    // while the file count above covers only individually served records.
    for (const auto& e : fs::recursive_directory_iterator(versionDir_)) {
      if (e.is_regular_file()) summary_.bytes += e.file_size();
    }
    summary_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return summary_;
  }

 private:
  // The signed statement of a list beside it: its role, this publish and its exact bytes. The
  // app package's lists do not expire: its content is not a server's answer that can go stale.
  void SignList(const fs::path& list, ListRole role) {
    // Without a key the publish is simply unsigned: no signature files, a signature count of 0
    // and, through the other key checks, no SHA-256 values.
    if (options_.signingKeyPem.empty()) return;
    ListStatement statement;
    statement.role = role;
    statement.version = options_.version;
    statement.sequence = summary_.sequence;
    if (role != ListRole::PackagedList && role != ListRole::PackagedScriptList) statement.expires = options_.expires;
    // The digest is taken from the file on disk, so a list must be complete before it is signed,
    // and rewriting it afterwards makes the signature stale.
    statement.sha256 = engine::DigestHex(engine::DigestKind::Sha256, ReadWhole(list));
    WriteText(list.string() + ContentSignature::kSuffix, statement.Signed(options_.signingKeyPem));
    ++summary_.signatures;
  }

  // Signed lists give each file's SHA-256 beside its MD5.
  void AddSha256() {
    if (options_.signingKeyPem.empty()) return;
    // The dictionaries hold separate copies of each record, so the digest is written to all_ and
    // then to whichever of the other two has the same key.
    for (auto& [name, info] : all_) {
      info.sha256 =
          engine::FileDigestHex((versionDir_ / ResUpdate::RelativePath(info)).string(), engine::DigestKind::Sha256);
      for (FileInfoDictionary* copy : {&streamAssets_, &lua_}) {
        if (const auto it = copy->find(name); it != copy->end()) it->second.sha256 = info.sha256;
      }
    }
  }

  std::string ZipSha256(const fs::path& zip) const {
    // An empty result means unsigned, and the list writers then leave the "sha256" member out
    // instead of writing an empty one.
    return options_.signingKeyPem.empty() ? std::string()
                                          : engine::FileDigestHex(zip.string(), engine::DigestKind::Sha256);
  }

  // A later publish must number itself above the one it builds on.
  void ChooseSequence() {
    // The sequence is used only in signed statements, so an unsigned publish leaves it at its
    // default.
    if (options_.signingKeyPem.empty()) return;
    const auto base = baseDir_ ? Publisher::PublishedSequence(baseDir_->string(), options_.signingKeyPem) : std::nullopt;
    if (options_.sequence) {
      // Equal is refused too: on a base of 41, the number 41 throws and 42 is accepted.
      if (base && *options_.sequence <= *base) {
        throw PublishError("the sequence " + std::to_string(*options_.sequence) + " is not above the base's (" +
                           std::to_string(*base) + ")");
      }
      summary_.sequence = *options_.sequence;
      return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Normally the clock in seconds wins. If the base is ahead of it, base plus one is taken: a
    // base of 2000000000 with the clock at 1900000000 gives 2000000001.
    summary_.sequence = std::max<uint64_t>(uint64_t(now.count()), base ? *base + 1 : 0);
  }

  void Report(const std::string& stage, size_t done, size_t total) {
    if (progress_) progress_(stage, done, total);
  }

  // Checks the options and sets versionDir_ and baseDir_, which the later steps rely on. The one
  // destructive act, removing a version being replaced, comes last, so a failed check here leaves
  // that version in place.
  void Validate() {
    if (!fs::is_directory(options_.contentFolder)) throw PublishError("no content folder " + options_.contentFolder);
    if (options_.outputFolder.empty()) throw PublishError("no output folder given");
    RequireSafeName(options_.version, "version");
    RequireSafeName(options_.platform, "platform");
    // The layout is output/platform/version. Base versions are looked up in the same platform
    // folder.
    versionDir_ = fs::path(options_.outputFolder) / options_.platform / options_.version;
    if (options_.baseVersion) {
      RequireSafeName(*options_.baseVersion, "base version");
      baseDir_ = fs::path(options_.outputFolder) / options_.platform / *options_.baseVersion;
      // Both would be the same folder, and replacing the version would delete the base before it
      // could be read.
      if (*options_.baseVersion == options_.version) throw PublishError("the base version is the version itself");
      if (!fs::is_regular_file(*baseDir_ / ResourcesUtil::ServerXmlFileName)) {
        throw PublishError("no published version at " + baseDir_->string());
      }
    }
    for (const auto& bundle : options_.bundles) {
      RequireSafeName(bundle.name, "bundle name");
      // PublishBundles cuts "ab/" off the storage paths, so a bundle folder elsewhere would give
      // wrong entry names. The prefix also guarantees that the folder text is not empty when
      // SplitBundles looks at its last character.
      if (!StartsWith(bundle.folder, "ab/") || !IsSafeRelative(bundle.folder)) {
        throw PublishError("bundle folder \"" + bundle.folder + "\" must lie below ab/ in the content folder");
      }
    }
    if (!options_.appFolder.empty() && !fs::is_directory(options_.appFolder)) {
      throw PublishError("no app package at " + options_.appFolder);
    }
    if (fs::exists(versionDir_)) {
      if (!options_.replace) throw PublishError(versionDir_.string() + " exists already (--replace replaces it)");
      // Starting from nothing keeps files of the replaced version out of the new lists and zips,
      // as the file list is made by walking this folder.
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
        // The 4 is the length of ".lua": "Lua/ui/main.lua" is stored as "Lua/ui/main.bytes".
        const fs::path target = versionDir_ / (rel.substr(0, rel.size() - 4) + ".bytes");
        // The sorted order puts "main.bytes" before "main.lua", so a clash shows here, when the
        // plain copy already stands at the target.
        if (fs::exists(target)) throw PublishError("both " + rel + " and its .bytes form are in the content folder");
        // The client has to decode with the same key and iv, so these must match the settings of
        // the app that will load the scripts.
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

  // Moves each bundle's records out of the shared dictionaries. They leave streamAssets_ too, so
  // the app package does not carry them.
  void SplitBundles() {
    for (const auto& bundle : options_.bundles) {
      FileInfoDictionary& records = bundles_[bundle.name];
      // The slash ends the match at a folder boundary: "ab/ui" takes "ab/ui/main" but not
      // "ab/ui2/main".
      const std::string prefix = bundle.folder.back() == '/' ? bundle.folder : bundle.folder + "/";
      for (auto it = all_.begin(); it != all_.end();) {
        if (StartsWith(it->first, prefix)) {
          records.insert(*it);
          streamAssets_.erase(it->first);
          // The record is copied before it is erased, and erase returns the next position, which
          // keeps the loop valid.
          it = all_.erase(it);
        } else {
          ++it;
        }
      }
      // Bundles claim files in the order given. If "ab/" comes before "ab/ui", the first takes
      // everything and the second fails here.
      if (records.empty()) throw PublishError("bundle " + bundle.name + " holds no files (" + bundle.folder + ")");
    }
  }

  // Carries the base's hot-fix zips forward and adds one for this version, so the new folder
  // serves the whole chain by itself.
  void PublishHotfixes() {
    std::vector<ZipHotfix> list;
    if (baseDir_) {
      const fs::path baseList = *baseDir_ / kHotfixFolder / ResourcesUtil::zipBundleList;
      if (fs::exists(baseList)) list = JsonResTool::LoadHotfixList(ReadWhole(baseList));
      for (auto& hotfix : list) {
        // The path comes from a file that was read, and it is joined to both version folders for
        // copying, so it must stay below them.
        if (!IsSafeRelative(hotfix.fullName)) throw PublishError("bad hot-fix path " + hotfix.fullName + " in " + baseList.string());
        fs::create_directories((versionDir_ / hotfix.fullName).parent_path());
        fs::copy_file(*baseDir_ / hotfix.fullName, versionDir_ / hotfix.fullName);
        // A base published before zips carried their MD5 gets it now.
        hotfix.md5 = JsonResTool::FileMD5Coding((versionDir_ / hotfix.fullName).string());
        hotfix.sha256 = ZipSha256(versionDir_ / hotfix.fullName);
      }
    }
    if (options_.hotfix) {
      const FileInfoDictionary changed = ChangedSinceBase();
      Report("hotfix", 0, 1);
      // When nothing changed since the base, no zip is made and the carried list is published as
      // it stands.
      if (!changed.empty()) {
        const std::string fullName = std::string(kHotfixFolder) + options_.version + ".zip";
        PackRecords(versionDir_, changed, "", ResourcesUtil::hotfixServerVersion, versionDir_ / kStagingFolder / "hotfix",
                    versionDir_ / fullName);
        // A carried entry for this same version gives way to the new one, so the list does not
        // name the version twice.
        std::erase_if(list, [&](const ZipHotfix& h) { return h.version == options_.version; });
        list.push_back({options_.version, JsonResTool::OnVersionNumber(options_.version),
                        static_cast<double>(fs::file_size(versionDir_ / fullName)), fullName,
                        JsonResTool::FileMD5Coding((versionDir_ / fullName).string()), ZipSha256(versionDir_ / fullName)});
        ++summary_.zips;
      }
      Report("hotfix", 1, 1);
    }
    // No list and no signature are written when there is no hot-fix at all.
    if (list.empty()) return;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& h : list) {
      out.push_back({{"version", h.version},
                     {"rank", h.rank},
                     {"size", static_cast<uint64_t>(h.size)},
                     {"fullName", h.fullName},
                     {"md5", h.md5}});
      if (!h.sha256.empty()) out.back()["sha256"] = h.sha256;
    }
    WriteText(versionDir_ / kHotfixFolder / ResourcesUtil::zipBundleList, out.dump());
    SignList(versionDir_ / kHotfixFolder / ResourcesUtil::zipBundleList, ListRole::HotfixList);
  }

  // Laid out as a hot-fix zip of the whole content, so a script unpacks it the same way.
  void PublishVersionZip() {
    // The zip lies at the root of the version folder and holds the records left in all_, so
    // bundled files are not in it.
    if (!options_.versionZip) return;
    const fs::path zip = versionDir_ / (options_.version + ".zip");
    Report("version", 0, 1);
    PackRecords(versionDir_, all_, "", ResourcesUtil::hotfixServerVersion, versionDir_ / kStagingFolder / "version",
                zip);
    // There is no list to sign here: the statement covers the bytes of the zip itself, and its
    // signature file lies beside it.
    SignList(zip, ListRole::VersionZip);
    ++summary_.zips;
    Report("version", 1, 1);
  }

  void PublishDeltaList() {
    if (options_.deltaBases.empty()) return;
    std::vector<fs::path> bases;
    for (const std::string& base : options_.deltaBases) {
      // These checks run inside Publish's try block, unlike those in Validate, so a bad delta base
      // costs the folder staged so far.
      RequireSafeName(base, "delta base version");
      if (base == options_.version) throw PublishError("a delta base is the version itself");
      bases.push_back(fs::path(options_.outputFolder) / options_.platform / base);
      if (!fs::is_regular_file(bases.back() / ResourcesUtil::ServerXmlFileName))
        throw PublishError("no published version at " + bases.back().string());
    }
    Report("delta", 0, 1);
    // Reads the new files from versionDir_ and the records from all_, so it depends on staging,
    // hashing and the bundle split being done.
    const DeltaPublishResult deltas = PublishDeltas(versionDir_, all_, bases, options_.deltaThreshold);
    Report("delta", 1, 1);
    // Written even if no patch was small enough; the list then has no records but is still present
    // and signed.
    WriteWhole(versionDir_ / kDeltaList, EncodeDeltaList(deltas.records));
    SignList(versionDir_ / kDeltaList, ListRole::DeltaList);
    summary_.deltas = deltas.records.size();
    summary_.deltaBytesSaved = deltas.bytesSaved;
  }

  FileInfoDictionary ChangedSinceBase() const {
    // Without a base everything counts as changed, so the first hot-fix holds the full set of
    // records.
    if (!baseDir_) return all_;
    FileInfoDictionary before;
    JsonResTool::LoadPathFile(FileSourceType::Server, ReadWhole(*baseDir_ / ResourcesUtil::ServerXmlFileName), before);
    FileInfoDictionary changed;
    for (const auto& [name, info] : all_) {
      const auto old = before.find(name);
      // Only new and altered files are reported. A file that the base had and this version lacks
      // leaves no trace in the result.
      if (old == before.end() || old->second.md5 != info.md5) changed.emplace(name, info);
    }
    return changed;
  }

  void PublishBundles() {
    if (options_.bundles.empty()) return;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    size_t done = 0;
    for (const auto& bundle : options_.bundles) {
      // The listed fullName has no extension: "ZipBundle/ui" stands for the file
      // "ZipBundle/ui.zip". Hot-fix entries, in contrast, include theirs.
      const std::string fullName = std::string(kBundleFolder) + bundle.name;
      // Bundles unpack into the local "ab/" folder, so their entries are named below it.
      PackRecords(versionDir_, bundles_.at(bundle.name), "ab/", ResourcesUtil::ZiploadVersion,
                  versionDir_ / kStagingFolder / ("bundle-" + bundle.name), versionDir_ / (fullName + ".zip"));
      // The size is in bytes and the MD5 is that of the finished zip, so the entry can be built
      // only after PackRecords.
      list.push_back({{"name", bundle.name},
                      {"fullName", fullName},
                      {"size", fs::file_size(versionDir_ / (fullName + ".zip"))},
                      {"level", bundle.level},
                      {"md5", JsonResTool::FileMD5Coding((versionDir_ / (fullName + ".zip")).string())}});
      if (const std::string sha256 = ZipSha256(versionDir_ / (fullName + ".zip")); !sha256.empty())
        list.back()["sha256"] = sha256;
      ++summary_.zips;
      Report("bundles", ++done, options_.bundles.size());
    }
    WriteText(versionDir_ / kBundleFolder / ResourcesUtil::zipBundleVersion, list.dump());
    SignList(versionDir_ / kBundleFolder / ResourcesUtil::zipBundleVersion, ListRole::ZipBundleList);
  }

  // The packaged content: the non-script files with their list, the scripts as "Lua.zip" with
  // theirs. The folder is wholly the publisher's, so it is rebuilt.
  void FillApp() {
    // Runs last, so the package folder is left alone when an earlier step fails.
    if (options_.appFolder.empty()) return;
    const fs::path streaming = fs::path(options_.appFolder) / "StreamingAssets";
    fs::remove_all(streaming);
    fs::create_directories(streaming);
    size_t done = 0;
    // The extra step stands for the lists and the script zip. Two files report 1/3, 2/3 and
    // finally 3/3, and with no files the stage still ends at 1/1.
    const size_t total = streamAssets_.size() + 1;
    for (const auto& [name, info] : streamAssets_) {
      const std::string stored = ResUpdate::RelativePath(info);
      fs::create_directories((streaming / stored).parent_path());
      fs::copy_file(versionDir_ / stored, streaming / stored);
      Report("app", ++done, total);
    }
    // One of the two branches has to create the list, because SignList reads it right afterwards.
    if (streamAssets_.empty()) {
      WriteEmptyList(streaming / ResourcesUtil::ServerXmlFileName);
    } else {
      JsonResTool::BuildPathFile((streaming / ResourcesUtil::ServerXmlFileName).string(), streamAssets_);
    }
    SignList(streaming / ResourcesUtil::ServerXmlFileName, ListRole::PackagedList);
    // The zip takes the folder as staged, so it holds the encoded scripts. Without a Lua folder no
    // zip is made, but the script list below is still written.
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
    SignList(streaming / ResourcesUtil::CacheLuaVersion, ListRole::PackagedScriptList);
    Report("app", total, total);
  }

  // Both are references to the caller's objects, which must outlive the run. Publisher::Run meets
  // this by creating and finishing the run in one expression.
  const PublishOptions& options_;
  const Publisher::Progress& progress_;
  fs::path versionDir_;
  std::optional<fs::path> baseDir_;
  // GetFileInfo puts each record in all_ and in one of the other two. After SplitBundles, all_
  // holds only what is served file by file.
  FileInfoDictionary all_, streamAssets_, lua_;
  // Keyed by bundle name; SplitBundles makes an entry for each bundle, so the at() in
  // PublishBundles finds it.
  std::map<std::string, FileInfoDictionary> bundles_;
  PublishSummary summary_;
};

}  // namespace

PublishSummary Publisher::Run(const PublishOptions& options, const Progress& progress) {
  return PublishRun(options, progress).Publish();
}

// Sets built-in values first and then lets the app's settings override them one by one, so key and
// iv are both set whenever it returns normally.
void Publisher::ReadScriptCipher(const std::string& appFolder, std::string& key, std::string& iv) {
  key = "Plomb_Ridge_Fox";
  iv = "qubel";
  const fs::path settings = fs::path(appFolder) / "build_settings.json";
  // No app folder and no settings file are ordinary cases, and both keep the built-in values.
  if (appFolder.empty() || !fs::exists(settings)) return;
  const auto bytes = ReadWhole(settings);
  // With exceptions turned off, a parse error gives a discarded value. That is not an object, so
  // the check below catches broken JSON and a wrong top-level type alike.
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // A broken settings file would give scripts the client cannot decode: refuse rather than guess.
  if (!json.is_object()) throw PublishError(settings.string() + " is not a JSON object");
  // A member that is absent keeps its built-in value, so a file giving only "script_iv" changes
  // the iv and leaves the key.
  for (const auto& [member, target] : {std::pair{"script_key", &key}, std::pair{"script_iv", &iv}}) {
    if (!json.contains(member)) continue;
    if (!json[member].is_string()) throw PublishError(settings.string() + ": \"" + member + "\" is not a string");
    *target = json[member].get<std::string>();
  }
}

std::string Publisher::ReadSigningKey(const std::string& keyFile) {
  const auto bytes = ReadWhole(keyFile);
  std::string pem(bytes.begin(), bytes.end());
  try {
    // Called only for its check; the public key is thrown away. A file that is not a usable key is
    // thus reported with its path, as a PublishError.
    ContentSignature::PublicKeyOf(pem);
  } catch (const ContentSignatureError& e) {
    throw PublishError("the signing key " + keyFile + " is " + e.what());
  }
  return pem;
}

// Gives the sequence stated in the signature beside a version's server list. It derives the public
// key from the caller's signing key, so the statement is read against that same key pair.
std::optional<uint64_t> Publisher::PublishedSequence(const std::string& versionFolder, const std::string& signingKeyPem) {
  const fs::path signature = fs::path(versionFolder) / (ResourcesUtil::ServerXmlFileName + ContentSignature::kSuffix);
  if (!fs::is_regular_file(signature)) return std::nullopt;
  const auto bytes = ReadWhole(signature);
  std::string error;
  const auto keys = ParseContentPublicKeys(ContentSignature::PublicKeyOf(signingKeyPem), error);
  ListStatement::Refusal why{};
  const auto statement =
      ListStatement::Read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *keys, why);
  // A refused statement gives the same result as a missing signature file: no sequence, and so no
  // lower bound in ChooseSequence.
  return statement ? std::optional<uint64_t>(statement->sequence) : std::nullopt;
}

}  // namespace sprout
