/*
 * Makes and applies zstd patches in which the old file serves as the prefix that the new file's
 * data may refer back to. make works in memory; apply maps the base, streams the patch through
 * decode into the output file, and removes that file if anything fails. Both sides must use the
 * same base bytes, and the window has to reach back over base and target together, which is what
 * windowLogFor computes.
 */
#include "hotupdate/DeltaPatch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace sprout {
namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// zstd returns sizes and error codes in the same size_t, so a result must pass through here before
// it is used as a size.
void check(size_t code, const char* what) {
  if (ZSTD_isError(code)) throw DeltaPatchError(std::string(what) + ": " + ZSTD_getErrorName(code));
}

// The base stays mapped read-only for the decode; an empty base needs no mapping.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DeltaPatchError("cannot open base " + path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      // A constructor that throws gets no destructor call, so the descriptor is closed by hand on
      // this path.
      throw DeltaPatchError("cannot stat base " + path);
    }
    size_ = size_t(st.st_size);
    if (size_ > 0) {
      data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      // MAP_FAILED is not null; storing null lets one test of data_ serve the check below, which
      // runs after the descriptor is closed. The mapping outlives the descriptor.
      if (data_ == MAP_FAILED) data_ = nullptr;
    }
    ::close(fd);
    if (size_ > 0 && !data_) throw DeltaPatchError("cannot map base " + path);
  }
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

void decode(const MappedFile& base, std::FILE* patch, std::FILE* out, uint64_t expectedSize, unsigned maxWindowLog) {
  std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
  if (!dctx) throw DeltaPatchError("cannot create a decoder");
  // A frame that asks for a larger window is refused, which bounds the memory a patch can claim.
  check(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, int(maxWindowLog)), "window limit");
  // The prefix is referenced, not copied, so base must stay mapped until decoding ends. It applies
  // to a single frame.
  check(ZSTD_DCtx_refPrefix(dctx.get(), base.data(), base.size()), "base prefix");

  std::vector<char> in(ZSTD_DStreamInSize());
  std::vector<char> outBuf(ZSTD_DStreamOutSize());
  uint64_t written = 0;
  size_t pending = 1;  // nonzero until a frame ends
  bool frameSeen = false;
  for (;;) {
    const size_t got = std::fread(in.data(), 1, in.size(), patch);
    if (got == 0) {
      if (std::ferror(patch)) throw DeltaPatchError("cannot read patch");
      break;
    }
    if (!frameSeen) {
      frameSeen = true;
      // The header's content size, when given, must match before any work is done.
      const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), got);
      // A frame may omit its size, and an unreadable header is left for the decoder to report. The
      // limits on written below hold in either case.
      if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR && declared != expectedSize)
        throw DeltaPatchError("patch declares " + std::to_string(declared) + " bytes, expected " +
                              std::to_string(expectedSize));
    }
    if (pending == 0) throw DeltaPatchError("trailing bytes after the patch frame");
    ZSTD_inBuffer input{in.data(), got, 0};
    while (input.pos < input.size) {
      // Here the frame ended inside the current chunk; the test before the loop catches a frame
      // that ended exactly at the end of the previous read.
      if (pending == 0) throw DeltaPatchError("trailing bytes after the patch frame");
      ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
      pending = ZSTD_decompressStream(dctx.get(), &output, &input);
      check(pending, "patch does not decode");
      written += output.pos;
      // Checked before the write, so output beyond the expected size does not reach the file.
      if (written > expectedSize)
        throw DeltaPatchError("patch output exceeds " + std::to_string(expectedSize) + " bytes");
      if (output.pos && std::fwrite(outBuf.data(), 1, output.pos, out) != output.pos)
        throw DeltaPatchError("cannot write output");
    }
  }
  // Drain what the decoder still holds once input has ended.
  while (pending != 0 && frameSeen) {
    ZSTD_inBuffer input{nullptr, 0, 0};
    ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
    pending = ZSTD_decompressStream(dctx.get(), &output, &input);
    check(pending, "patch does not decode");
    // No output without new input means the frame still needs bytes, so pending stays nonzero and
    // the patch is reported as truncated.
    if (output.pos == 0) break;
    written += output.pos;
    if (written > expectedSize)
      throw DeltaPatchError("patch output exceeds " + std::to_string(expectedSize) + " bytes");
    if (std::fwrite(outBuf.data(), 1, output.pos, out) != output.pos) throw DeltaPatchError("cannot write output");
  }
  if (!frameSeen || pending != 0) throw DeltaPatchError("patch is truncated");
  if (written != expectedSize)
    throw DeltaPatchError("patch gave " + std::to_string(written) + " bytes, expected " + std::to_string(expectedSize));
}

}  // namespace

// Finds the smallest window log whose power of two covers base and target, within zstd's bounds. 3
// MiB and 2 MiB make 5 MiB, which gives 23 (8 MiB); exactly 4 MiB gives 22.
unsigned DeltaPatch::windowLogFor(uint64_t baseSize, uint64_t targetSize) {
  const uint64_t reach = std::max<uint64_t>(baseSize + targetSize, 1);
  const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
  unsigned log = unsigned(bounds.lowerBound);
  while (log < unsigned(bounds.upperBound) && (uint64_t(1) << log) < reach) ++log;
  return log;
}

std::string DeltaPatch::make(std::string_view base, std::string_view target, int level) {
  std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
  if (!cctx) throw DeltaPatchError("cannot create an encoder");
  check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level), "level");
  // Lets the encoder find matches far back in a large window, where the unchanged parts of the
  // base lie.
  check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 1), "long matching");
  check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, int(windowLogFor(base.size(), target.size()))), "window");
  // The decoder compares this checksum with its output, so a base of the right size but with other
  // content is caught as an error.
  check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1), "checksum");
  check(ZSTD_CCtx_refPrefix(cctx.get(), base.data(), base.size()), "base prefix");
  // The bound is the worst case for this target size, so compression does not run out of room; the
  // string is cut to the real size afterwards.
  std::string patch(ZSTD_compressBound(target.size()), '\0');
  const size_t size = ZSTD_compress2(cctx.get(), patch.data(), patch.size(), target.data(), target.size());
  check(size, "cannot make patch");
  patch.resize(size);
  return patch;
}

// outputPath must not name the base, since opening it truncates the file while the base is mapped.
// Whatever stands at outputPath is removed on failure, even when the base could not be opened.
void DeltaPatch::apply(const std::string& basePath, const std::string& patchPath, const std::string& outputPath,
                       uint64_t expectedSize, unsigned maxWindowLog) {
  try {
    const MappedFile base(basePath);
    std::unique_ptr<std::FILE, FileClose> patch(std::fopen(patchPath.c_str(), "rb"));
    if (!patch) throw DeltaPatchError("cannot open patch " + patchPath);
    std::unique_ptr<std::FILE, FileClose> out(std::fopen(outputPath.c_str(), "wb"));
    if (!out) throw DeltaPatchError("cannot create " + outputPath);
    decode(base, patch.get(), out.get(), expectedSize, maxWindowLog);
    // Closing flushes the last buffered bytes, so its result matters. release keeps the deleter
    // from closing the file a second time.
    if (std::fclose(out.release()) != 0) throw DeltaPatchError("cannot write " + outputPath);
  } catch (...) {
    // The error_code form does not throw for a failed removal, so the original exception is the
    // one that goes on to the caller.
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
    throw;
  }
}

}  // namespace sprout
