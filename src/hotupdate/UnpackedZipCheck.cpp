#include "hotupdate/UnpackedZipCheck.h"

#include "diagnostics/Logger.h"
#include "engine/Digest.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListedFile.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/UnpackedDigests.h"

namespace sprout {

void UnpackedZipCheck::KeepMatching(FileInfoDictionary& records, const std::string& root) {
  std::erase_if(records, [&root](const auto& entry) {
    const LoadFileInfo& record = entry.second;
    const std::string relative = ResUpdate::RelativePath(record);
    const std::string path = root + relative;
    // With a SHA-256 listed, the MD5 of the same bytes proves nothing more.
    const bool bySha256 = !record.sha256.empty();
    std::string actual;
    if (bySha256) {
      actual = engine::FileDigestHex(path, engine::DigestKind::Sha256);
    } else {
      const auto remembered = UnpackedDigests::Take(path);
      actual = remembered ? *remembered : JsonResTool::FileMD5Coding(path);
    }
    const std::string& listed = bySha256 ? record.sha256 : record.md5;
    // A missing file hashes to "", which must not pass for a record without a digest.
    const bool matches = bySha256 ? !actual.empty() && actual == listed
                                  : ListedFile::IsMd5Text(listed) && SignedList::SameMd5(actual, listed);
    if (matches) return false;
    Logger::LogError("unpacked " + relative + " does not match its zip's list (" + (bySha256 ? "sha256 " : "md5 ") +
                     actual + ", listed " + listed + "): not recorded");
    return true;
  });
}

}  // namespace sprout
