/*
 * Builds binary patches that turn files of earlier published versions into those of a new one. For
 * each base folder it loads the base's own file list, picks the records whose MD5 changed, and
 * makes a patch from the old and new bytes. A patch well below the full file's size is written
 * under the new version folder and recorded. The new files must already stand in that folder,
 * because the patch targets are read from there.
 */
#include "hotupdate/publish/DeltaPublish.h"

#include <fstream>
#include <iterator>
#include <set>

#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "hotupdate/DeltaPatch.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ResUpdate.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Md5Of(const std::string& bytes) {
  return engine::DigestHex(engine::DigestKind::Md5, bytes, engine::HexCase::Upper);
}

}  // namespace

DeltaPublishResult PublishDeltas(const fs::path& versionDir, const FileInfoDictionary& records,
                                 const std::vector<fs::path>& baseDirs, double threshold) {
  DeltaPublishResult result;
  for (const fs::path& baseDir : baseDirs) {
    FileInfoDictionary before;
    JsonResTool::LoadPathFile(
        FileSourceType::Server,
        [&] {
          const std::string list = ReadAll(baseDir / ResourcesUtil::ServerXmlFileName);
          return std::vector<uint8_t>(list.begin(), list.end());
        }(),
        before);
    for (const auto& [name, info] : records) {
      const auto old = before.find(name);
      // New files have no old bytes to patch from, and unchanged ones need no download.
      if (old == before.end() || old->second.md5 == info.md5) continue;
      const fs::path oldFile = baseDir / ResUpdate::RelativePath(old->second);
      if (!fs::is_regular_file(oldFile)) continue;
      const std::string base = ReadAll(oldFile);
      if (Md5Of(base) != old->second.md5) continue;  // the base folder no longer holds what it lists
      const std::string target = ReadAll(versionDir / ResUpdate::RelativePath(info));
      const std::string patch = DeltaPatch::make(base, target);
      // With a threshold of 0.5 and a target of 1000 bytes, a 499-byte patch is kept and a
      // 500-byte one dropped.
      if (double(patch.size()) >= threshold * double(target.size())) continue;
      const fs::path patchFile = versionDir / DeltaPatchPath(old->second.md5, ResUpdate::RelativePath(info));
      fs::create_directories(patchFile.parent_path());
      std::ofstream out(patchFile, std::ios::binary);
      out.write(patch.data(), std::streamsize(patch.size()));
      if (!out.flush()) throw std::runtime_error("cannot write " + patchFile.string());
      result.records.push_back(
          {name, old->second.md5, info.md5, base.size(), target.size(), patch.size(), Md5Of(patch)});
      // With a threshold of at most 1 the kept patch is smaller than its target, so this unsigned
      // subtraction cannot wrap.
      result.bytesSaved += target.size() - patch.size();
    }
  }
  return result;
}

}  // namespace sprout
