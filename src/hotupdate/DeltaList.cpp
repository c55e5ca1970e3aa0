/*
 * Turns patch records into a compressed JSON document and back, and builds the path a patch is
 * served under. Encoding writes the records as they are given. Decoding reads the members through
 * small checking helpers and refuses the whole list at the first one that is absent or of the
 * wrong kind.
 */
#include "hotupdate/DeltaList.h"

#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListedFile.h"

namespace sprout {

namespace {

using Json = JsonResTool::Json;

const Json& Member(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) throw FileListError(std::string("delta list: member \"") + key + "\" is missing");
  return *it;
}

std::string Md5Member(const Json& record, const char* key) {
  const Json& value = Member(record, key);
  // The type test comes first because get_ref on a value that is not a string throws the JSON
  // library's own error instead of FileListError.
  if (!value.is_string() || !ListedFile::IsMd5Text(value.get_ref<const std::string&>()))
    throw FileListError(std::string("delta list: \"") + key + "\" is not 32 hexadecimal digits");
  return value.get<std::string>();
}

uint64_t CountMember(const Json& record, const char* key) {
  const Json& value = Member(record, key);
  // Negative and fractional numbers fail this test, so -1 cannot turn into a huge size.
  if (!value.is_number_unsigned()) throw FileListError(std::string("delta list: \"") + key + "\" is not a count");
  return value.get<uint64_t>();
}

}  // namespace

std::vector<uint8_t> EncodeDeltaList(const std::vector<DeltaRecord>& records) {
  Json nodes = Json::array();
  for (const DeltaRecord& r : records) {
    nodes.push_back({{"name", r.name},
                     {"baseMd5", r.baseMd5},
                     {"md5", r.targetMd5},
                     {"baseSize", r.baseSize},
                     {"size", r.targetSize},
                     {"patchSize", r.patchSize},
                     {"patchMd5", r.patchMd5}});
  }
  return JsonResTool::EncodeDocument(Json{{"length", records.size()}, {JsonResTool::XmlNodeName, nodes}});
}

std::vector<DeltaRecord> DecodeDeltaList(std::span<const uint8_t> bytes) {
  const Json document = JsonResTool::DecodeDocument(bytes);
  // A document that is not an object is given the end iterator too, so both cases reach the same
  // error.
  const auto nodes = document.is_object() ? document.find(JsonResTool::XmlNodeName) : document.end();
  if (nodes == document.end() || !nodes->is_array()) throw FileListError("delta list: \"node\" is not an array");
  std::vector<DeltaRecord> records;
  for (const Json& record : *nodes) {
    if (!record.is_object()) throw FileListError("delta list: a record is not an object");
    const Json& name = Member(record, "name");
    if (!name.is_string()) throw FileListError("delta list: \"name\" is not a string");
    // The order must follow DeltaRecord's fields; "md5" and "size" in the document become
    // targetMd5 and targetSize.
    DeltaRecord r{name.get<std::string>(),         Md5Member(record, "baseMd5"), Md5Member(record, "md5"),
                  CountMember(record, "baseSize"), CountMember(record, "size"),  CountMember(record, "patchSize"),
                  Md5Member(record, "patchMd5")};
    // A patch of no bytes would lift the body limit of its download.
    if (r.patchSize == 0) throw FileListError("delta list: " + r.name + " has a patch of no bytes");
    records.push_back(std::move(r));
  }
  return records;
}

// For base MD5 M and path ui/main.ab this gives delta/M/ui/main.ab.zst, so patches of one file
// from different bases do not collide.
std::string DeltaPatchPath(const std::string& baseMd5, const std::string& relativePath) {
  return "delta/" + baseMd5 + "/" + relativePath + ".zst";
}

}  // namespace sprout
