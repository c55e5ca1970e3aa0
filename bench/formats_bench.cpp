// Content-format figures: unpacking a large archive against unzip and bsdtar, reading and
// rewriting file lists, and zlib framing against zlib's own one-call functions.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hotupdate/JsonResTool.h"
#include "hotupdate/ZipHelper.h"
#include "hotupdate/ZlibHelper.h"

namespace fs = std::filesystem;
using sprout::JsonResTool;

namespace {

// Best wall time of `runs` calls, in seconds.
double BestOf(int runs, const std::function<void()>& work) {
  // Larger than any real time, so the first run replaces it. The shortest run is kept because
  // other load on the machine can only add time.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Text-like content with some noise: compresses to roughly a third.
std::vector<uint8_t> Content(size_t size, uint32_t seed) {
  // The same size and seed give the same bytes, so repeated runs work on the same input.
  std::mt19937 random(seed);
  static const char* words[] = {"local ", "function ", "return ", "end\n", "self.", "bundle ", "= {", "}, "};
  std::vector<uint8_t> data;
  data.reserve(size);
  while (data.size() < size) {
    const char* w = words[random() % 8];
    data.insert(data.end(), w, w + std::strlen(w));
    // About one word in four is followed by a random byte. The last round can overshoot by up to 9
    // bytes (a 9-letter word plus the noise byte, begun one byte short), which the resize below
    // cuts off.
    if (random() % 4 == 0) data.push_back(static_cast<uint8_t>(random()));
  }
  data.resize(size);
  return data;
}

void Shell(const std::string& command) {
  // The command goes through the shell, which is why callers put single quotes around paths.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

void UnpackFigures(const fs::path& work) {
  const fs::path src = work / "tree";
  const fs::path archive = work / "big.zip";
  const int files = 20000;
  const size_t fileSize = 10000;
  // main removes the work folder at its end, so an archive is found here only when an earlier run
  // stopped before that. Building it writes 20000 files of 10000 bytes, 200 MB in all, spread over
  // 100 folders.
  if (!fs::exists(archive)) {
    for (int i = 0; i < files; ++i) {
      const fs::path file = src / ("d" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".bytes");
      fs::create_directories(file.parent_path());
      const auto data = Content(fileSize, static_cast<uint32_t>(i));
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    if (!sprout::ZipHelper::ZipDirectory(src.string(), archive.string())) std::exit(1);
    fs::remove_all(src);
  }
  const fs::path out = work / "out";
  const auto fresh = [&] { fs::remove_all(out); fs::create_directories(out); };
  // fresh() runs inside the measured call, so clearing the output of the previous run is part of
  // the time of all three tools alike.
  const auto timed = [&](const std::function<void()>& unpack) {
    return BestOf(3, [&] {
      fresh();
      unpack();
    });
  };
  const double ours = timed([&] { sprout::ZipHelper::UnZip(archive.string(), out.string()); });
  const double unzip = timed([&] { Shell("unzip -o -q '" + archive.string() + "' -d '" + out.string() + "'"); });
  const double bsdtar = timed([&] { Shell("bsdtar -xf '" + archive.string() + "' -C '" + out.string() + "'"); });
  fs::remove_all(out);
  std::printf("unpack %d files, %.0f MB (archive %.0f MB):\n", files, files * fileSize / 1e6, fs::file_size(archive) / 1e6);
  std::printf("  ZipHelper.UnZip %.3f s, unzip -o -q %.3f s, bsdtar -xf %.3f s\n", ours, unzip, bsdtar);
  std::printf("  ratio ZipHelper/unzip %.2f (target <= 1), ZipHelper/bsdtar %.2f\n", ours / unzip, ours / bsdtar);
}

sprout::LoadFileInfo Record(int i) {
  char md5[33];
  // The product wraps modulo 2^32 and is padded to 32 hex digits: i = 1 gives 24 zeros and then
  // 9E3779B1. The multiplier is odd, so different i give different values. The buffer holds the 32
  // digits and the terminating zero.
  std::snprintf(md5, sizeof md5, "%032X", i * 2654435761u);
  return {"ab/group" + std::to_string(i % 97) + "/asset" + std::to_string(i), "asset" + std::to_string(i) + ".ab",
          md5, sprout::FileSourceType::Server, static_cast<float>((i % 5000) * 0.37), i % 3, i % 7};
}

void FileListFigures(const fs::path& work) {
  sprout::FileInfoDictionary records;
  for (int i = 0; i < 100000; ++i) records.emplace(Record(i).name, Record(i));
  const std::string listPath = (work / "list-100k.bytes").string();
  JsonResTool::BuildPathFile(listPath, records);
  std::ifstream in(listPath, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Collects the sizes that were read, so the compiler cannot drop the work as unused; the end of
  // the function reports it if nothing was read.
  size_t sink = 0;
  const double dictionary = BestOf(5, [&] {
    // A new dictionary for each run, so every run inserts all records into an empty one.
    sprout::FileInfoDictionary dict;
    JsonResTool::LoadPathFile(sprout::FileSourceType::Server, bytes, dict);
    sink += dict.size();
  });
  // The base line for the ratio: the same bytes inflated and parsed, without building any records.
  const double parseAlone = BestOf(5, [&] {
    const auto text = sprout::ZlibHelper::Uncompress(bytes);
    const auto json = JsonResTool::Json::parse(text.begin(), text.end());
    sink += json["node"].size();
  });
  std::printf("read a 100000-record file list (%.1f MB compressed):\n", bytes.size() / 1e6);
  std::printf("  into a dictionary %.3f s, inflate and parse alone %.3f s, ratio %.2f (target <= 2)\n", dictionary,
              parseAlone, dictionary / parseAlone);

  // One downloaded file recorded in a local list of 20000 records.
  const std::string local = (work / "server-version.bytes").string();
  // The file and the cached jsonData are cleared together, so the small list does not start from
  // the large one handled above.
  fs::remove(local);
  JsonResTool::jsonData.reset();
  sprout::FileInfoDictionary twenty;
  for (int i = 0; i < 20000; ++i) twenty.emplace(Record(i).name, Record(i));
  JsonResTool::BuildPathFile(local, twenty);
  JsonResTool::BuildPathFile(local, Record(0));  // loads and caches the list
  const int updates = 50;
  // Counts on across the three runs, so they write records 0 to 149. Those names are all in the
  // 20000-record list already, and its length stays the same.
  int next = 0;
  const double perUpdate = BestOf(3, [&] {
    for (int i = 0; i < updates; ++i) JsonResTool::BuildPathFile(local, Record(next++ % 40000));
  }) / updates;
  std::printf("BuildPathFile of one record into a cached 20000-record list: %.2f ms per update (%.0f KB written)\n",
              perUpdate * 1e3, fs::file_size(local) / 1e3);
  if (sink == 0) std::printf("(nothing read)\n");
}

void ZlibFigures() {
  const auto data = Content(32 << 20, 99);
  std::vector<uint8_t> packed;
  const double ours = BestOf(3, [&] { packed = sprout::ZlibHelper::Compress(data); });
  // The direct calls get a fresh output buffer each time, as any caller of them must provide one.
  std::vector<uint8_t> direct;
  const double zlib = BestOf(3, [&] {
    direct = std::vector<uint8_t>(compressBound(data.size()));
    // size goes in as the capacity of the buffer and comes back as the bytes used, hence the
    // resize afterwards. compressBound gives the worst case, so the output always fits.
    uLongf size = direct.size();
    compress2(direct.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
    direct.resize(size);
  });
  std::vector<uint8_t> back;
  const double oursBack = BestOf(5, [&] { back = sprout::ZlibHelper::Uncompress(packed); });
  std::vector<uint8_t> directBack;
  const double zlibBack = BestOf(5, [&] {
    directBack = std::vector<uint8_t>(data.size());
    uLongf size = directBack.size();
    uncompress(directBack.data(), &size, packed.data(), packed.size());
  });
  // Checks both round trips and that the two compressors gave identical bytes, since speeds are
  // comparable only for equal work.
  if (back != data || directBack != data || packed != direct) std::printf("(codec outputs differ!)\n");
  const double mb = data.size() / 1e6;
  std::printf("zlib framing on %.0f MB:\n", mb);
  // Speed is the inverse of time, so the ratio is zlib's time over ours: 1.0 s against 1.25 s
  // gives 0.80. Higher is better here, unlike the unpacking ratio.
  std::printf("  Compress %.0f MB/s, compress2 %.0f MB/s, ratio %.2f (target >= 0.9)\n", mb / ours, mb / zlib, zlib / ours);
  std::printf("  Uncompress %.0f MB/s, uncompress %.0f MB/s, ratio %.2f (target >= 0.9)\n", mb / oursBack, mb / zlibBack,
              zlibBack / oursBack);
}

}  // namespace

int main() {
  const char* dir = std::getenv("SPROUT_BENCH_DIR");
  // A subfolder of its own, because remove_all at the end deletes the whole of work and must not
  // touch the rest of the chosen folder.
  const fs::path work = fs::path(dir ? dir : fs::temp_directory_path().string()) / "sprout-formats-bench";
  fs::create_directories(work);
  ZlibFigures();
  FileListFigures(work);
  UnpackFigures(work);
  fs::remove_all(work);
  return 0;
}
