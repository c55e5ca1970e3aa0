/*
 * Feeds hand-built list documents to the readers and checks the records, the log lines and the
 * errors that come out. Version lists are JSON that is compressed first and then read into a
 * dictionary keyed by name; zip lists are read from plain JSON. The tests separate three outcomes:
 * a bad value replaced by zero, a single record refused while reading goes on, and a document that
 * raises FileListError.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/Log.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ZlibHelper.h"

namespace sprout {
namespace {

using testing::Bytes;

// Puts JSON text into the compressed form LoadPathFile expects; a test that wants a broken
// container passes raw bytes instead.
std::vector<uint8_t> Document(const std::string& json) { return ZlibHelper::Compress(Bytes(json)); }

// The size and level arguments carry their own quotes, so a caller can pass 1.5 without them to
// get a JSON number where a string is due. The fName is built from what follows the last slash;
// with no slash, rfind gives npos, npos + 1 wraps to 0 and the whole name is used.
std::string Record(const std::string& name, const std::string& size = "\"1.5\"", const std::string& level = "\"2\"") {
  return "{\"name\":\"" + name + "\",\"fName\":\"" + name.substr(name.rfind('/') + 1) +
         ".txt\",\"md5\":\"0123456789ABCDEF0123456789ABCDEF\",\"size\":" + size + ",\"level\":" + level +
         ",\"weight\":\"-3\"}";
}

// Here "node" stands before "length", so the reader may not depend on the order of the members.
TEST(FileListReaderTest, ReadsRecordsWithTheirSourceAndTextForms) {
  FileInfoDictionary dict;
  JsonResTool::LoadPathFile(FileSourceType::Server,
                            Document("{ \"node\": [" + Record("a/one") + "," + Record("two", "\"abc\"", "\"x\"") +
                                     "], \"length\": 2 }"),
                            dict);
  ASSERT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict["a/one"], (LoadFileInfo{"a/one", "one.txt", "0123456789ABCDEF0123456789ABCDEF",
                                         FileSourceType::Server, 1.5f, 2, -3}));
  // A string that does not parse costs only its own field, which becomes 0; the record stays. A
  // value of the wrong JSON type is treated more harshly and raises, as
  // BadDocumentsRaiseAndKeepWhatCameBefore shows.
  EXPECT_EQ(dict["two"].size, 0.0f);  // "abc" is no number
  EXPECT_EQ(dict["two"].level, 0);
}

TEST(FileListReaderTest, ANegativeSizeIsReadAsZeroWithAWarning) {
  std::vector<std::string> warnings;
  auto& log = engine::Log::Instance();
  log.SetStderr(false);
  // The callback holds a reference to the local vector, so it must be unregistered before the test
  // returns.
  const int id = log.AddListener([&](const std::string& m, const std::string&, engine::LogLevel level) {
    if (level == engine::LogLevel::Warning) warnings.push_back(m);
  });
  FileInfoDictionary dict;
  JsonResTool::LoadPathFile(FileSourceType::Server,
                            Document("{\"length\": 2, \"node\": [" + Record("minus", "\"-4096.5\"") + "," +
                                     Record("plain", "\"2\"") + "]}"),
                            dict);
  // Done ahead of the checks, because a failing ASSERT leaves the test at once and would skip any
  // cleanup below it.
  log.RemoveListener(id);
  log.SetStderr(true);
  EXPECT_EQ(dict["minus"].size, 0.0f);
  EXPECT_EQ(dict["plain"].size, 2.0f);
  // Exactly one warning: the record with size "2" must not cause another.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("minus"), std::string::npos) << warnings[0];
}

// The server's MD5 text decides what is fetched: anything but 32 hex digits
// refuses its record (an empty one would equal the mark of a file in flight).
// The local list keeps its in-flight marks.
TEST(FileListReaderTest, AServerRecordWithoutA32DigitMd5IsRefused) {
  auto withMd5 = [](const std::string &name, const std::string &md5) {
    return "{\"name\":\"" + name + "\",\"fName\":\"" + name +
           ".txt\",\"md5\":\"" + md5 +
           "\",\"size\":\"1\",\"level\":\"0\",\"weight\":\"0\"}";
  };
  // Both letter cases are accepted. The refused texts are empty, 31 digits, 33 digits, 32
  // characters ending in G, and 32 characters starting with a space, so neither the length nor the
  // digits alone are enough.
  const std::pair<std::string, bool> cases[] = {
      {"0123456789ABCDEF0123456789ABCDEF", true},
      {"0123456789abcdef0123456789abcdef", true},
      {"", false},
      {"0123456789ABCDEF0123456789ABCDE", false},
      {"0123456789ABCDEF0123456789ABCDEF0", false},
      {"0123456789ABCDEF0123456789ABCDEG", false},
      {" 123456789ABCDEF0123456789ABCDEF", false},
  };
  std::vector<std::string> errors;
  auto &log = engine::Log::Instance();
  log.SetStderr(false);
  const int id = log.AddListener(
      [&](const std::string &m, const std::string &, engine::LogLevel level) {
        if (level == engine::LogLevel::Error)
          errors.push_back(m);
      });
  for (const auto &[md5, taken] : cases) {
    SCOPED_TRACE("md5 \"" + md5 + "\"");
    // The listener stays registered for the whole loop, so the errors of the previous case have to
    // be dropped here.
    errors.clear();
    FileInfoDictionary server;
    JsonResTool::LoadPathFile(FileSourceType::Server,
                              Document("{\"length\":2,\"node\":[" +
                                       withMd5("f", md5) + "," +
                                       Record("next") + "]}"),
                              server);
    EXPECT_EQ(server.count("f"), taken ? 1u : 0u);
    // The record after the refused one must still arrive: a bad MD5 costs one record, not the
    // document.
    EXPECT_EQ(server.count("next"), 1u);
    if (taken) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("f refused: its md5 \"" + md5 +
                               "\" is not 32 hexadecimal digits"),
                std::string::npos)
          << errors[0];
    }
  }
  FileInfoDictionary local;
  // The same empty text that is refused above is kept here, because the rule depends on the source
  // passed in.
  JsonResTool::LoadPathFile(
      FileSourceType::Downloaded,
      Document("{\"length\":1,\"node\":[" + withMd5("f", "") + "]}"), local);
  log.RemoveListener(id);
  log.SetStderr(true);
  EXPECT_EQ(local.count("f"), 1u);
}

// Record x comes three times, with sizes 1 and 2 in the first document and 3 in the second. Only
// the first is kept, along with its source, so the order in which a caller loads its lists decides
// which one has priority. Names not seen before, such as y, are still added.
TEST(FileListReaderTest, FirstRecordOfANameWinsAcrossDocuments) {
  FileInfoDictionary dict;
  JsonResTool::LoadPathFile(FileSourceType::StreamingAssets,
                            Document("{\"length\":2,\"node\":[" + Record("x", "\"1\"") + "," + Record("x", "\"2\"") + "]}"),
                            dict);
  JsonResTool::LoadPathFile(FileSourceType::Downloaded,
                            Document("{\"length\":2,\"node\":[" + Record("x", "\"3\"") + "," + Record("y") + "]}"), dict);
  EXPECT_EQ(dict["x"].size, 1.0f);
  EXPECT_EQ(dict["x"].source, FileSourceType::StreamingAssets);
  EXPECT_EQ(dict["y"].source, FileSourceType::Downloaded);
}

// The node array does hold a record here, so an empty result shows that "length" is obeyed and
// that a negative value is no error.
TEST(FileListReaderTest, ALengthOfZeroOrLessYieldsNothing) {
  for (const std::string length : {"0", "-4"}) {
    FileInfoDictionary dict;
    JsonResTool::LoadPathFile(FileSourceType::Server,
                              Document("{\"length\":" + length + ",\"node\":[" + Record("x") + "]}"), dict);
    EXPECT_TRUE(dict.empty()) << length;
  }
}

struct BadDocument {
  const char* what;
  std::vector<uint8_t> bytes;
  // How many records the dictionary holds after the throw.
  size_t recordsKept;
};

// Records go into the dictionary as they are read and are not taken back on failure: with a good
// record a before a bad x, a stays. A caller that catches the error must therefore expect a partly
// filled dictionary. The types are strict: size and level must be strings, and length must be a
// JSON integer, so both "1" and 1.0 are refused.
TEST(FileListReaderTest, BadDocumentsRaiseAndKeepWhatCameBefore) {
  const std::vector<BadDocument> cases = {
      {"size as a JSON number", Document("{\"length\":1,\"node\":[" + Record("x", "1.5") + "]}"), 0},
      {"level as a JSON number", Document("{\"length\":2,\"node\":[" + Record("a") + "," + Record("x", "\"1\"", "7") + "]}"), 1},
      {"length as a string", Document("{\"length\":\"1\",\"node\":[" + Record("x") + "]}"), 0},
      {"length as a fraction", Document("{\"length\":1.0,\"node\":[" + Record("x") + "]}"), 0},
      {"length missing", Document("{\"node\":[" + Record("x") + "]}"), 0},
      {"node missing", Document("{\"length\":1}"), 0},
      {"node not an array", Document("{\"length\":1,\"node\":{}}"), 0},
      {"record member missing", Document("{\"length\":2,\"node\":[" + Record("a") + ",{\"name\":\"b\"}]}"), 1},
      {"record not an object", Document("{\"length\":1,\"node\":[3]}"), 0},
      {"document not an object", Document("[1,2]"), 0},
      {"not JSON", Document("{\"length\":1,"), 0},
      {"invalid UTF-8 in a name", Document("{\"length\":1,\"node\":[" + Record("bad\xC3(name") + "]}"), 0},
      {"not compressed", Bytes("{\"length\":1,\"node\":[]}"), 0},
      {"cut short", [] {
         auto d = Document("{\"length\":1,\"node\":[" + Record("x") + "]}");
         // Without its last three bytes the compressed stream is incomplete, although its JSON was
         // valid.
         d.resize(d.size() - 3);
         return d;
       }(), 0},
  };
  for (const auto& c : cases) {
    FileInfoDictionary dict;
    // Failures of decompression, of JSON parsing and of the list's own rules all surface as the
    // one type FileListError, so a caller needs a single catch.
    EXPECT_THROW(JsonResTool::LoadPathFile(FileSourceType::Server, c.bytes, dict), FileListError) << c.what;
    EXPECT_EQ(dict.size(), c.recordsKept) << c.what;
  }
}

// Empty input is not treated as a damaged document: nothing is thrown, the dictionary is left
// alone and one line is logged that names the source.
TEST(FileListReaderTest, AnEmptyBufferOnlyLogs) {
  std::vector<std::string> lines;
  auto& log = engine::Log::Instance();
  log.SetStderr(false);
  const int id = log.AddListener([&](const std::string& m, const std::string&, engine::LogLevel) { lines.push_back(m); });
  FileInfoDictionary dict;
  JsonResTool::LoadPathFile(FileSourceType::Downloaded, std::vector<uint8_t>{}, dict);
  log.RemoveListener(id);
  log.SetStderr(true);
  EXPECT_TRUE(dict.empty());
  ASSERT_EQ(lines.size(), 1u);
  const std::string expected = "版本文件buffer为空，当前文件类型：Downloaded";
  // Only the end of the line is compared, so text in front of the message does not matter. The min
  // keeps the start position within the line when it is shorter than expected; substr would throw
  // otherwise.
  EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), expected.size())), expected) << lines[0];
}

// Unlike the version lists, these take a size or level either as a number or as a string, and the
// bytes are not compressed. Text that is no number gives 0, and the second bundle shows that "md5"
// may be absent.
TEST(FileListReaderTest, ZipListsAcceptStringsAndNumbers) {
  const auto bundles = JsonResTool::LoadZipBundleList(Bytes(
      R"([{"name":"extra","fullName":"ZipBundle/extra","size":123456789,"level":"2","md5":"0123456789ABCDEF0123456789ABCDEF"},
          {"name":"b","fullName":"ZipBundle/b","size":"x","level":1.5}])"));
  ASSERT_EQ(bundles.size(), 2u);
  EXPECT_EQ(bundles[0], (ZipFileInfo{"extra", "ZipBundle/extra", 123456789.0, 2, false, "0123456789ABCDEF0123456789ABCDEF"}));
  EXPECT_EQ(bundles[1].size, 0.0);
  EXPECT_EQ(bundles[1].level, 0);  // "1.5" is no integer

  const auto hotfixes = JsonResTool::LoadHotfixList(
      Bytes(R"([{"version":"1.0.2","rank":"102","size":"20000001","fullName":"ZipHotFix/1.0.2.zip"}])"));
  ASSERT_EQ(hotfixes.size(), 1u);
  // A list from a publisher that wrote no "md5" reads as before.
  EXPECT_EQ(hotfixes[0], (ZipHotfix{"1.0.2", 102, 20000001.0, "ZipHotFix/1.0.2.zip", ""}));

  // The top level must be an array and each element an object; truncated text raises the same
  // error type.
  EXPECT_THROW(JsonResTool::LoadHotfixList(Bytes("{}")), FileListError);
  EXPECT_THROW(JsonResTool::LoadZipBundleList(Bytes("[1]")), FileListError);
  EXPECT_THROW(JsonResTool::LoadZipBundleList(Bytes("[{")), FileListError);
}

}  // namespace
}  // namespace sprout
