#include "hotupdate/RecordJournal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/ResourcesUtil.h"
#include "engine/AtomicWrite.h"
#include "hotupdate/JsonResTool.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;

LoadFileInfo File(const std::string& name, const std::string& md5) {
  LoadFileInfo file;
  file.name = name;
  file.fullName = fs::path(name).filename().string() + ".txt";
  file.md5 = md5;
  file.size = 1.5f;
  return file;
}

class RecordJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourcesUtil::LOCAL_RES_PATH = data.dir();
    JsonResTool::jsonData.reset();
  }
  void TearDown() override { JsonResTool::jsonData.reset(); }

  void WriteList(const std::vector<LoadFileInfo>& files) {
    JsonResTool::Json nodes = JsonResTool::Json::array();
    for (const auto& file : files) nodes.push_back(JsonResTool::RecordObject(file));
    testing::WriteBytes(listPath, JsonResTool::EncodeDocument({{"length", files.size()}, {"node", nodes}}));
  }
  // The list as a fresh start reads it: name -> MD5.
  std::map<std::string, std::string> ListOnDisk() {
    FileInfoDictionary records;
    JsonResTool::LoadPathFile(FileSourceType::Downloaded, testing::ReadBytes(listPath), records);
    std::map<std::string, std::string> md5s;
    for (const auto& [name, record] : records) md5s[name] = record.md5;
    return md5s;
  }

  testing::TempFolder data;
  const std::string listPath = data / "server-version.bytes";
  const std::string journalPath = data / RecordJournal::kFileName;
};

// The last complete line for a name decides. b goes in flight, finishes as B2 and goes in flight
// again, so it ends empty; c was never in the list and is added; keep has no line and stays K1.
// The torn line for a is ignored, which leaves a with its in-flight mark.
TEST_F(RecordJournalTest, AStartAppliesTheJournalInOrderAndDropsIt) {
  WriteList({File("a", "A1"), File("b", "B1"), File("keep", "K1")});
  RecordJournal::MarkInFlight({File("a", ""), File("b", ""), File("new", "")});
  RecordJournal::MarkFinished(File("b", "B2"));
  RecordJournal::MarkInFlight({File("b", "")});  // b is being replaced again
  RecordJournal::MarkFinished(File("c", "C1"));
  // A kill in the middle of an append leaves a line without its end.
  testing::WriteText(journalPath, testing::ReadText(journalPath) + R"({"done":{"name":"a","fName":"a.txt","md5":"A)");

  RecordJournal::ApplyAtStart();
  EXPECT_EQ(ListOnDisk(), (std::map<std::string, std::string>{
                              {"a", ""}, {"b", ""}, {"c", "C1"}, {"keep", "K1"}, {"new", ""}}));
  EXPECT_FALSE(fs::exists(journalPath));

  // Finished after the second mark: the newer record wins.
  RecordJournal::MarkInFlight({File("a", "")});
  RecordJournal::MarkFinished(File("a", "A2"));
  RecordJournal::Rewrite(false);
  EXPECT_EQ(ListOnDisk().at("a"), "A2");
  EXPECT_EQ(ListOnDisk().at("keep"), "K1");
}

TEST_F(RecordJournalTest, WithoutAListOnlyAFileDownloadCreatesOne) {
  RecordJournal::MarkInFlight({File("a", "")});
  RecordJournal::MarkFinished(File("a", "A1"));
  // The next start seeds the list from the package; a journal must not stand in for it.
  RecordJournal::ApplyAtStart();
  // Both marks are thrown away here: the journal goes, yet no list appears.
  EXPECT_FALSE(fs::exists(listPath));
  EXPECT_FALSE(fs::exists(journalPath));

  RecordJournal::MarkFinished(File("a", "A1"));
  // Passing true lets Rewrite create the list when there is none.
  RecordJournal::Rewrite(true);
  EXPECT_EQ(ListOnDisk(), (std::map<std::string, std::string>{{"a", "A1"}}));
}

TEST_F(RecordJournalTest, AGrowingJournalRewritesTheList) {
  WriteList({File("a", "A1")});
  size_t finished = 0;
  // The journal does not exist before the first append, so finished == 0 lets the loop begin; it
  // ends when an append makes the journal disappear.
  while (fs::exists(journalPath) || finished == 0) {
    RecordJournal::MarkFinished(File("f" + std::to_string(finished), "F"));
    ++finished;
    ASSERT_LT(finished, 100000u) << "the journal never went into the list";
  }
  // Counting 100 bytes a record, at least half the threshold must have gone in, so a rewrite that
  // comes far too early fails.
  EXPECT_GT(finished * 100, RecordJournal::kRewriteAtBytes / 2);
  // The extra one is a, which was in the list from the start.
  EXPECT_EQ(ListOnDisk().size(), finished + 1);
}

// A batch whose in-flight marks alone pass the limit: its finished files must not each pay for a
// whole list every few thousand files, yet the journal still goes into the list before it has
// grown to twice the marks.
TEST_F(RecordJournalTest, ABatchLargerThanTheLimitRewritesTheListOnceAsMuchAgainHasFinished) {
  WriteList({File("a", "A1")});
  std::vector<LoadFileInfo> batch;
  for (size_t marked = 0; marked < RecordJournal::kRewriteAtBytes;) {
    batch.push_back(File("f" + std::to_string(batch.size()), ""));
    marked += JsonResTool::RecordObject(batch.back()).dump().size();
  }
  RecordJournal::MarkInFlight(batch);
  size_t finished = 0;
  while (fs::exists(journalPath)) {
    const std::string name = finished < batch.size() ? batch[finished].name : "g" + std::to_string(finished);
    RecordJournal::MarkFinished(File(name, "F"));
    ++finished;
    ASSERT_LT(finished, 2 * batch.size()) << "the journal never went into the list";
  }
  EXPECT_GT(finished, batch.size() / 2) << "rewritten long before the batch was half done";
  EXPECT_EQ(ListOnDisk().size(), finished + 1);
}

// A leftover ends in .tmp plus exactly six characters: tmpAb12Cd qualifies, while tmpfile has four
// and tmpAB12C five. Subfolders are searched too.
TEST(AtomicWriteLeftoversTest, AStartRemovesOnlyTemporariesOfAtomicWrites) {
  testing::TempFolder data;
  for (const char* name : {"server-version.bytes.tmpAb12Cd", "Lua/a.lua.tmpXYZ123", "keep.tmp", "notes.tmpfile",
                           "a.lua", "x.tmpAB12C"})
    testing::WriteText(data.path() / name, "x");
  EXPECT_EQ(engine::RemoveAtomicWriteLeftovers(data.dir()), 2u);
  for (const char* gone : {"server-version.bytes.tmpAb12Cd", "Lua/a.lua.tmpXYZ123"})
    EXPECT_FALSE(fs::exists(data.path() / gone)) << gone;
  for (const char* kept : {"keep.tmp", "notes.tmpfile", "a.lua", "x.tmpAB12C"})
    EXPECT_TRUE(fs::exists(data.path() / kept)) << kept;
}

}  // namespace
}  // namespace sprout
