/*
 * Keeps digests of freshly written files in one process-wide map, each with the stat identity the
 * file had when it was remembered. Remember stores the pair; Take removes it and returns the
 * digest if a new stat gives the same identity. A per-thread counter tells an unpack whether to
 * hash at all.
 */
#include "hotupdate/UnpackedDigests.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace sprout {

namespace {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const Identity& other) const {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
           same(changed, other.changed);
  }
};

std::optional<Identity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// "a/./b//c.txt" and "a/b/c.txt" share one key; the normalising is textual and follows no links.
std::string Key(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

struct Digest {
  Identity identity;
  std::string md5;
};

struct Store {
  std::mutex mutex;
  std::unordered_map<std::string, Digest> digests;
};

Store& TheStore() {
  static Store* store = new Store;  // unpack threads may still remember during exit
  return *store;
}

// A count rather than a flag, so that ending an inner Recording leaves an outer one active.
thread_local int recordings = 0;

}  // namespace

UnpackedDigests::Recording::Recording() { ++recordings; }
UnpackedDigests::Recording::~Recording() { --recordings; }
bool UnpackedDigests::Recording::Active() { return recordings > 0; }

// Call it once the file has its final name: a rename can alter the change time, and Take would
// then find a different identity.
void UnpackedDigests::Remember(const std::string& path, std::string md5) {
  auto identity = IdentityOf(path);
  if (!identity) return;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.digests[Key(path)] = Digest{*identity, std::move(md5)};
}

std::optional<std::string> UnpackedDigests::Take(const std::string& path) {
  Store& store = TheStore();
  Digest digest;
  {
    std::lock_guard lock(store.mutex);
    auto it = store.digests.find(Key(path));
    if (it == store.digests.end()) return std::nullopt;
    digest = std::move(it->second);
    store.digests.erase(it);
  }
  // A file that is gone yields no identity, which also differs from the stored one.
  if (IdentityOf(path) != digest.identity) return std::nullopt;
  return digest.md5;
}

void UnpackedDigests::Clear() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.digests.clear();
}

}  // namespace sprout
