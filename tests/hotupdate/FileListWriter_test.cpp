/*
 * Checks how version lists are written, merged and cached, mostly by reading the result back with
 * the real reader or as plain JSON. The writers keep state in the statics jsonData and cacheData,
 * which outlive a single call, so the fixture clears both around each test. Two formats are
 * covered: the compressed list, replaced as a whole on each write, and the cache log, which is
 * plain text that only grows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ZlibHelper.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;

// Builds a record that differs from others only in name, size and MD5; source, level and weight
// are fixed, so a test can compare the written text exactly.
LoadFileInfo Info(const std::string& name, float size, const std::string& md5 = "AAAABBBBCCCCDDDDEEEEFFFF00001111") {
  return {name, name.substr(name.rfind('/') + 1) + ".bytes", md5, FileSourceType::Downloaded, size, 1, 2};
}

class FileListWriterTest : public ::testing::Test {
 protected:
  // Both statics belong to the process, not to the fixture. Left uncleared, a list cached by one
  // test would be merged into the file of the next, and a name already logged would be skipped.
  void SetUp() override {
    JsonResTool::jsonData.reset();
    JsonResTool::cacheData.clear();
  }
  void TearDown() override { SetUp(); }

  // Goes through the production reader, which shows that a list whose length exceeds its number of
  // nodes can still be read.
  FileInfoDictionary ReadBack() const {
    FileInfoDictionary dict;
    JsonResTool::LoadPathFile(FileSourceType::Downloaded, ReadBytes(list), dict);
    return dict;
  }
  JsonResTool::Json Document() const { return JsonResTool::Json::parse(ZlibHelper::Uncompress(ReadBytes(list))); }

  TempFolder dir;
  // Initialised from dir, so it must stay declared after it.
  std::string list = dir / "server-version.bytes";
};

// A record with a known name replaces the old one at its position, but "length" counts writes:
// three writes of two names give length 3 with two nodes. The first two calls pass a callback and
// the third none, hence two completions.
TEST_F(FileListWriterTest, RewritingARecordKeepsOneAndRaisesTheLengthEachTime) {
  int completions = 0;
  JsonResTool::BuildPathFile(list, Info("Lua/main", 1.0f), [&] { ++completions; });
  JsonResTool::BuildPathFile(list, Info("Lua/main", 2.5f, "99998888777766665555444433332222"), [&] { ++completions; });
  JsonResTool::BuildPathFile(list, Info("ab/ui", 64 / 1024.0f));
  EXPECT_EQ(completions, 2);
  const auto doc = Document();
  EXPECT_EQ(doc["length"], 3);
  ASSERT_EQ(doc["node"].size(), 2u);
  // Members in their fixed order, every value a string.
  EXPECT_EQ(doc["node"][0].dump(),
            R"({"name":"Lua/main","fName":"main.bytes","md5":"99998888777766665555444433332222","size":"2.5","level":"1","weight":"2"})");
  EXPECT_EQ(doc["node"][1]["size"], "0.062");
  const auto dict = ReadBack();
  EXPECT_EQ(dict.at("Lua/main").md5, "99998888777766665555444433332222");
  EXPECT_EQ(dict.at("Lua/main").size, 2.5f);
}

TEST_F(FileListWriterTest, TheOldListIsReplacedWholeNeverRewrittenInPlace) {
  JsonResTool::BuildPathFile(list, Info("a", 1));
  // A second name for the old file: an in-place rewrite would change what it shows.
  fs::create_hard_link(list, dir / "old-list");
  const auto before = ReadBytes(dir / "old-list");
  JsonResTool::BuildPathFile(list, Info("b", 1));
  EXPECT_EQ(ReadBytes(dir / "old-list"), before);
  EXPECT_NE(ReadBytes(list), before);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old-list", "server-version.bytes"}));  // no temporary left
}

// The second write finds no file on disk, yet both a and b come out, because the merge starts from
// the document kept in jsonData.
TEST_F(FileListWriterTest, TheCachedDocumentOutlivesTheFile) {
  JsonResTool::BuildPathFile(list, Info("a", 1));
  fs::remove(list);
  JsonResTool::BuildPathFile(list, Info("b", 1));
  EXPECT_EQ(ReadBack().size(), 2u);
}

// With neither a list nor a cached document, the merge writes nothing, whether or not there are
// records to merge.
TEST_F(FileListWriterTest, DictionaryMergeReplacesInPlaceAndNeedsAnExistingList) {
  FileInfoDictionary hotfix = {{"a", Info("a", 9)}, {"c", Info("c", 3)}};
  JsonResTool::BuildPathDictFile(list, hotfix);
  EXPECT_FALSE(fs::exists(list));
  JsonResTool::BuildPathDictFile(list, {});
  EXPECT_FALSE(fs::exists(list));

  JsonResTool::BuildPathFile(dir / "seed", FileInfoDictionary{{"a", Info("a", 1)}, {"b", Info("b", 2)}});
  fs::rename(dir / "seed", list);
  JsonResTool::BuildPathDictFile(list, hotfix);
  const auto doc = Document();
  // Two seeded records plus two merged ones make 4, while only three names exist: a is replaced at
  // index 0 and c is added at the end.
  EXPECT_EQ(doc["length"], 4);
  ASSERT_EQ(doc["node"].size(), 3u);
  EXPECT_EQ(doc["node"][0]["name"], "a");
  EXPECT_EQ(doc["node"][0]["size"], "9");
  EXPECT_EQ(doc["node"][2]["name"], "c");
}

// The x record of the first call is dropped, not held back for later: the final length of 3 counts
// a, then a again, then z.
TEST_F(FileListWriterTest, RecordObjectsMergeIntoTheCachedList) {
  JsonResTool::BuildPathFile(list, JsonResTool::Json::array({JsonResTool::RecordObject(Info("x", 1))}));
  EXPECT_FALSE(fs::exists(list));  // no list to merge into
  JsonResTool::BuildPathFile(list, Info("a", 1));
  JsonResTool::BuildPathFile(list, JsonResTool::Json::array({JsonResTool::RecordObject(Info("a", 5)),
                                                             JsonResTool::RecordObject(Info("z", 6))}));
  const auto dict = ReadBack();
  EXPECT_EQ(dict.at("a").size, 5.0f);
  EXPECT_EQ(dict.at("z").size, 6.0f);
  EXPECT_EQ(Document()["length"], 3);
  EXPECT_THROW(JsonResTool::BuildPathFile(list, JsonResTool::Json::array({1})), FileListError);
}

// A repeated name is skipped even when its size differs, and the callback of the skipped call is
// not run. Each entry is a JSON object followed by a comma, with no brackets around the whole.
TEST_F(FileListWriterTest, CacheLogAppendsEachNameOncePerRun) {
  const std::string log = dir / "cache-version.bytes";
  int completions = 0;
  JsonResTool::CacheBuildPathFile(log, Info("a", 1), [&] { ++completions; });
  JsonResTool::CacheBuildPathFile(log, Info("a", 2), [&] { ++completions; });
  JsonResTool::CacheBuildPathFile(log, Info("b", 1));
  EXPECT_EQ(completions, 1);
  const std::string one = JsonResTool::RecordObject(Info("a", 1)).dump() + ",";
  const std::string two = JsonResTool::RecordObject(Info("b", 1)).dump() + ",";
  EXPECT_EQ(testing::ReadText(log), one + two);
  // What has been logged is remembered in memory only, so after clearing it the same name is
  // appended to the file a second time.
  JsonResTool::cacheData.clear();  // a new run
  JsonResTool::CacheBuildPathFile(log, Info("a", 1));
  EXPECT_EQ(testing::ReadText(log), one + two + one);
}

// Eight threads make 50 calls each, 400 in all, and the modulo folds them onto 200 names. Threads
// 0 and 4, for example, both write n0 to n49, so the check for a known name and the append must
// hold together across threads.
TEST_F(FileListWriterTest, CacheLogAppendsFromManyThreadsStayWhole) {
  const std::string log = dir / "cache-version.bytes";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Every name twice: once per run counts, whichever thread comes first.
        JsonResTool::CacheBuildPathFile(log, Info("n" + std::to_string((t * 50 + i) % 200), 1));
      }
    });
  }
  for (auto& t : threads) t.join();
  std::string text = testing::ReadText(log);
  ASSERT_FALSE(text.empty());
  // Turns the comma-terminated log into an array by swapping the last comma for a bracket. Parsing
  // would throw if two appends had been mixed together.
  text.back() = ']';
  const auto records = JsonResTool::Json::parse("[" + text);
  EXPECT_EQ(records.size(), 200u);
}

}  // namespace
}  // namespace sprout
