/*
 * Turns bytes into zlib streams and back by two routes that share the same format. The in-memory
 * one drives zlib straight into a growing vector. The stream one copies a source into a stream
 * buffer that runs zlib on what is written to it, after which Finish must be called to end or
 * check the stream. Inflating stops with an error once the output passes a byte limit, while
 * deflating has none.
 */
#include "hotupdate/ZlibHelper.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>

#include "core/BuildSettings.h"

namespace sprout {

namespace {

constexpr size_t kChunk = 1024;

std::string ZlibMessage(const char* what, int code, const z_stream& zs) {
  return std::string(what) + ": " + (zs.msg ? zs.msg : zError(code));
}

uint64_t InflateLimit() { return BuildSettings::Current().inflate_limit_bytes; }

ZlibError OverLimit(uint64_t limit) {
  return ZlibError("zlib stream inflates to more than the limit of " + std::to_string(limit) +
                   " bytes (build setting inflate_limit_bytes)");
}

// Runs deflate or inflate over the whole input straight into the result. Room is reserved for four
// times the input (pages never written are never touched) and handed out in slices, so memory is
// only cleared where output will go and is seldom moved. Output never grows past one byte over
// the limit: that byte is enough to know the stream is too big.
template <typename Step>
std::vector<uint8_t> RunCodec(z_stream& zs, std::span<const uint8_t> input, uint64_t limit, Step step) {
  constexpr size_t kSlice = 256 * 1024;
  // The clamp keeps the added byte from wrapping to 0 when the limit is UINT64_MAX. A limit of 100
  // gives 101.
  const size_t most = size_t(std::min<uint64_t>(limit, SIZE_MAX - 1)) + 1;
  std::vector<uint8_t> out;
  out.reserve(std::min(std::max(input.size() * 4, kChunk), most));
  size_t used = 0;
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  for (bool finished = false; !finished;) {
    // The first pass always grows, as nothing has been handed out yet. At the cap the size stays
    // put, and there is still room for at least one byte because used is at most the limit.
    if (out.size() - used < kChunk) {
      const size_t grown = std::min(out.size() + kSlice, most);
      // Growing by doubling would reserve past the limit.
      if (grown > out.capacity()) out.reserve(std::min(std::max(grown, 2 * out.capacity()), most));
      out.resize(grown);
    }
    // avail_out is 32 bits wide, so a round offers at most 1 GiB.
    const size_t room = std::min<size_t>(out.size() - used, 1u << 30);
    // Set anew each round, since the resize may have moved the buffer.
    zs.next_out = out.data() + used;
    zs.avail_out = static_cast<uInt>(room);
    finished = step();
    used += room - zs.avail_out;
    // With a limit of 100, exactly 100 bytes pass and the 101st throws.
    if (used > limit) throw OverLimit(limit);
  }
  out.resize(used);
  return out;
}

// A streambuf that deflates or inflates everything written to it into a string.
class ZlibWriter : public std::streambuf {
 public:
  explicit ZlibWriter(bool deflating) : deflating_(deflating), limit_(deflating ? UINT64_MAX : InflateLimit()) {
    const int rc = deflating_ ? deflateInit(&zs_, Z_DEFAULT_COMPRESSION) : inflateInit(&zs_);
    if (rc != Z_OK) throw ZlibError(ZlibMessage("zlib set-up failed", rc, zs_));
  }
  ~ZlibWriter() override { deflating_ ? deflateEnd(&zs_) : inflateEnd(&zs_); }

  // Ends the deflate stream, or checks that the inflated stream reached its end marker.
  std::string Finish() {
    if (deflating_) {
      Feed(nullptr, 0, Z_FINISH);
    } else if (overLimit_) {
      // Tested before ended_: a stop at the limit can leave the end marker unread, which would
      // otherwise be reported as a cut-off stream.
      throw OverLimit(limit_);
    } else if (!ended_) {
      throw ZlibError("zlib stream ends before its end marker");
    }
    return std::move(out_);
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Feed(reinterpret_cast<const Bytef*>(s), static_cast<size_t>(n), Z_NO_FLUSH);
    // Reports all n bytes as taken even when some were dropped after the end marker; a smaller
    // count would set the sink's error state.
    return n;
  }
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    xsputn(&c, 1);
    return ch;
  }

 private:
  void Feed(const Bytef* data, size_t size, int flush) {
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(size);
    Bytef chunk[kChunk];
    for (;;) {
      // Bytes after the end marker are not part of the stream; past the limit nothing more is kept.
      if (!deflating_ && (ended_ || overLimit_)) return;
      zs_.next_out = chunk;
      zs_.avail_out = kChunk;
      const int rc = deflating_ ? deflate(&zs_, flush) : inflate(&zs_, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that no progress was possible, for example when an earlier round had
      // exactly filled the chunk.
      if (rc == Z_STREAM_END) ended_ = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) throw ZlibError(ZlibMessage("zlib stream failed", rc, zs_));
      out_.append(reinterpret_cast<const char*>(chunk), kChunk - zs_.avail_out);
      if (out_.size() > limit_) {
        // The stream that writes here swallows exceptions: stop, and let Finish report it.
        overLimit_ = true;
        return;
      }
      if (ended_ && deflating_) return;
      // A full chunk may mean that zlib holds more output, so only spare room with no input left
      // ends a normal write. With Z_FINISH the loop goes on to the stream end.
      if (zs_.avail_in == 0 && zs_.avail_out != 0 && flush != Z_FINISH) return;
    }
  }

