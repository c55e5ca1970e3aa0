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

// What one inflate pass produced, and whether the stream reached its end marker within it.
struct InflatePass {
  size_t produced = 0;
  bool ended = false;
};

// Inflates input into *out, or, without out, only counts the bytes through a scratch buffer. out
// grows in slices (memory is cleared only where output will go) and moves to a larger block only
// while the old block and its copy together stay within cap; where a move would take more, the
// pass stops unfinished. It also stops one byte past cap: that byte, kept nowhere, is enough to
// know the stream is too big. Throws on bad data and on a stream cut short.
InflatePass Inflate(std::span<const uint8_t> input, std::vector<uint8_t>* out, size_t cap) {
  z_stream zs{};
  const int init = inflateInit(&zs);
  if (init != Z_OK) throw ZlibError(ZlibMessage("inflate set-up failed", init, zs));
  struct End {
    z_stream& zs;
    ~End() { inflateEnd(&zs); }
  } end{zs};
  constexpr size_t kSlice = 256 * 1024;
  std::vector<uint8_t> scratch(out ? 0 : kSlice);
  uint8_t beyond = 0;
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  InflatePass pass;
  for (;;) {
    uint8_t* target = &beyond;
    size_t room = 1;
    if (pass.produced < cap && !out) {
      target = scratch.data();
      room = std::min(scratch.size(), cap - pass.produced);
    } else if (pass.produced < cap) {
      if (out->size() == pass.produced) {
        const size_t grown = std::min(out->size() + kSlice, cap);
        if (grown > out->capacity()) {
          if (2 * out->size() > cap) return pass;
          out->reserve(std::min(std::max(grown, 2 * out->capacity()), cap));
        }
        out->resize(grown);
      }
      target = out->data() + pass.produced;
      room = std::min<size_t>(out->size() - pass.produced, 1u << 30);
    }
    zs.next_out = target;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    pass.produced += room - zs.avail_out;
    if (pass.produced > cap) return pass;
    if (rc == Z_STREAM_END) {
      pass.ended = true;
      if (out) out->resize(pass.produced);
      return pass;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw ZlibError(ZlibMessage("inflate failed", rc, zs));
    // All input used while output room is left: the stream was cut short.
    if (zs.avail_in == 0 && zs.avail_out != 0) throw ZlibError("zlib stream ends before its end marker");
  }
}

// A streambuf that deflates everything written to it into a string.
class DeflateWriter : public std::streambuf {
 public:
  DeflateWriter() {
    const int rc = deflateInit(&zs_, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) throw ZlibError(ZlibMessage("zlib set-up failed", rc, zs_));
  }
  ~DeflateWriter() override { deflateEnd(&zs_); }

  std::string Finish() {
    Feed(nullptr, 0, Z_FINISH);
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
      zs_.next_out = chunk;
      zs_.avail_out = kChunk;
      const int rc = deflate(&zs_, flush);
      if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) {
        throw ZlibError(ZlibMessage("zlib stream failed", rc, zs_));
      }
      out_.append(reinterpret_cast<const char*>(chunk), kChunk - zs_.avail_out);
      if (rc == Z_STREAM_END) return;
      if (zs_.avail_in == 0 && zs_.avail_out != 0 && flush != Z_FINISH) return;
    }
  }

  z_stream zs_{};
  std::string out_;
};

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Inflating takes the whole stream first: only then can the output be held to the limit.
std::unique_ptr<std::stringstream> CopyThrough(std::istream& source, bool deflating) {
  std::string result;
  if (deflating) {
    DeflateWriter writer;
    std::ostream sink(&writer);
    ZlibHelper::CopyStream(source, sink);
    result = writer.Finish();
  } else {
    std::ostringstream compressed;
    ZlibHelper::CopyStream(source, compressed);
    const auto inflated = ZlibHelper::Uncompress(AsBytes(compressed.str()));
    result.assign(inflated.begin(), inflated.end());
  }
  auto stream = std::make_unique<std::stringstream>(std::move(result));
  stream->seekg(0, std::ios::end);
  return stream;
}

std::vector<uint8_t> ViaStream(std::span<const uint8_t> bytes, bool deflating) {
  std::stringstream source(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto result = CopyThrough(source, deflating);
  result->seekg(0);
  const std::string text = result->str();
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> ZlibHelper::Compress(std::span<const uint8_t> input) {
  z_stream zs{};
  const int init = deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  if (init != Z_OK) throw ZlibError(ZlibMessage("deflate set-up failed", init, zs));
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(input.size())));
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw ZlibError(ZlibMessage("deflate failed", rc, zs));
  return out;
}

std::vector<uint8_t> ZlibHelper::Uncompress(std::span<const uint8_t> input) { return Uncompress(input, InflateLimit()); }

// Output that would have to move once it passes half the limit is measured first, without
// keeping it, and then inflated again into a block of exactly its size.
std::vector<uint8_t> ZlibHelper::Uncompress(std::span<const uint8_t> input, uint64_t limit) {
  const size_t cap = size_t(std::min<uint64_t>(limit, SIZE_MAX - 1));
  std::vector<uint8_t> out;
  out.reserve(std::min(std::max(input.size() * 4, kChunk), cap));
  InflatePass pass = Inflate(input, &out, cap);
  if (!pass.ended && pass.produced <= cap) {
    std::vector<uint8_t>().swap(out);
    pass = Inflate(input, nullptr, cap);
    if (pass.ended) {
      out.reserve(pass.produced);
      pass = Inflate(input, &out, pass.produced);
    }
  }
  if (!pass.ended) throw OverLimit(limit);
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
