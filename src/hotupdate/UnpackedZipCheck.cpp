#include "hotupdate/UnpackedZipCheck.h"

#include "diagnostics/Logger.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListedFile.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SignedList.h"

namespace sprout {

void UnpackedZipCheck::KeepMatching(FileInfoDictionary& records, const std::string& root) {
  std::erase_if(records, [&root](const auto& entry) {
    const LoadFileInfo& record = entry.second;
    const std::string relative = ResUpdate::RelativePath(record);
    // A missing file hashes to "", which must not pass for a record without an
    // MD5.
    const std::string actual = JsonResTool::FileMD5Coding(root + relative);
    if (ListedFile::IsMd5Text(record.md5) &&
        SignedList::SameMd5(actual, record.md5))
      return false;
    Logger::LogError("unpacked " + relative + " does not match its zip's list (md5 " + actual + ", listed " + record.md5 +
                     "): not recorded");
    return true;
  });
}

}  // namespace sprout
