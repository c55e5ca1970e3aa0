/*
 * Reads and writes the file lists as JSON, zlib-compressed while isZip is set. Reading runs from
 * bytes through decompression, parsing and member checks to a dictionary or vector, with
 * structural faults raised as FileListError. Writing goes through one document cached in jsonData:
 * records are merged into it and the whole of it replaces the file. That document has no lock, so
 * its users must not run at the same time; the append log with its own name dictionary does take
 * one. Helpers for version numbers, paths and folders follow.
 */
#include "hotupdate/JsonResTool.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "diagnostics/Logger.h"
#include "engine/AtomicWrite.h"
#include "engine/Digest.h"
#include "engine/Log.h"
#include "hotupdate/ListedFile.h"
#include "hotupdate/ZlibHelper.h"

namespace sprout {

namespace fs = std::filesystem;
using Json = JsonResTool::Json;

std::string_view FileSourceTypeName(FileSourceType type) {
  switch (type) {
    case FileSourceType::StreamingAssets: return "StreamingAssets";
    case FileSourceType::Downloaded: return "Downloaded";
    case FileSourceType::Server: return "Server";
  }
  return "";
}

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The whole text as a number, or 0 when it is not one.
template <typename T>
T ParseNumberText(std::string_view text) {
  text = Trimmed(text);
  // from_chars takes no leading plus, so "+5" is cut to "5"; "+-5" keeps its plus and so reads as
  // 0 instead of -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the text: "12abc", "3.0" read as an integer, and a value too large for T
  // all give 0.
  if (error != std::errc() || end != text.data() + text.size()) return T{};
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars accepts "inf" and "nan", which would spoil sums and comparisons made with the
    // value.
    if (!std::isfinite(value)) return T{};
  }
  return value;
}

// The list is never deleted before its replacement is on disk: a crash or a full disk keeps the
// old list. Failures reach the caller.
void WriteListFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!engine::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                   error)) {
    throw std::runtime_error(error);
  }
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Json ParseJsonText(std::span<const uint8_t> text, const char* what) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw FileListError(std::string(what) + " is not valid UTF-8 JSON: " + e.what());
  }
}

Json ParseDocument(std::span<const uint8_t> buffer) {
  // The flag alone decides, the bytes are not probed, so a list must be read under the same isZip
  // it was written with.
  if (!JsonResTool::isZip) return ParseJsonText(buffer, "file list");
  std::vector<uint8_t> text;
  try {
    text = ZlibHelper::Uncompress(buffer);
  } catch (const ZlibError& e) {
    throw FileListError(std::string("file list is not a zlib stream: ") + e.what());
  }
  return ParseJsonText(text, "file list");
}

// The reference points into object, so the document must outlive it.
const Json& Member(const Json& object, const std::string& key) {
  const auto it = object.find(key);
  if (it == object.end()) throw FileListError("file list: member \"" + key + "\" is missing");
  return *it;
}

const std::string& StringMember(const Json& record, const std::string& key) {
  const Json& value = Member(record, key);
  if (!value.is_string()) throw FileListError("file list: member \"" + key + "\" is not a string");
  return value.get_ref<const std::string&>();
}

int64_t LengthOf(const Json& document) {
  if (!document.is_object()) throw FileListError("file list is not a JSON object");
  const Json& length = Member(document, "length");
  if (!length.is_number_integer()) throw FileListError("file list: \"length\" is not an integer");
  // Unsigned values above INT64_MAX are capped, since a plain cast would turn 2^64 - 1 into -1 and
  // LoadPathFile would take the list for an empty one.
  return length.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(length.get<uint64_t>(), INT64_MAX))
                                     : length.get<int64_t>();
}

Json& NodesOf(Json& document) {
  const auto it = document.find(JsonResTool::XmlNodeName);
  if (it == document.end() || !it->is_array()) throw FileListError("file list: \"node\" is not an array");
  return *it;
}

// A cached document the writers can update: an object with an integer "length" and a "node" array.
void RequireWritable(Json& document) {
  LengthOf(document);
  NodesOf(document);
}


