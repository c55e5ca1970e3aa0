/*
 * Appends one JSON line per change of a file's state to a journal and later folds those lines into
 * the local file list. MarkInFlight, MarkFinished and MarkFailed write the lines; RewriteLocked
 * reads them back, applies them in order to the cached list document, writes the list and removes
 * the journal. One mutex guards the shared state: the disk in use, the byte count that triggers a
 * rewrite, and the old records kept for failed downloads. Functions ending in Locked expect the
 * caller to hold it.
 */
#include "hotupdate/RecordJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/AtomicWrite.h"
#include "engine/WrittenFiles.h"
#include "engine/Log.h"
#include "hotupdate/JsonResTool.h"

namespace sprout {

namespace fs = std::filesystem;
using Json = JsonResTool::Json;

namespace {

// Each journal line is an object with exactly one of these keys, such as {"flight": {record}}.
// They are the format on disk, and a journal left by a stopped run is read with them.
constexpr const char* kInFlight = "flight";
constexpr const char* kFinished = "done";
constexpr const char *kGone = "gone";

// Reads errno, so it has to run before any other call that may change it.
std::runtime_error SystemError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Flushing a file does not make its name in the folder durable; creating or removing one needs the
// folder itself flushed.
void SyncFolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) throw SystemError("cannot open the folder of", path);
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) throw SystemError("cannot flush the folder of", path);
}

class FileSystemDisk : public RecordJournal::Disk {
 public:
  ~FileSystemDisk() override { Close(); }

  void Append(const std::string& path, const std::string& text, bool durable) override {
    const int fd = Open(path);
    std::string_view rest(text);
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      // A signal arrived before any byte was written: the same bytes are tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The error is built before Close, which may overwrite errno.
        const auto error = SystemError("cannot append to", path);
        Close();
        throw error;
      }
      // A write may take only part of the text; the loop goes on with the rest, so a line is not
      // left half written by a short write.
      rest.remove_prefix(size_t(n));
    }
    if (durable && ::fdatasync(fd) != 0) {
      const auto error = SystemError("cannot flush", path);
      Close();
      throw error;
    }
    // A journal the folder does not yet name would vanish with a power cut.
    if (durable && unsyncedFolder_) {
      SyncFolderOf(path);
      unsyncedFolder_ = false;
    }
  }

  // A throw here stops RewriteLocked before the list is written, and the journal stays.
  void SyncData(const std::string& /*folder*/) override {
    std::string error;
    if (!engine::WrittenFiles::FlushNoted(error)) throw std::runtime_error(error);
  }

  void WriteList(const std::string& path, const std::vector<uint8_t>& bytes) override {
    std::string error;
    if (!engine::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     error)) {
      throw std::runtime_error(error);
    }
  }

  // Closing first makes the next Append open a new file instead of writing to the unlinked one. A
  // journal that is already gone counts as removed.
  void Remove(const std::string& path) override {
    Close();
    if (::unlink(path.c_str()) != 0) {
      if (errno == ENOENT) return;
      throw SystemError("cannot remove", path);
    }
    // A journal that came back after a power cut would be applied over newer records.
    SyncFolderOf(path);
  }

 private:
  // The journal stays open from one append to the next (a batch appends once per file); one
  // removed behind its back is opened again.
  int Open(const std::string& path) {
    struct stat info {};
    // A link count of 0 means the open file was deleted, as RecordJournal::Delete does without
    // telling the disk. Lines written to it would be lost.
    if (fd_ >= 0 && (path != path_ || ::fstat(fd_, &info) != 0 || info.st_nlink == 0)) Close();
    if (fd_ < 0) {
      const bool existed = ::access(path.c_str(), F_OK) == 0;
      fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd_ < 0) throw SystemError("cannot open", path);
      path_ = path;
      // Stays set through appends that are not durable, until the first durable one flushes the
      // folder.
      unsyncedFolder_ = !existed;
    }
    return fd_;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::string path_;
  bool unsyncedFolder_ = false;
};

struct JournalState {
  std::mutex mutex;
  std::unique_ptr<RecordJournal::Disk> disk = RecordJournal::RealDisk();
  // Bytes appended since the journal was last dropped.
  size_t appended = 0;
  size_t rewriteAt = RecordJournal::kRewriteAtBytes;
  // What the list held for each name in flight before it was marked (none: no
  // record), so a download that fails can put it back.
  std::unordered_map<std::string, std::optional<Json>> beforeFlight;
};

JournalState& State() {
  static JournalState state;
  return state;
}

std::string JournalPath() { return ResourcesUtil::LOCAL_RES_PATH + RecordJournal::kFileName; }
std::string ListPath() { return ResourcesUtil::LOCAL_RES_PATH + ResourcesUtil::ServerXmlFileName; }

std::string Line(const char* state, const LoadFileInfo& file) {
  return Json{{state, JsonResTool::RecordObject(file)}}.dump() + "\n";
}

struct Entry {
  enum class Kind { Finished, InFlight, Gone } kind = Kind::Finished;
  Json record;
};

