#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sprout {

// MD5s of files as an unpack wrote them, so that the check of an unpacked zip against its list
// need not read every file again on the main thread. A digest is trusted only while the file is
// still the one written (same inode, size, modification and change time); the client replaces
// files through temporaries, so a change shows as a new inode. Any thread.
class UnpackedDigests {
 public:
  // While one lives, unpacks on the calling thread hash what they write and remember it.
  class Recording {
   public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    static bool Active();
  };

  // The file at path now holds bytes whose MD5 is md5.
  static void Remember(const std::string& path, std::string md5);
  // The remembered MD5 when the file is unchanged since; forgets it either way.
  static std::optional<std::string> Take(const std::string& path);
  static void Clear();
};

}  // namespace sprout