// A member's text form in the plain zip lists: strings as they are, numbers as written.
std::string TextForm(const Json& element, const char* key) {
  const auto it = element.find(key);
  if (it == element.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

Json ParseZipList(std::span<const uint8_t> buffer, const char* what) {
  Json list = ParseJsonText(buffer, what);
  if (!list.is_array()) throw FileListError(std::string(what) + " is not a JSON array");
  for (const Json& element : list) {
    if (!element.is_object()) throw FileListError(std::string(what) + ": an element is not an object");
  }
  return list;
}

}  // namespace

std::optional<Json> JsonResTool::LoadPathFile(const std::string& filePath) {
  const auto bytes = ReadWholeFile(filePath);
  if (bytes.empty()) return std::nullopt;
  return ParseDocument(bytes);
}

void JsonResTool::LoadPathFile(FileSourceType sourceType, std::span<const uint8_t> buffer,
                               FileInfoDictionary& fileDic) {
  if (buffer.empty()) {
    Logger::LogError("版本文件buffer为空，当前文件类型：" + std::string(FileSourceTypeName(sourceType)));
    return;
  }
  const Json document = ParseDocument(buffer);
  // A length of zero or less ends the load before "node" is looked at, so such a list need not
  // carry that member.
  if (LengthOf(document) <= 0) return;
  const auto nodes = document.find(XmlNodeName);
  if (nodes == document.end() || !nodes->is_array()) throw FileListError("file list: \"node\" is not an array");
  for (const Json& record : *nodes) {
    if (!record.is_object()) throw FileListError("file list: a record is not an object");
    const std::string& name = StringMember(record, NodeAttributeKey_1);
    // Sizes, levels and weights are stored as text; a text that is no number reads as 0 and does
    // not refuse the record, while a missing or non-string member throws.
    float size = ParseNumberText<float>(StringMember(record, NodeAttributeKey_4));
    if (size < 0) {
      // Summed into download totals, a negative size would hide the files beside it.
      engine::LogWarning("file list: " + name + " has the negative size " + StringMember(record, NodeAttributeKey_4) +
                         ", read as 0");
      size = 0;
    }
    const std::string& md5 = StringMember(record, NodeAttributeKey_3);
    // The server's MD5 decides what is fetched and what the fetched bytes must hash to; an empty
    // one would even equal the mark of a file in flight.
    if (sourceType == FileSourceType::Server && !ListedFile::IsMd5Text(md5)) {
      Logger::LogError("file list: " + name + " refused: its md5 \"" + md5 + "\" is not 32 hexadecimal digits");
      continue;
    }
    LoadFileInfo info{name,
                      StringMember(record, NodeAttributeKey_2),
                      md5,
                      sourceType,
                      size,
                      ParseNumberText<int32_t>(StringMember(record, NodeAttributeKey_5)),
                      ParseNumberText<int32_t>(StringMember(record, NodeAttributeKey_6)),
                      record.contains(NodeAttributeSha256) ? StringMember(record, NodeAttributeSha256) : ""};
    // try_emplace leaves an existing entry as it is, so a caller merging several lists has to load
    // the preferred one first.
    fileDic.try_emplace(name, std::move(info));
  }
}

// A missing or null member becomes "" or 0 here instead of an error, unlike in the main file list.
std::vector<ZipFileInfo> JsonResTool::LoadZipBundleList(std::span<const uint8_t> buffer) {
  std::vector<ZipFileInfo> bundles;
  for (const Json& element : ParseZipList(buffer, "zip bundle list")) {
    bundles.push_back({TextForm(element, "name"), TextForm(element, "fullName"),
                       ParseNumberText<double>(TextForm(element, "size")),
                       ParseNumberText<int32_t>(TextForm(element, "level")), false, TextForm(element, "md5"),
                       TextForm(element, "sha256")});
  }
  return bundles;
}

std::vector<ZipHotfix> JsonResTool::LoadHotfixList(std::span<const uint8_t> buffer) {
  std::vector<ZipHotfix> hotfixes;
  for (const Json& element : ParseZipList(buffer, "hot-fix list")) {
    hotfixes.push_back({TextForm(element, "version"), ParseNumberText<int32_t>(TextForm(element, "rank")),
                        ParseNumberText<double>(TextForm(element, "size")), TextForm(element, "fullName"),
                        TextForm(element, "md5"), TextForm(element, "sha256")});
  }
  return hotfixes;
}

// Returns a pointer into the static jsonData. Once that is filled, xmlFilePath is no longer read,
// so one run must keep to one path. When nothing was loaded or created, the next call tries the
// file again.
Json* JsonResTool::CachedDocument(const std::string& xmlFilePath, bool createWhenMissing) {
  if (!jsonData) {
    jsonData = LoadPathFile(xmlFilePath);
    if (!jsonData && createWhenMissing) jsonData = Json{{"length", 0}, {XmlNodeName, Json::array()}};
    if (!jsonData) return nullptr;
  }
  RequireWritable(*jsonData);
  return &*jsonData;
}

void JsonResTool::RaiseLength(Json& document, size_t by) {
  document["length"] = LengthOf(document) + static_cast<int64_t>(by);
}

// Replaces the record of the same name where it stands, keeping the list's order, or appends. The
// search is linear, so merging m records into n costs about m times n comparisons.
void JsonResTool::MergeRecord(Json& document, Json record) {
  Json& nodes = NodesOf(document);
  // Refers into record, so it must not be used once record is moved; the return right after the
  // move sees to that.
  const Json& name = record[NodeAttributeKey_1];
  for (Json& existing : nodes) {
    const auto it = existing.find(NodeAttributeKey_1);
    if (it != existing.end() && *it == name) {
      existing = std::move(record);
      return;
    }
  }
  nodes.push_back(std::move(record));
}

std::vector<uint8_t> JsonResTool::EncodeDocument(const Json& document) {
  // dump() throws on a string that is not valid UTF-8; as encoding comes before writing, the file
  // on disk then stays as it was.
  const std::string text = document.dump();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (isZip) return ZlibHelper::Compress(bytes);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

JsonResTool::Json JsonResTool::DecodeDocument(std::span<const uint8_t> buffer) { return ParseDocument(buffer); }

void JsonResTool::WriteDocument(const std::string& xmlFilePath, const Json& document) {
  WriteListFile(xmlFilePath, EncodeDocument(document));
}

void JsonResTool::BuildPathFile(const std::string& xmlFilePath, const LoadFileInfo& fileDic,
                                const Complete& complete) {
  Json& document = *CachedDocument(xmlFilePath, true);
  RaiseLength(document, 1);
  MergeRecord(document, RecordObject(fileDic));
  WriteDocument(xmlFilePath, document);
  // Reached only when the file has been replaced; a failed load or write throws past it.
  if (complete) complete();
}

void JsonResTool::BuildPathDictFile(const std::string& xmlFilePath, const FileInfoDictionary& fileDict) {
  if (fileDict.empty()) return;
  Json* document = CachedDocument(xmlFilePath, false);
  if (!document) return;  // nothing to merge into: the list is seeded at first start
  RaiseLength(*document, fileDict.size());
  for (const auto& [name, info] : fileDict) {
    Json record = RecordObject(info);
    // The dictionary key overrides info.name; assigning to the existing member keeps its place as
    // the first.
    record[NodeAttributeKey_1] = name;
    MergeRecord(*document, std::move(record));
  }
  WriteDocument(xmlFilePath, *document);
}

void JsonResTool::CacheBuildPathFile(const std::string& xmlFilePath, const LoadFileInfo& fileDic,
                                     const Complete& complete) {
  {
    // The name check shares the append's lock: callers may come from any thread.
    std::lock_guard lock(mLockGo);
    // A name already recorded returns at once, without calling complete.
    if (!cacheData.try_emplace(fileDic.name, fileDic).second) return;
    // The log is plain text whatever isZip says: objects each followed by a comma, so it is not a
    // JSON document until it is wrapped.
    const std::string line = RecordObject(fileDic).dump() + ",";
    std::ofstream out(xmlFilePath, std::ios::binary | std::ios::app);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Flushed before the test, since a full disk may show only when the buffer is written out.
    out.flush();
    if (!out) {
      cacheData.erase(fileDic.name);  // not recorded, so a later call may try again
      throw std::runtime_error("cannot append to " + xmlFilePath);
    }
  }
  // Called after the lock is released, so complete may itself call this function; the mutex is not
  // recursive.
  if (complete) complete();
}

Json JsonResTool::RecordObject(const LoadFileInfo& info) {
  Json record = Json::object();
  record[NodeAttributeKey_1] = info.name;
  record[NodeAttributeKey_2] = info.fullName;
  record[NodeAttributeKey_3] = info.md5;
  record[NodeAttributeKey_4] = SizeText(info.size);
  record[NodeAttributeKey_5] = std::to_string(info.level);
  record[NodeAttributeKey_6] = std::to_string(info.weight);
  // Left out when empty, in step with the reader, which takes a missing sha256 as "".
  if (!info.sha256.empty()) record[NodeAttributeSha256] = info.sha256;
  return record;
}

// 0.0625 times 1000 is 62.5, which rounds to the even 62 and prints as "0.062"; 0.1875 gives
// 187.5, then 188 and "0.188".
std::string JsonResTool::SizeText(float kibibytes) {
  // Three decimals, ties to even (the default rounding mode), then the shortest decimal that reads
  // back as that value, never in exponent form.
  const double rounded = std::nearbyint(static_cast<double>(kibibytes) * 1000.0) / 1000.0;
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, rounded == 0 ? 0.0 : rounded, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

// Weighs the first three dot-separated parts by 100, 10 and 1: "1.2.3" gives 100 + 20 + 3 = 123
// and "2.5" gives 250. Further parts are ignored, and a part that is no number counts as 0.
int32_t JsonResTool::OnVersionNumber(const std::optional<std::string>& version) {
  if (!version || version->empty()) return 0;
  static constexpr int64_t kWeights[] = {100, 10, 1};
  int64_t sum = 0;
  size_t index = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = version->find('.', start);
    const std::string_view part = std::string_view(*version).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (index < std::size(kWeights)) sum += kWeights[index] * ParseNumberText<int32_t>(part);
    ++index;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return static_cast<int32_t>(sum);
}

std::string JsonResTool::FileMD5Coding(const std::string& pathName) {
  std::string text = engine::FileDigestHex(pathName, engine::DigestKind::Md5);
  // toupper is undefined for negative char values, hence the cast. The result is upper-case, so
  // comparing it with lower-case digests needs a case-blind test.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool JsonResTool::IsResource(const std::string& resource) {
  const size_t slash = resource.find_last_of("/\\");
  const size_t segment = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = resource.rfind('.');
  // A dot before the last separator belongs to a folder: "v1.2/hero" has the extension "", which
  // FileTypeList contains, so it counts as a resource. The comparison is case-sensitive, so ".LUA"
  // does not.
  const std::string extension = dot == std::string::npos || dot < segment ? "" : resource.substr(dot);
  for (const auto& type : FileTypeList) {
    if (type == extension) return true;
  }
  return false;
}

std::optional<std::string> JsonResTool::GetFilePathWithoutExtension(const std::string& fileName) {
  // "a/b.tar.gz" becomes "a/b.tar"; nullopt means no dot at all, as opposed to ".lua", which gives
  // an empty string.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return fileName.substr(0, dot);
}

std::string JsonResTool::CreateFolder(const std::string& sourcePath, const std::string& rootPath) {
  return CreateFolder(sourcePath, rootPath, 1);
}

// Creates the folders of sourcePath except its last endNumber parts and returns their relative
// path. "a/b/c.txt" with 1 has three parts, so a and then a/b are made and "a/b/" is returned.
std::string JsonResTool::CreateFolder(const std::string& sourcePath, const std::string& rootPath, int32_t endNumber) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = sourcePath.find('/', start);
    parts.push_back(sourcePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const int64_t count = static_cast<int64_t>(parts.size()) - endNumber;
  if (parts.size() < 2 || count <= 0) return "";
  std::string prefix;
  for (int64_t i = 0; i < count; ++i) {
    // rootPath is joined as plain text and so must end in a separator; it must also exist, because
    // create_directory makes one level at a time, parents first.
    const fs::path folder = rootPath + prefix + parts[static_cast<size_t>(i)];
    if (!fs::exists(folder)) fs::create_directory(folder);
    prefix += parts[static_cast<size_t>(i)] + "/";
  }
  return prefix;
}

}  // namespace sprout
