/*
 * Runs Main's configuration step on small app_config.txt files and checks the fields it fills,
 * then pins the names and numbers of the enums involved. A table lists for each case a file in the
 * app's resources, a copy in the data folder, or neither, together with the expected fields. Each
 * round clears both folders, writes its files, calls InitMain directly on a new Main and resets
 * the engine loop, so no case sees the one before.
 */
#include <gtest/gtest.h>

#include <optional>

#include "boot/Main.h"
#include "core/CoreFixture.h"
#include "engine/LogCapture.h"
#include "engine/Node.h"

namespace sprout {
namespace {

struct Expected {
  int32_t addressType;
  const char* bagVersion;
  bool isHotfix;
  ESDKType sdkType;
  bool isAdPlus;
};

// What Main holds when no usable configuration is found. Address type 0 matches no named member,
// and isAdPlus is the one switch that starts on.
constexpr Expected kDefaults{0, "1.0.0", false, ESDKType::None, true};

// nullopt means that the file is not written at all, which is a different case from a file without
// content.
struct ConfigCase {
  const char* name;
  std::optional<std::string> builtin;  // Resources/Config/app_config.txt
  std::optional<std::string> dataCopy;  // <data>/Config/app_config.txt
  Expected expected;
  // A refused file logs one error and changes nothing. Entries before the bad one are not kept
  // either: ["LocalServer",1] leaves the address type at 0.
  bool refused;
};

class MainConfigTest : public testing::CoreTest {};

TEST_F(MainConfigTest, ReadsTheBuildConfigurationByPosition) {
  // The switches go off only for the exact text False, and the SDK is None only for the exact text
  // None, so "none" gives Tarvo. A data-folder copy replaces the built-in file as a whole: with
  // only two entries in it, the other fields take the defaults and not the built-in values.
  const ConfigCase cases[] = {
      {"no file", std::nullopt, std::nullopt, kDefaults, false},
      {"empty file", "", std::nullopt, kDefaults, false},
      {"empty array", "[]", std::nullopt, kDefaults, false},
      {"every entry", R"(["ExternalServer","1.2.3","True","Tarvo","True"])", std::nullopt,
       {11, "1.2.3", true, ESDKType::Tarvo, true}, false},
      {"lower-case false turns the switches on", R"(["LocalServer","1.0.1","false","None","false"])", std::nullopt,
       {10, "1.0.1", true, ESDKType::None, true}, false},
      {"only exact texts turn them off", R"(["LocalServer","1.0.1","False","none","False"])", std::nullopt,
       {10, "1.0.1", false, ESDKType::Tarvo, false}, false},
      {"missing trailing entries keep defaults", R"(["EightTestServer","2.0.0"])", std::nullopt,
       {18, "2.0.0", false, ESDKType::None, true}, false},
      {"entries after the fifth are ignored", R"(["OneTestServer","1.1","False","None","False","x","y"])",
       std::nullopt, {12, "1.1", false, ESDKType::None, false}, false},
      {"a data-folder copy wins", R"(["LocalServer","1.0.0","True","Tarvo","True"])",
       R"(["TwoTestServer","3.0.0"])", {13, "3.0.0", false, ESDKType::None, true}, false},
      {"a data-folder copy without a built-in one", std::nullopt, R"(["FourTestServer","0.9"])",
       {15, "0.9", false, ESDKType::None, true}, false},
      {"not an array", R"({"addressType":"LocalServer"})", std::nullopt, kDefaults, true},
      {"not JSON", "[\"LocalServer\",", std::nullopt, kDefaults, true},
      {"a non-text entry", R"(["LocalServer",1])", std::nullopt, kDefaults, true},
      {"an address type with no member", R"(["SixteenTestServer","2.0"])", std::nullopt, kDefaults, true},
      {"member names are case-sensitive", R"(["localserver","2.0"])", std::nullopt, kDefaults, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root / "app/Resources/Config");
    std::filesystem::remove_all(root / "data/Config");
    if (c.builtin) WriteFile("app/Resources/Config/app_config.txt", *c.builtin);
    if (c.dataCopy) WriteFile("data/Config/app_config.txt", *c.dataCopy);

    sprout::testing::LogCapture log;
    Main* main = engine::Node::Create("root")->AddComponent<Main>();
    // Deliberately the opposite of what is checked below: InitMain must set Release whatever the
    // file says, even when it is refused.
    main->projectType = EProjectType::Develop;
    main->InitMain();

    EXPECT_EQ(static_cast<int32_t>(main->addressType), c.expected.addressType);
    EXPECT_EQ(main->bagVersion, c.expected.bagVersion);
    EXPECT_EQ(main->isHotfix, c.expected.isHotfix);
    EXPECT_EQ(main->sdkType, c.expected.sdkType);
    EXPECT_EQ(main->isAdPlus, c.expected.isAdPlus);
    EXPECT_EQ(main->projectType, EProjectType::Release);
    EXPECT_EQ(main->APKCode, "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), c.refused ? 1u : 0u);
    engine::Loop::Instance().Reset();
  }
}

// Configuration files carry the names and other code sees the numbers, so both directions are
// checked against literal values.
TEST(MainTypes, NamesAndValuesAreFixed) {
  struct Case {
    const char* name;
    int32_t value;
  } cases[] = {{"LocalServer", 10},     {"ExternalServer", 11},  {"OneTestServer", 12}, {"TwoTestServer", 13},
               {"ThreeTestServer", 14}, {"FourTestServer", 15}, {"EightTestServer", 18}};
  for (const auto& c : cases) {
    auto parsed = ParseAddressType(c.name);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(static_cast<int32_t>(*parsed), c.value);
    EXPECT_EQ(EnumName(*parsed), c.name);
  }
  // The numbering has gaps. A value without a member, such as 0 or 16, is printed as its digits.
  EXPECT_EQ(EnumName(EAddressType{0}), "0");
  EXPECT_EQ(EnumName(EAddressType{16}), "16");
  EXPECT_EQ(EnumName(EProjectType::Release), "Release");
  EXPECT_EQ(EnumName(EProjectType::Develop), "Develop");
  EXPECT_EQ(EnumName(ESDKType::Tarvo), "Tarvo");
}

}  // namespace
}  // namespace sprout
