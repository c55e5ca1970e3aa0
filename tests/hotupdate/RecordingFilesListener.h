#pragma once

#include <string>

#include "hotupdate/LocalFilesListener.h"

namespace sprout::testing {

// Stands where the loader listens: keeps every record the update hands over, as given.
class RecordingFilesListener : public LocalFilesListener {
 public:
  void UpdateLocalFilesDic(const std::string& key, LoadFileInfo fileInfo) override {
    files_[key] = std::move(fileInfo);
  }
  void OnChangeLoadFiles(const FileInfoDictionary& hotFixDic) override {
    for (const auto& [key, record] : hotFixDic) files_[record.name] = record;
  }
  const FileInfoDictionary* LocalFilesDic() const { return &files_; }

 private:
  FileInfoDictionary files_;
};

}  // namespace sprout::testing