// A key other than the flight and gone keys counts as finished.
Entry::Kind KindOf(const Json &line) {
  if (line.contains(kInFlight))
    return Entry::Kind::InFlight;
  if (line.contains(kGone))
    return Entry::Kind::Gone;
  return Entry::Kind::Finished;
}

// The complete lines of the journal; a line cut short by a kill is the last one and is dropped.
std::vector<Entry> ReadJournal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Entry> entries;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    // The last argument turns exceptions off: broken text gives a discarded value, which fails the
    // is_object test below.
    const Json line =
        Json::parse(text.begin() + std::ptrdiff_t(start),
                    text.begin() + std::ptrdiff_t(end), nullptr, false);
    const Json* record = nullptr;
    if (line.is_object() && line.size() == 1) record = &*line.begin();
    if (!record || !record->is_object() || !record->contains(JsonResTool::NodeAttributeKey_1) ||
        !(*record)[JsonResTool::NodeAttributeKey_1].is_string()) {
      engine::LogWarning("record journal: an unreadable line is skipped");
      continue;
    }
    entries.push_back({KindOf(line), *record});
  }
  return entries;
}

// Entries take effect in journal order, so the last one for a name wins. A "flight" line blanks
// the MD5 of the listed record, and a later "done" line for the same name replaces the whole
// record.
void Apply(Json& document, const std::vector<Entry>& entries) {
  Json& nodes = document[JsonResTool::XmlNodeName];
  const std::string& nameKey = JsonResTool::NodeAttributeKey_1;
  std::unordered_map<std::string, size_t> index;
  index.reserve(nodes.size() + entries.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto name = nodes[i].find(nameKey);
    // try_emplace keeps the first position when the list holds a name twice.
    if (name != nodes[i].end() && name->is_string()) index.try_emplace(name->get<std::string>(), i);
  }
  bool removed = false;
  for (const Entry& entry : entries) {
    const std::string& name = entry.record[nameKey].get_ref<const std::string&>();
    if (entry.kind == Entry::Kind::Gone) {
      if (const auto at = index.find(name); at != index.end()) {
        // Blanked in place, not erased: erasing would shift the later records and make their
        // positions in index wrong. The nulls are dropped after the loop.
        nodes[at->second] = nullptr;
        index.erase(at);
        removed = true;
      }
      continue;
    }
    // A new name gets the position nodes.size(), which is exactly where the push_back below puts
    // its record.
    const auto [at, added] = index.try_emplace(name, nodes.size());
    if (added) nodes.push_back(entry.record);
    if (entry.kind == Entry::Kind::InFlight) {
      nodes[at->second][JsonResTool::NodeAttributeKey_3] = "";
    } else if (!added) {
      nodes[at->second] = entry.record;
    }
  }
  if (removed) {
    Json kept = Json::array();
    for (Json &node : nodes)
      if (!node.is_null())
        kept.push_back(std::move(node));
    nodes = std::move(kept);
  }
  document["length"] = document["length"].get<int64_t>() + int64_t(entries.size());
}

// The caller holds the mutex. The order is flush content, write list, remove journal: a throw on
// the way leaves the journal in place, and a stop between the last two steps means the next
// rewrite applies it again. With no list and createList unset, only the removal happens.
void RewriteLocked(JournalState& state, bool createList) {
  const std::string journal = JournalPath();
  std::error_code ec;
  if (!fs::exists(journal, ec)) return;
  const std::vector<Entry> entries = ReadJournal(journal);
  if (!entries.empty()) {
    Json* document = JsonResTool::CachedDocument(ListPath(), createList);
    if (document) {
      // The bytes the journal calls finished reach the disk before the list that records them.
      state.disk->SyncData(ResourcesUtil::LOCAL_RES_PATH);
      Apply(*document, entries);
      state.disk->WriteList(ListPath(), JsonResTool::EncodeDocument(*document));
    }
  }
  state.disk->Remove(journal);
  state.appended = 0;
}

}  // namespace

std::unique_ptr<RecordJournal::Disk> RecordJournal::RealDisk() { return std::make_unique<FileSystemDisk>(); }

// The swap leaves the previous disk in the parameter, which is then returned to the caller.
std::unique_ptr<RecordJournal::Disk> RecordJournal::UseDisk(std::unique_ptr<Disk> disk) {
  std::lock_guard lock(State().mutex);
  std::swap(State().disk, disk);
  return disk;
}

