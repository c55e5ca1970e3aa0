/*
 * Writes small JSON texts as an app's build_settings.json, loads them with BuildSettings::Load and
 * checks either the loaded fields or the refusal and its error text. Numbers and flags are
 * expected as JSON strings, so the tables of bad values include the same value without quotes.
 * Defaults are read from a BuildSettings made without a file. The cases share one path, so each
 * one writes or removes the file before it loads.
 */
#include <gtest/gtest.h>

#include <optional>

#include <vector>

#include "CoreFixture.h"
#include "core/BuildSettings.h"
#include "engine/Base64.h"

namespace sprout {
namespace {

class BuildSettingsTest : public testing::CoreTest {
 protected:
  // The settings of an app package whose build_settings.json holds `text`.
  std::optional<BuildSettings> LoadText(const std::string& text, std::string& error) {
    // Replaces the file of the case before, so a loop over cases can call this without cleaning
    // up. A refused file gives an empty optional and its reason in error.
    WriteFile("app/build_settings.json", text);
    return BuildSettings::Load((root / "app/build_settings.json").string(), error);
  }
};

TEST_F(BuildSettingsTest, MissingFileOrMembersKeepTheDefaults) {
  const BuildSettings defaults;
  // The defaults with the texts of the file's members.
  const auto with = [&defaults](const char* base, const char* signKey, const char* key, const char* iv) {
    // Starting from the defaults means a case names just the four texts that are compared below.
    BuildSettings expected = defaults;
    expected.service_base = base;
    expected.request_sign_key = signKey;
    expected.script_key = key;
    expected.script_iv = iv;
    return expected;
  };
  struct Case {
    const char* name;
    // No value means there is no file at all, while "{}" is a file without members. Both must load
    // and give the defaults.
    std::optional<std::string> file;
    BuildSettings expected;
  } cases[] = {
      {"no file", std::nullopt, defaults},
      {"empty object", "{}", defaults},
      {"one member", R"({"script_iv":"other"})",
       with(defaults.service_base.c_str(), defaults.request_sign_key.c_str(), defaults.script_key.c_str(), "other")},
      {"every member, trailing slash dropped, unknown members ignored",
       R"({"service_base":"http://maker.test:81/","request_sign_key":"K","script_key":"A","script_iv":"B","note":1})",
       with("http://maker.test:81", "K", "A", "B")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case without a file writes nothing, so a file left by an earlier run of the loop would
    // be loaded in its place. Removing a file that does not exist is no error.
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
  // 64 shifted left by 20 is 67108864 bytes, or 64 MiB.
  EXPECT_EQ(BuildSettings{}.max_message_bytes, 64ull << 20);
  // The number is above 4294967295, the largest 32-bit value, so a parser or field of that width
  // could not give it back.
  WriteFile("app/build_settings.json", R"({"max_message_bytes":"100000000000"})");
  std::string error;
  auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->max_message_bytes, 100000000000ull);
}

// Pins the defaults as literals, so a changed default fails here even though the tests that
// compare with a default BuildSettings would still pass.
TEST_F(BuildSettingsTest, DefaultsHaveTheirFixedForms) {
  const BuildSettings defaults;
  EXPECT_EQ(defaults.service_base, "http://127.0.0.1:8700");
  EXPECT_EQ(defaults.script_key, "Plomb_Ridge_Fox");
  EXPECT_EQ(defaults.script_iv, "qubel");
  // The signing key is checked by form alone: 32 characters, each a letter or digit.
  ASSERT_EQ(defaults.request_sign_key.size(), 32u);
  // The cast is needed because std::isalnum is undefined for negative values, which a plain char
  // may hold.
  for (char c : defaults.request_sign_key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

TEST_F(BuildSettingsTest, TheInflateLimitIsADecimalTextOf256MiBByDefault) {
  // 256 * 1024 * 1024 is 268435456; the text in the file below stands for 1 MiB.
  EXPECT_EQ(BuildSettings().inflate_limit_bytes, 268435456u);
  WriteFile("app/build_settings.json", R"({"inflate_limit_bytes":"1048576"})");
  std::string error;
  auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->inflate_limit_bytes, 1048576u);
}

// The digits 12345 serve as a marker in the bad values. An error may name the member and the rule,
// but if it quotes the value the marker shows up in it. For "12345k" the reason must appear and
// 12345 must not.
TEST_F(BuildSettingsTest, BadFilesAreRefusedWithoutShowingTheirValues) {
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"[1,2]", "not a JSON object"},
      {"{\"service_base\":", "not a JSON object"},
      {R"({"request_sign_key":12345})", "\"request_sign_key\" must be a string"},
      {R"({"max_message_bytes":12345})", "\"max_message_bytes\" must be a whole number"},
      {R"({"max_message_bytes":"12345k"})", "\"max_message_bytes\" must be a whole number"},
      {R"({"max_message_bytes":"0"})", "\"max_message_bytes\" must be a whole number"},
      {R"({"max_message_bytes":"-12345"})", "\"max_message_bytes\" must be a whole number"},
      {R"({"inflate_limit_bytes":12345})", "\"inflate_limit_bytes\" must be a whole number"},
      {R"({"inflate_limit_bytes":"0"})", "\"inflate_limit_bytes\" must be a whole number"},
      {R"({"inflate_limit_bytes":"-12345"})", "\"inflate_limit_bytes\" must be a whole number"},
      {R"({"inflate_limit_bytes":"12345 MiB"})", "\"inflate_limit_bytes\" must be a whole number"},
  };
  // An array and a text cut off after the colon get the same reason, as neither parses to an
  // object.
  for (const auto& c : cases) {
    WriteFile("app/build_settings.json", c.file);
    std::string error;
    EXPECT_FALSE(BuildSettings::Load((root / "app/build_settings.json").string(), error)) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find("12345"), std::string::npos) << error;
  }
}

TEST_F(BuildSettingsTest, SigningKeysAndHttpsRuleAreCheckedWhenRead) {
  // The settings check the keys' form; whether they verify is the signature's
  // business.
  const std::vector<uint8_t> first(32, 0x11), second(32, 0xe2);
  // Two different keys of 32 bytes each. The setting accepts one key or both joined by a comma,
  // while the short text "abc" is refused.
  const std::string key = engine::EncodeBase64(first), next = engine::EncodeBase64(second);
  struct Case {
    std::string file;
    const char* refusal;  // nullptr: loads
    // Compared only when the file loads; in the refused cases the false is a filler.
    bool requireHttps;
  } cases[] = {
      {R"({"content_public_key":")" + key + R"("})", nullptr, false},
      {R"({"content_public_key":")" + key + "," + next + R"("})", nullptr, false},
      {R"({"require_https":"false"})", nullptr, false},
      {R"({"require_https":"true","service_base":"https://maker.test"})", nullptr, true},
      {R"({"content_public_key":"abc"})", "\"content_public_key\"", false},
      {R"({"content_public_key":7})", "\"content_public_key\" must be a string", false},
      {R"({"require_https":"yes","service_base":"https://maker.test"})", "\"require_https\" must be", false},
      {R"({"require_https":true,"service_base":"https://maker.test"})", "\"require_https\" must be", false},
      {R"({"require_https":"true","service_base":"http://maker.test"})", "not an https address", false},
      {R"({"require_https":"true"})", "not an https address", false},
  };
  // The cases with a bad flag carry an https address, so the flag alone can cause the refusal.
  // With "true" and no service_base the file is refused too, because the default address begins
  // with http.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile("app/build_settings.json", c.file);
    std::string error;
    auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
    if (!c.refusal) {
      ASSERT_TRUE(loaded) << error;
      EXPECT_EQ(loaded->require_https, c.requireHttps);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
  }
}

TEST_F(BuildSettingsTest, ReleaseFlagIsTrueOrFalseText) {
  // The flag is a text, so the JSON value true without quotes is refused just like "yes". An
  // absent member means false.
  struct Case {
    const char* file;
    std::optional<bool> release;  // none: refused
  } cases[] = {
      {"{}", false},
      {R"({"release":"true"})", true},
      {R"({"release":"false"})", false},
      {R"({"release":true})", std::nullopt},
      {R"({"release":"yes"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    auto loaded = LoadText(c.file, error);
    // Fatal, so that below a loaded result is sure to have an expected value to compare with.
    ASSERT_EQ(bool(loaded), c.release.has_value()) << error;
    if (loaded)
      EXPECT_EQ(loaded->release, *c.release);
    else
      EXPECT_NE(error.find("\"release\" must be"), std::string::npos) << error;
  }
}

TEST_F(BuildSettingsTest, RequestTimeLimitsAreSecondsAboveZero) {
  struct Case {
    const char* file;
    // The connect limit comes first, then the stall limit. A row with limits states both, since a
    // member that is absent keeps its default of 10 or 30 seconds.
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
    ASSERT_EQ(loaded.has_value(), c.limits.has_value()) << error;
    if (!loaded) {
      // One message covers each refusal in the table: zero, a negative, a unit suffix, an empty
      // text, a bare number, "1e9" and "nan".
      EXPECT_NE(error.find("must be a text of seconds above 0"), std::string::npos) << error;
      continue;
    }
    // Exact comparison of doubles works here because 2.5, 10, 30 and 60 have exact binary forms.
    EXPECT_EQ(loaded->request_connect_timeout, c.limits->first);
    EXPECT_EQ(loaded->request_stall_timeout, c.limits->second);
  }
}

TEST_F(BuildSettingsTest, ZipTotalCapIsAPositiveByteCountInAString) {
  std::string error;
  // The cast comes before the shift because 4 << 30 is 4294967296, too large for a 32-bit int.
  EXPECT_EQ(BuildSettings{}.max_zip_total_bytes, uint64_t(4) << 30);
  WriteFile("app/build_settings.json", R"({"max_zip_total_bytes":"1000"})");
  auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->max_zip_total_bytes, 1000u);
  // Each entry is raw JSON and brings its own quotes. The last one has none, so the digits that
  // were accepted as a string above are refused as a number.
  for (const char* bad : {R"("0")", R"("-1")", R"("1e3")", R"("")", R"("12 ")", "1000"}) {
    WriteFile("app/build_settings.json", std::string(R"({"max_zip_total_bytes":)") + bad + "}");
    // Cleared so that the message of the case before cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(BuildSettings::Load((root / "app/build_settings.json").string(), error)) << bad;
    EXPECT_NE(error.find("max_zip_total_bytes"), std::string::npos) << error;
  }
}

TEST_F(BuildSettingsTest, DownloadConnectionsAreOneToThirtyTwoInAString) {
  std::string error;
  EXPECT_EQ(BuildSettings{}.download_connections, 1);
  // Covers both ends of the range and a value between them. The first element spells out std::pair
  // to give the list its type; the others convert to it.
  for (const auto& [text, value] : {std::pair{"1", 1}, {"8", 8}, {"32", 32}}) {
    WriteFile("app/build_settings.json", std::string(R"({"download_connections":")") + text + "\"}");
    auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->download_connections, value);
  }
  // 0 and 33 lie just outside the range, and "8 " shows that a trailing space is not trimmed.
  for (const char* bad : {R"("0")", R"("33")", R"("-1")", R"("8 ")", R"("")", "8"}) {
    WriteFile("app/build_settings.json", std::string(R"({"download_connections":)") + bad + "}");
    error.clear();
    EXPECT_FALSE(BuildSettings::Load((root / "app/build_settings.json").string(), error)) << bad;
    EXPECT_NE(error.find("download_connections"), std::string::npos) << error;
  }
}

TEST_F(BuildSettingsTest, DeltaSettingsTakeAFlagAndAWindowLogOfTenToThirtyOne) {
  std::string error;
  EXPECT_TRUE(BuildSettings{}.delta_updates);
  EXPECT_EQ(BuildSettings{}.max_delta_window_log, 27);
  WriteFile("app/build_settings.json", R"({"delta_updates":"false","max_delta_window_log":"20"})");
  auto loaded = BuildSettings::Load((root / "app/build_settings.json").string(), error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_FALSE(loaded->delta_updates);
  EXPECT_EQ(loaded->max_delta_window_log, 20);
  // Pairs of a member name and its raw JSON value. 9 and 32 lie just outside the range from 10 to
  // 31. The bare 27 equals the default and the bare false is a valid flag in quotes, so these two
  // fail for their JSON type.
  const std::pair<const char*, const char*> bad[] = {{"delta_updates", R"("no")"},
                                                     {"delta_updates", "false"},
                                                     {"max_delta_window_log", R"("9")"},
                                                     {"max_delta_window_log", R"("32")"},
                                                     {"max_delta_window_log", "27"}};
  for (const auto& [key, value] : bad) {
    WriteFile("app/build_settings.json", std::string("{\"") + key + "\":" + value + "}");
    error.clear();
    EXPECT_FALSE(BuildSettings::Load((root / "app/build_settings.json").string(), error)) << key << value;
    EXPECT_NE(error.find(key), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sprout
