/*
 * Checks that settings come back from their file with values and types intact, that damaged files
 * are tolerated, and that killing a writer never leaves half a file. The tests share the Settings
 * singleton, which Load points at a file in a fresh temporary folder. Setting and deleting change
 * memory, and Save writes to the path last loaded. A log listener sorts messages by level so that
 * tests can count warnings and infos.
 */
#include "engine/Settings.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "TempFolder.h"
#include "engine/Log.h"

namespace sprout::engine {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::Instance().SetStderr(false);
    listener_ = Log::Instance().AddListener([this](const std::string& m, const std::string&, LogLevel level) {
      if (level == LogLevel::Warning) warnings.push_back(m);
      if (level == LogLevel::Info) infos.push_back(m);
    });
    path = folder / "settings.json";
    Settings::Instance().Load(path);
  }
  void TearDown() override {
    // The listener captures this fixture, so it has to go before the fixture does.
    Log::Instance().RemoveListener(listener_);
    Log::Instance().SetStderr(true);
  }

  Settings& settings = Settings::Instance();
  TempFolder folder;
  std::string path;
  std::vector<std::string> warnings;
  std::vector<std::string> infos;

 private:
  int listener_ = 0;
};

TEST_F(SettingsTest, ValuesSurviveSaveAndLoadWithTheirTypes) {
  settings.SetString("AGREE", "ok");
  settings.SetString("name", "玩家 \"quoted\"\n\ttab \\ slash");
  settings.SetString("empty", "");
  // The lowest int, written as a subtraction because 2147483648 on its own does not fit in an int.
  settings.SetInt("count", -2147483647 - 1);
  settings.SetInt("max", 2147483647);
  settings.SetFloat("volume", 0.1f);
  // The smallest normal float. Like 0.1f it is compared for exact equality below, so the file must
  // carry enough digits to restore the same value.
  settings.SetFloat("tiny", 1.17549435e-38f);
  ASSERT_TRUE(settings.Save());

  settings.Load(path);
  EXPECT_EQ(settings.GetString("AGREE"), "ok");
  EXPECT_EQ(settings.GetString("name"), "玩家 \"quoted\"\n\ttab \\ slash");
  EXPECT_TRUE(settings.HasKey("empty"));
  // A stored empty string is not a missing key, so the default must not be used.
  EXPECT_EQ(settings.GetString("empty", "default"), "");
  EXPECT_EQ(settings.GetInt("count"), -2147483647 - 1);
  EXPECT_EQ(settings.GetInt("max"), 2147483647);
  EXPECT_EQ(settings.GetFloat("volume"), 0.1f);
  EXPECT_EQ(settings.GetFloat("tiny"), 1.17549435e-38f);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SettingsTest, MissingKeysAndOtherTypesGiveTheDefault) {
  settings.SetString("text", "5");
  settings.SetInt("number", 5);
  // Nothing is converted between types: the string "5" is not parsed as an int, and the int 5 is
  // not widened to a float below.
  EXPECT_EQ(settings.GetInt("text", 7), 7);
  EXPECT_EQ(settings.GetString("number", "d"), "d");
  EXPECT_EQ(settings.GetFloat("number", 1.5f), 1.5f);
  EXPECT_EQ(settings.GetString("absent", "d"), "d");
  EXPECT_FALSE(settings.HasKey("absent"));
  settings.SetInt("text", 3);  // a key changes type when set again
  EXPECT_EQ(settings.GetInt("text"), 3);
}

TEST_F(SettingsTest, DeletionsPersistOnlyOnceSaved) {
  settings.SetString("SaveVersion_Key", "1.2.0");
  settings.SetString("AGREE", "ok");
  settings.SetInt("other", 1);
  ASSERT_TRUE(settings.Save());

  settings.DeleteKey("SaveVersion_Key");
  EXPECT_FALSE(settings.HasKey("SaveVersion_Key"));
  settings.Load(path);  // not saved: the file still has it
  EXPECT_TRUE(settings.HasKey("SaveVersion_Key"));

  settings.DeleteKey("SaveVersion_Key");
  ASSERT_TRUE(settings.Save());
  settings.Load(path);
  EXPECT_FALSE(settings.HasKey("SaveVersion_Key"));
  EXPECT_EQ(settings.GetString("AGREE"), "ok");

  settings.DeleteAll();
  ASSERT_TRUE(settings.Save());
  settings.Load(path);
  EXPECT_FALSE(settings.HasKey("AGREE"));
  EXPECT_FALSE(settings.HasKey("other"));
}

TEST_F(SettingsTest, MissingFileReadsAsEmptyWithOneLine) {
  // SetUp has already loaded a missing file and logged a line for it, which would spoil the count
  // below.
  infos.clear();
  settings.Load(folder / "never-written.json");
  EXPECT_FALSE(settings.HasKey("AGREE"));
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_NE(infos[0].find("never-written.json"), std::string::npos) << infos[0];
}

