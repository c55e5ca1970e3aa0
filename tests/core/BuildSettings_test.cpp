/*
 * Checks how BuildSettings::Load turns a JSON file into settings, and what it does with files it
 * cannot accept. Most tests write app/build_settings.json under the fixture's root, load it, and
 * compare either the resulting fields or the error text. Absent files and members fall back to the
 * defaults, while a member of the wrong type or range makes the whole load fail. Numeric settings
 * are written as JSON strings, and a bare number is refused.
 */
#include <gtest/gtest.h>

#include <optional>

#include "CoreFixture.h"
#include "core/BuildSettings.h"

namespace sprout {
namespace {

class BuildSettingsTest : public testing::CoreTest {};

TEST_F(BuildSettingsTest, MissingFileOrMembersKeepTheDefaults) {
  const BuildSettings defaults;
  struct Case {
    const char* name;
    // Without a value the file does not exist at all, which differs from an empty object.
    std::optional<std::string> file;
    // The braces fill the members in declaration order: service_base, request_sign_key,
    // script_key, script_iv. A new member placed among them would shift these values.
    BuildSettings expected;
  } cases[] = {
      {"no file", std::nullopt, defaults},
      {"empty object", "{}", defaults},
      {"one member", R"({"script_iv":"other"})", {defaults.service_base, defaults.request_sign_key, defaults.script_key, "other"}},
      {"every member, trailing slash dropped, unknown members ignored",
       R"({"service_base":"http://maker.test:81/","request_sign_key":"K","script_key":"A","script_iv":"B","note":1})",
       {"http://maker.test:81", "K", "A", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the case before would otherwise be read in the "no file" case.
    std::filesystem::remove(root / "app/build_settings.json");
    if (c.file) WriteFile("app/build_settings.json", *c.file);
    std::string error;
    auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->service_base, c.expected.service_base);
    EXPECT_EQ(loaded->request_sign_key, c.expected.request_sign_key);
    EXPECT_EQ(loaded->script_key, c.expected.script_key);
    EXPECT_EQ(loaded->script_iv, c.expected.script_iv);
  }
}

TEST_F(BuildSettingsTest, MessageLimitIsAWholeNumberText) {
  // 64 MiB, or 67108864 bytes. The value loaded below does not fit in 32 bits, so it also shows
  // that the field and its parsing are wider.
  EXPECT_EQ(BuildSettings{}.max_message_bytes, 64ull << 20);
  WriteFile("app/build_settings.json", R"({"max_message_bytes":"100000000000"})");
  std::string error;
  auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->max_message_bytes, 100000000000ull);
}

TEST_F(BuildSettingsTest, DefaultsHaveTheirFixedForms) {
  const BuildSettings defaults;
  EXPECT_EQ(defaults.service_base, "http://127.0.0.1:8700");
  EXPECT_EQ(defaults.script_key, "Plomb_Ridge_Fox");
  EXPECT_EQ(defaults.script_iv, "qubel");
  ASSERT_EQ(defaults.request_sign_key.size(), 32u);
  // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
  for (char c : defaults.request_sign_key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

TEST_F(BuildSettingsTest, BadFilesAreRefusedWithoutShowingTheirValues) {
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"[1,2]", "not a JSON object"},
      {"{\"service_base\":", "not a JSON object"},
      {R"({"request_sign_key":12345})", "\"request_sign_key\" must be a string"},
      {R"({"max_message_bytes":12345})", "\"max_message_bytes\" must be a string of a whole number"},
      {R"({"max_message_bytes":"12345k"})", "\"max_message_bytes\" must be a string of a whole number"},
      {R"({"max_message_bytes":"0"})", "\"max_message_bytes\" must be a string of a whole number"},
      {R"({"max_message_bytes":"-12345"})", "\"max_message_bytes\" must be a string of a whole number"},
  };
  for (const auto& c : cases) {
    // Trailing text ("12345k"), zero and a minus sign are all refused, not cut down to the digits
    // that could be read.
    WriteFile("app/build_settings.json", c.file);
    std::string error;
    EXPECT_FALSE(BuildSettings::Load((root / "app/build_settings.json").string(), error)) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The bad values are built around 12345 wherever possible, so finding it in the message would
    // mean that the error quotes the file's content.
    EXPECT_EQ(error.find("12345"), std::string::npos) << error;
  }
}

TEST_F(BuildSettingsTest, RequestTimeLimitsAreSecondsAboveZero) {
  struct Case {
    const char* file;
    // The connect limit comes first, then the stall limit; the empty object yields the defaults of
    // 10 and 30 seconds.
    std::optional<std::pair<double, double>> limits;  // none: refused
  } cases[] = {
      {"{}", std::pair(10.0, 30.0)},
      {R"({"request_connect_timeout":"2.5","request_stall_timeout":"60"})", std::pair(2.5, 60.0)},
      {R"({"request_stall_timeout":"0"})", std::nullopt},
      {R"({"request_stall_timeout":"-1"})", std::nullopt},
      {R"({"request_connect_timeout":"10s"})", std::nullopt},
      {R"({"request_connect_timeout":""})", std::nullopt},
      {R"({"request_connect_timeout":10})", std::nullopt},
      {R"({"request_stall_timeout":"1e9"})", std::nullopt},
      {R"({"request_stall_timeout":"nan"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile("app/build_settings.json", c.file);
    std::string error;
    auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
    // Loading must succeed exactly when the case lists limits. "1e9" is among the refused ones, so
    // being above zero is not enough.
    ASSERT_EQ(loaded.has_value(), c.limits.has_value()) << error;
    if (!loaded) {
      EXPECT_NE(error.find("must be a text of seconds above 0"), std::string::npos) << error;
      continue;
    }
    // 2.5 and the whole numbers are exact in binary, so plain equality works.
    EXPECT_EQ(loaded->request_connect_timeout, c.limits->first);
    EXPECT_EQ(loaded->request_stall_timeout, c.limits->second);
  }
}

TEST_F(BuildSettingsTest, ZipTotalCapIsAPositiveByteCountInAString) {
  std::string error;
  // 4 GiB is 4294967296, one more than 32 bits can hold, so the shift has to be done in 64 bits.
  EXPECT_EQ(BuildSettings{}.max_zip_total_bytes, uint64_t(4) << 30);
  WriteFile("app/build_settings.json", R"({"max_zip_total_bytes":"1000"})");
  auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->max_zip_total_bytes, 1000u);
  // Each text is pasted in as raw JSON, with its own quotes. The last one has none and is refused
  // as a number, although "1000" in quotes was accepted above.
  for (const char* bad : {R"("0")", R"("-1")", R"("1e3")", R"("")", R"("12 ")", "1000"}) {
    WriteFile("app/build_settings.json", std::string(R"({"max_zip_total_bytes":)") + bad + "}");
    // An old message naming the member would satisfy the search below even if this load had set
    // none.
    error.clear();
    EXPECT_FALSE(BuildSettings::Load((root / "app/build_settings.json").string(), error)) << bad;
    EXPECT_NE(error.find("max_zip_total_bytes"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sprout