  bool deflating_;
  uint64_t limit_;
  bool ended_ = false;
  bool overLimit_ = false;
  z_stream zs_{};
  std::string out_;
};

std::unique_ptr<std::stringstream> CopyThrough(std::istream& source, bool deflating) {
  ZlibWriter writer(deflating);
  std::ostream sink(&writer);
  // An exception from the writer only marks sink as bad, so corrupt input shows up in Finish as a
  // missing end marker.
  ZlibHelper::CopyStream(source, sink);
  auto result = std::make_unique<std::stringstream>(writer.Finish());
  // The result is left at its end; a caller that reads it must seek back first, as ViaStream does.
  result->seekg(0, std::ios::end);
  return result;
}

std::vector<uint8_t> ViaStream(std::span<const uint8_t> bytes, bool deflating) {
  std::stringstream source(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto result = CopyThrough(source, deflating);
  result->seekg(0);
  const std::string text = result->str();
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::vector<uint8_t> ZlibHelper::Compress(std::span<const uint8_t> input) {
  z_stream zs{};
  const int init = deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  if (init != Z_OK) throw ZlibError(ZlibMessage("deflate set-up failed", init, zs));
  std::vector<uint8_t> out;
  try {
    out = RunCodec(zs, input, UINT64_MAX, [&zs] {
      // The whole input is already there, so every call may ask to finish; Z_OK or Z_BUF_ERROR
      // just means more output room is needed.
      const int rc = deflate(&zs, Z_FINISH);
      if (rc == Z_STREAM_END) return true;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw ZlibError(ZlibMessage("deflate failed", rc, zs));
      return false;
    });
  } catch (...) {
    // z_stream has no destructor, so its memory must be released before the exception goes on.
    deflateEnd(&zs);
    throw;
  }
  deflateEnd(&zs);
  return out;
}

std::vector<uint8_t> ZlibHelper::Uncompress(std::span<const uint8_t> input) { return Uncompress(input, InflateLimit()); }

std::vector<uint8_t> ZlibHelper::Uncompress(std::span<const uint8_t> input, uint64_t limit) {
  z_stream zs{};
  const int init = inflateInit(&zs);
  if (init != Z_OK) throw ZlibError(ZlibMessage("inflate set-up failed", init, zs));
  std::vector<uint8_t> out;
  try {
    // Empty input throws as a cut-off stream, and bytes after the end marker are ignored.
    out = RunCodec(zs, input, limit, [&zs] {
      const int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) return true;
      if (rc == Z_OK || rc == Z_BUF_ERROR) {
        // All input used while output room is left: the stream was cut short.
        if (zs.avail_in == 0 && zs.avail_out != 0) throw ZlibError("zlib stream ends before its end marker");
        return false;
      }
      throw ZlibError(ZlibMessage("inflate failed", rc, zs));
    });
  } catch (...) {
    inflateEnd(&zs);
    throw;
  }
  inflateEnd(&zs);
  return out;
}

std::string ZlibHelper::compressLuaBytes(const std::string& bytes) {
  const auto out = Compress(AsBytes(bytes));
  return std::string(out.begin(), out.end());
}

std::string ZlibHelper::deCompressLuaBytes(const std::string& bytes) {
  const auto out = Uncompress(AsBytes(bytes));
  return std::string(out.begin(), out.end());
}

std::vector<uint8_t> ZlibHelper::compressBytes(std::span<const uint8_t> sourceByte) {
  return ViaStream(sourceByte, true);
}

std::vector<uint8_t> ZlibHelper::deCompressBytes(std::span<const uint8_t> sourceByte) {
  return ViaStream(sourceByte, false);
}

std::unique_ptr<std::stringstream> ZlibHelper::compressStream(std::istream& source) {
  return CopyThrough(source, true);
}

std::unique_ptr<std::stringstream> ZlibHelper::deCompressStream(std::istream& source) {
  return CopyThrough(source, false);
}

void ZlibHelper::CopyStream(std::istream& input, std::ostream& output) {
  const auto start = input.tellg();
  input.seekg(0, std::ios::end);
  // Counts from the current position: at 40 of 100 bytes, 60 are copied.
  const auto total = static_cast<std::streamoff>(input.tellg() - start);
  input.seekg(start);
  std::vector<char> buffer(static_cast<size_t>(std::max<std::streamoff>(total, 1)));
  for (;;) {
    input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = input.gcount();
    // The buffer has room for all the rest, so usually the second read gets nothing and ends the
    // loop, leaving the source in its end-of-file state.
    if (got <= 0) break;
    output.write(buffer.data(), got);
  }
  output.flush();
}

}  // namespace sprout
