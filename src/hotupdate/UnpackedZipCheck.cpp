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
    const std::string actual = JsonResTool::FileMD5Coding(root + relative);
    if (!SignedList::SameMd5(actual, record.md5)) {
      Logger::LogError("unpacked " + relative + " does not match its zip's list (md5 " + actual + ", listed " +
                       record.md5 + "): not recorded");
      return true;
    }
    if (record.sha256.empty()) return false;
    const std::string sha256 = FileDigestHex(root + relative, DigestKind::Sha256);
    if (sha256 == record.sha256) return false;
    Logger::LogError("unpacked " + relative + " does not match its zip's list (sha256 " + sha256 + ", listed " +
                     record.sha256 + "): not recorded");
    return true;
  });
}

}  // namespace sprout
