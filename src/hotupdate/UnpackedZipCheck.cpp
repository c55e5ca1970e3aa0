#include "hotupdate/UnpackedZipCheck.h"

#include "diagnostics/Logger.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/UnpackedDigests.h"

namespace sprout {

void UnpackedZipCheck::KeepMatching(FileInfoDictionary& records, const std::string& root) {
  std::erase_if(records, [&root](const auto& entry) {
    const LoadFileInfo& record = entry.second;
    const std::string relative = ResUpdate::RelativePath(record);
    const std::string path = root + relative;
    const auto remembered = UnpackedDigests::Take(path);
    const std::string actual = remembered ? *remembered : JsonResTool::FileMD5Coding(path);
    if (SignedList::SameMd5(actual, record.md5)) return false;
    Logger::LogError("unpacked " + relative + " does not match its zip's list (md5 " + actual + ", listed " + record.md5 +
                     "): not recorded");
    return true;
  });
}

}  // namespace sprout
