#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace sprout {

// Incremental MD5 of one stream of bytes.
class Md5Hasher {
 public:
  Md5Hasher();
  ~Md5Hasher();
  Md5Hasher(const Md5Hasher&) = delete;
  Md5Hasher& operator=(const Md5Hasher&) = delete;

  void Update(const void* data, size_t size);
  // Upper-case hexadecimal, as the file lists write it. Once only.
  std::string Final();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace sprout
