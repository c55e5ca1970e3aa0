#pragma once

#include <string>

#include "hotupdate/LoadFileInfo.h"

namespace sprout {

// Whoever keeps the dictionary of local files hears of every record the update writes: a fetched
// file, and the list of an unpacked zip. The loader, a floor above, listens while it lives.
class LocalFilesListener {
 public:
  // The listener that lives now, or null.
  static LocalFilesListener* Current() { return current; }

  virtual void UpdateLocalFilesDic(const std::string& key, LoadFileInfo fileInfo) = 0;
  virtual void OnChangeLoadFiles(const FileInfoDictionary& hotFixDic) = 0;

 protected:
  LocalFilesListener() { current = this; }
  virtual ~LocalFilesListener() {
    if (current == this) current = nullptr;
  }

 private:
  static inline LocalFilesListener* current = nullptr;
};

}  // namespace sprout
