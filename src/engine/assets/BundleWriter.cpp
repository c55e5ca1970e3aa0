#include "engine/assets/BundleWriter.h"

#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>

#include "engine/assets/BundleIndex.h"

namespace sprout::engine {

namespace {

// The zip handle, closed on every path out.
class ZipOutput {
 public:
  explicit ZipOutput(const std::string& path) : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {
    if (!zip_) throw AssetError("cannot create bundle file " + path);
  }
  ~ZipOutput() {
    if (zip_) zipClose(zip_, nullptr);
  }
  // A stored entry is kept as it is, so a reader can use its bytes in place.
  void Add(const std::string& entry, const void* data, size_t size, bool stored = false) {
    zip_fileinfo info{};
    bool ok =
        zipOpenNewFileInZip64(zip_, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                              stored ? 0 : Z_DEFAULT_COMPRESSION, size >= 0xffffffffu) == ZIP_OK &&
        zipWriteInFileInZip(zip_, data, unsigned(size)) == ZIP_OK;
    if (zipCloseFileInZip(zip_) != ZIP_OK || !ok) throw AssetError("cannot write bundle entry " + entry);
  }
  void Close() {
    int result = zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (result != ZIP_OK) throw AssetError("cannot finish bundle file");
  }

 private:
  zipFile zip_;
};

}  // namespace

void WriteBundle(const std::string& path, const std::string& bundleName, const std::vector<AssetSource>& assets) {
  BundleIndex index;
  index.name = bundleName;
  for (size_t i = 0; i < assets.size(); ++i)
    index.assets.push_back({assets[i].name, assets[i].type, "assets/" + std::to_string(i), assets[i].sprites});

  std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::string temporary = path + ".partial";
  try {
    ZipOutput zip(temporary);
    std::string text = index.ToText();
    zip.Add(BundleIndex::kEntryName, text.data(), text.size());
    // Sound files are compressed already; stored, a long clip streams from the bundle's own bytes.
    for (size_t i = 0; i < assets.size(); ++i)
      zip.Add(index.assets[i].entry, assets[i].bytes.data(), assets[i].bytes.size(),
              assets[i].type == AssetType::AudioClip);
    zip.Close();
    std::filesystem::rename(temporary, target);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace sprout::engine