TEST_F(SettingsTest, UnreadableFileReadsAsEmptyOnceLoggedAndIsKeptAside) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keysKept;
  };
  // keysKept names the entries that must survive. The last case shows that entries are judged one
  // by one: "x" is no int, 99999999999 exceeds the int limit of 2147483647 and 1e300 exceeds the
  // range of a float, yet "AGREE" and "n" load. The binary case passes its length of 10 because a
  // plain C string would end at the leading zero byte.
  const Case cases[] = {
      {"truncated", R"({"version":1,"values":{"AGREE":{"str)", {}},
      {"not an object", "[1,2,3]", {}},
      {"other version", R"({"version":9,"values":{"AGREE":{"string":"ok"}}})", {}},
      {"binary", std::string("\x00\xff\x10garbage", 10), {}},
      {"one bad entry among good ones",
       R"({"version":1,"values":{"AGREE":{"string":"ok"},"bad":{"int":"x"},"big":{"int":99999999999},"huge":{"float":1e300},"n":{"int":4}}})",
       {"AGREE", "n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.clear();
    std::string file = folder.Write(std::string("broken-") + c.name + ".json", c.bytes);
    settings.Load(file);
    // One warning per file, even for the case with three bad entries.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file), std::string::npos) << warnings[0];
    // The damaged bytes are kept unchanged under a second name, so the save below cannot lose
    // them.
    EXPECT_EQ(ReadWholeFile(file + ".corrupt"), c.bytes);
    for (const auto& key : c.keysKept) EXPECT_TRUE(settings.HasKey(key)) << key;
    for (const char* key : {"bad", "big", "huge"}) EXPECT_FALSE(settings.HasKey(key)) << key;

    // The app carries on: a save writes a sound file in place of the broken one.
    settings.SetString("after", "yes");
    ASSERT_TRUE(settings.Save());
    warnings.clear();
    settings.Load(file);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(settings.GetString("after"), "yes");
  }
}

TEST_F(SettingsTest, FailedSaveReportsFalseAndKeepsValuesInMemory) {
  settings.Load(folder / "no-such-folder/settings.json");
  settings.SetString("AGREE", "ok");
  EXPECT_FALSE(settings.Save());
  // The count covers the load as well as the save: the missing file itself raises no warning.
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(settings.GetString("AGREE"), "ok");

  settings.Load("");
  EXPECT_FALSE(settings.Save());
}

// A writer killed at random moments, many times over: the file is always one whole save.
TEST_F(SettingsTest, FileIsAlwaysWholeWhenTheWriterIsKilled) {
  constexpr int kKeys = 40;
  constexpr int kRounds = 150;
  // Each value starts with the round number, so a file mixing two saves would show up as a key
  // that disagrees with "round". Forty values of over 400 characters make a save more than 16,000
  // bytes long.
  auto fill = [&](int round) {
    for (int k = 0; k < kKeys; ++k) settings.SetString("key" + std::to_string(k), std::to_string(round) + std::string(400, 'x'));
    settings.SetInt("round", round);
  };
  fill(0);
  ASSERT_TRUE(settings.Save());

  // The fixed seed repeats the same delays on each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delayMicros(0, 4000);
  int lastRoundSeen = 0;
  for (int kill = 0; kill < kRounds; ++kill) {
    int firstSave[2];
    ASSERT_EQ(pipe(firstSave), 0);
    // The child gets its own copy of the settings in memory, so the parent learns about its rounds
    // only through the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int round = lastRoundSeen + 1;; ++round) {
        fill(round);
        // _exit skips the test program's own exit handling in the child. The parent sees a normal
        // exit instead of a signal and fails the WIFSIGNALED check.
        if (!settings.Save()) _exit(3);
        if (round == lastRoundSeen + 1 && write(firstSave[1], "s", 1) != 1) _exit(4);
      }
    }
    // Each writer completes one save before the kill may land anywhere in the next ones, so the
    // rounds advance even on a slow, loaded machine.
    close(firstSave[1]);
    // The parent has closed its write end, so a child that exits early also wakes this poll, by
    // hanging up, instead of using up the 30 seconds.
    pollfd ready{firstSave[0], POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 30000), 1) << "the writer never saved";
    close(firstSave[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child to be gone ensures that nobody is still writing when the file is read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

    // The last argument turns off exceptions, so broken JSON comes back as a discarded value that
    // the next line can report.
    auto document = nlohmann::json::parse(ReadWholeFile(path), nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << "after kill " << kill;
    warnings.clear();
    settings.Load(path);
    ASSERT_TRUE(warnings.empty()) << warnings[0];
    int round = settings.GetInt("round", -1);
    ASSERT_GE(round, lastRoundSeen);
    for (int k = 0; k < kKeys; ++k)
      ASSERT_EQ(settings.GetString("key" + std::to_string(k)), std::to_string(round) + std::string(400, 'x'));
    lastRoundSeen = round;
  }
  // Each writer finishes at least one round beyond the last one seen, so 150 kills must bring the
  // count to 150 or more.
  EXPECT_GE(lastRoundSeen, kRounds);
}

}  // namespace
}  // namespace sprout::engine