namespace {

// What the list holds for each of these names now (journal lines not yet
// applied aside): a copy of its record, or none. One pass over the list.
void KeepListedRecords(const std::vector<LoadFileInfo> &files,
                       std::unordered_map<std::string, std::optional<Json>> &kept) {
  // Points into the values of kept. An unordered_map may rehash as it grows without moving its
  // elements, so the pointers stay valid while more names are added.
  std::unordered_map<std::string, std::optional<Json> *> wanted;
  for (const LoadFileInfo &file : files)
    if (auto [at, added] = kept.try_emplace(file.name); added)
      wanted.emplace(file.name, &at->second);
  // Each name was already kept by an earlier mark. That older copy stays, and the list need not be
  // read.
  if (wanted.empty())
    return;
  // Without a list the names keep an empty value, which MarkFailed later turns into a "gone" line.
  const Json *document = JsonResTool::CachedDocument(ListPath(), false);
  if (!document)
    return;
  const auto nodes = document->find(JsonResTool::XmlNodeName);
  if (nodes == document->end() || !nodes->is_array())
    return;
  for (const Json &node : *nodes) {
    const auto name = node.find(JsonResTool::NodeAttributeKey_1);
    if (name == node.end() || !name->is_string())
      continue;
    const auto want = wanted.find(name->get_ref<const std::string &>());
    // The first record of a name is the one readers take.
    if (want != wanted.end() && !*want->second)
      *want->second = node;
  }
}

} // namespace

// The old records are copied before the marks are appended. If the append throws, the exception
// reaches the caller, who must not replace any file.
void RecordJournal::MarkInFlight(const std::vector<LoadFileInfo>& files, bool restorable) {
  if (files.empty()) return;
  std::string text;
  for (const LoadFileInfo& file : files) text += Line(kInFlight, file);
  JournalState& state = State();
  std::lock_guard lock(state.mutex);
  if (restorable) {
    KeepListedRecords(files, state.beforeFlight);
  } else {
    // Forgets a copy left by an earlier restorable mark, so that MarkFailed does nothing for these
    // names.
    for (const LoadFileInfo &file : files)
      state.beforeFlight.erase(file.name);
  }
  state.disk->Append(JournalPath(), text, true);
  state.appended += text.size();
  // A batch with 3 MiB of marks rewrites at 6 MiB of journal; one with 100 KiB of marks keeps the
  // 1 MiB minimum.
  state.rewriteAt = std::max(kRewriteAtBytes, 2 * text.size());
}

// Undoes a mark by appending, not by editing the journal. If the list held a record, a "done" line
// with that old record follows the "flight" line and wins; if it held none, a "gone" line removes
// the entry the mark would have added.
void RecordJournal::MarkFailed(const LoadFileInfo &file) {
  JournalState &state = State();
  std::lock_guard lock(state.mutex);
  const auto before = state.beforeFlight.find(file.name);
  if (before == state.beforeFlight.end())
    return;
  const std::string text =
      before->second
          ? Json{{kFinished, *before->second}}.dump() + "\n"
          : Json{{kGone, {{JsonResTool::NodeAttributeKey_1, file.name}}}}
                    .dump() +
                "\n";
  // Not flushed: losing it keeps the in-flight mark, which only fetches the
  // file again.
  state.disk->Append(JournalPath(), text, false);
  state.appended += text.size();
  // Dropped only after the append succeeded, so a throw keeps the copy for another try.
  state.beforeFlight.erase(before);
}

void RecordJournal::MarkFinished(const LoadFileInfo& file) { MarkFinished(FileInfoDictionary{{file.name, file}}); }

void RecordJournal::MarkFinished(const FileInfoDictionary& files) {
  if (files.empty()) return;
  std::string text;
  for (const auto& [name, file] : files) {
    // The dictionary key is what gets recorded, even where the record's own name differs.
    LoadFileInfo record = file;
    record.name = name;
    text += Line(kFinished, record);
  }
  JournalState& state = State();
  std::lock_guard lock(state.mutex);
  // Not flushed: losing it keeps the in-flight mark, which only fetches the file again.
  state.disk->Append(JournalPath(), text, false);
  state.appended += text.size();
  for (const auto &[name, file] : files)
    state.beforeFlight.erase(name);
  // The lock is already held and std::mutex is not recursive, so this calls RewriteLocked; Rewrite
  // would deadlock.
  if (state.appended >= state.rewriteAt) RewriteLocked(state, true);
}

void RecordJournal::Rewrite(bool createList) {
  JournalState& state = State();
  std::lock_guard lock(state.mutex);
  RewriteLocked(state, createList);
}

// A failure is logged and the start goes on with the list as it stands.
void RecordJournal::ApplyAtStart() {
  try {
    Rewrite(false);
  } catch (const std::exception& e) {
    Logger::LogError(std::string("the record journal cannot be applied: ") + e.what());
  }
}

// Resets the counters and kept records too, so nothing from the old list is restored into a new
// one. Removal errors are ignored.
void RecordJournal::Delete() {
  JournalState& state = State();
  std::lock_guard lock(state.mutex);
  std::error_code ec;
  fs::remove(JournalPath(), ec);
  state.appended = 0;
  state.rewriteAt = kRewriteAtBytes;
  state.beforeFlight.clear();
}

std::string RecordJournal::NameOfPath(const std::string& relativePath) {
  const size_t slash = relativePath.rfind('/');
  const size_t dot = relativePath.rfind('.');
  // Only a dot in the last path part starts an extension: "ui/main.lua" gives "ui/main", while
  // "v1.2/data" stays whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return relativePath;
  return relativePath.substr(0, dot);
}

}  // namespace sprout
