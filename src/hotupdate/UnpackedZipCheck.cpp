#include "hotupdate/UnpackedZipCheck.h"

#include "diagnostics/Logger.h"
#include "hotupdate/FileDigest.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SignedList.h"

namespace sprout {

void UnpackedZipCheck::KeepMatching(FileInfoDictionary& records, const std::string& root) {
  std::erase_if(records, [&root](const auto& entry) {
    const LoadFileInfo& record = entry.second;
    const std::string relative = ResUpdate::RelativePath(record);
    // With a SHA-256 listed, the MD5 of the same bytes proves nothing more.
    const bool bySha256 = !record.sha256.empty();
    const std::string actual = bySha256 ? FileDigestHex(root + relative, DigestKind::Sha256)
                                        : JsonResTool::FileMD5Coding(root + relative);
    const std::string& listed = bySha256 ? record.sha256 : record.md5;
    if (bySha256 ? actual == listed : SignedList::SameMd5(actual, listed)) return false;
    Logger::LogError("unpacked " + relative + " does not match its zip's list (" + (bySha256 ? "sha256 " : "md5 ") +
                     actual + ", listed " + listed + "): not recorded");
    return true;
  });
}

}  // namespace sprout
