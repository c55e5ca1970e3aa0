/*
 * Serves zip entries out of a byte vector by giving minizip callbacks that read through a
 * MemoryCursor. The constructor opens the handle; Read and ReadInPlace then locate an entry, which
 * makes it the handle's current one, and work on that. The const methods therefore still move
 * state shared through the handle and the cursor, so calls on one archive must not overlap. Read
 * inflates into a new vector, while ReadInPlace hands out a view that shares ownership of the
 * archive's bytes.
 */
#include "engine/assets/BundleArchive.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/assets/AssetSource.h"

namespace sprout::engine {

// Where minizip reads next in the archive bytes.
struct MemoryCursor {
  const std::vector<uint8_t>* bytes;
  uint64_t position;
};

namespace {

// No asset of the game comes near this; a larger claim is a damaged or hostile archive.
constexpr uint64_t kMaxEntrySize = uint64_t(1) << 30;
// Deflate cannot give much more than 1032 bytes for each byte it stores, so a claim beyond that
// is false, however small: the entry's memory is taken before it is inflated.
constexpr uint64_t kMaxInflateRatio = 1032;

// The cursor given as opaque doubles as the stream, so there is nothing to allocate here or to
// free in CloseMemory.
voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* cursor = static_cast<MemoryCursor*>(stream);
  // The position is capped at the size first, so the unsigned subtraction cannot wrap; at the end
  // zero bytes are left.
  uint64_t left = cursor->bytes->size() - std::min<uint64_t>(cursor->position, cursor->bytes->size());
  uLong count = uLong(std::min<uint64_t>(size, left));
  if (count) std::memcpy(buffer, cursor->bytes->data() + cursor->position, count);
  cursor->position += count;
  return count;
}

uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) { return static_cast<MemoryCursor*>(stream)->position; }

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* cursor = static_cast<MemoryCursor*>(stream);
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? cursor->position
                  : origin == ZLIB_FILEFUNC_SEEK_END ? cursor->bytes->size()
                                                     : 0;
  // Compared by subtraction so that base + offset cannot overflow: with 100 bytes and a base of
  // 40, offset 60 lands on the end and 61 is refused.
  if (offset > cursor->bytes->size() || base > cursor->bytes->size() - offset) return -1;
  cursor->position = base + offset;
  return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK NoError(voidpf, voidpf) { return 0; }

}  // namespace

BundleArchive::BundleArchive(std::vector<uint8_t> bytes)
    : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {
  // The open handle keeps using this address, so the cursor has to outlive it; the destructor body
  // closes the handle before the members go.
  cursor_ = std::make_unique<MemoryCursor>(MemoryCursor{bytes_.get(), 0});
  zlib_filefunc64_def io{OpenMemory, ReadMemory, WriteNothing, TellMemory, SeekMemory, CloseMemory, NoError,
                         cursor_.get()};
  // The name is only a label, since OpenMemory ignores it; minizip copies io, so a local is
  // enough.
  zip_ = unzOpen2_64("memory", &io);
  if (!zip_) throw AssetError("not a bundle archive");
}

BundleArchive::~BundleArchive() {
  if (zip_) unzClose(zip_);
}

// The 1 asks for a case-sensitive match.
bool BundleArchive::Has(const std::string& entry) const { return unzLocateFile(zip_, entry.c_str(), 1) == UNZ_OK; }

std::vector<uint8_t> BundleArchive::Read(const std::string& entry) const {
  if (unzLocateFile(zip_, entry.c_str(), 1) != UNZ_OK) throw AssetError("bundle archive has no entry " + entry);
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    throw AssetError("bundle archive entry " + entry + " is damaged");
  // The claimed compressed size is capped at the archive's own, which also keeps the product below
  // from overflowing. Ten stored bytes allow at most 11 * 1032 = 11352 inflated ones.
  const uint64_t stored = std::min<uint64_t>(info.compressed_size, bytes_->size());
  if (info.uncompressed_size > std::min(kMaxEntrySize, (stored + 1) * kMaxInflateRatio))
    throw AssetError("bundle archive entry " + entry + " is too large");
  if (unzOpenCurrentFile(zip_) != UNZ_OK) throw AssetError("bundle archive entry " + entry + " cannot be opened");
  std::vector<uint8_t> out(info.uncompressed_size);
  // One byte more than declared, so an entry that inflates past its size is caught.
  std::vector<uint8_t> spill(1);
  int read = out.empty() ? 0 : unzReadCurrentFile(zip_, out.data(), unsigned(out.size()));
  int extra = read >= 0 ? unzReadCurrentFile(zip_, spill.data(), 1) : 0;
  int closed = unzCloseCurrentFile(zip_);  // checks the CRC once the whole entry was read
  // Tested only after the close, so a damaged entry is not left open on the handle when this
  // throws.
  if (read < 0 || size_t(read) != out.size() || extra != 0 || closed != UNZ_OK)
    throw AssetError("bundle archive entry " + entry + " is damaged");
  return out;
}

std::optional<SharedBytes> BundleArchive::ReadInPlace(const std::string& entry) const {
  unz_file_info64 info;
  // Method 0 means stored. Opening comes last because only an open entry can tell where its data
  // starts, past a local header of varying length.
  if (unzLocateFile(zip_, entry.c_str(), 1) != UNZ_OK ||
      unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.compression_method != 0 || info.compressed_size != info.uncompressed_size ||
      unzOpenCurrentFile(zip_) != UNZ_OK)
    return std::nullopt;
  const uint64_t at = unzGetCurrentFileZStreamPos64(zip_);
  unzCloseCurrentFile(zip_);
  // The offset and size come from the archive itself, so the range must lie inside the buffer
  // before a view is made.
  if (at > bytes_->size() || info.compressed_size > bytes_->size() - at) return std::nullopt;
  std::span<const uint8_t> view(bytes_->data() + at, size_t(info.compressed_size));
  // Nothing was read through minizip, so its own CRC check never ran and the sum is compared here.
  if (crc32_z(0, view.data(), view.size()) != info.crc) return std::nullopt;
  return SharedBytes{bytes_, view};
}

}  // namespace sprout::engine
