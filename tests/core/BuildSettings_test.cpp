#include <gtest/gtest.h>

#include <optional>

#include "CoreFixture.h"
#include "core/BuildSettings.h"
#include "hotupdate/ContentSignature.h"

namespace sprout {
namespace {

class BuildSettingsTest : public testing::CoreTest {};

TEST_F(BuildSettingsTest, MissingFileOrMembersKeepTheDefaults) {
  const BuildSettings defaults;
  struct Case {
    const char* name;
    std::optional<std::string> file;
    BuildSettings expected;
  } cases[] = {
      {"no file", std::nullopt, defaults},
      {"empty object", "{}", defaults},
      {"one member", R"({"script_iv":"other"})",
       {defaults.service_base, defaults.request_sign_key, defaults.script_key, "other", "", false}},
      {"every member, trailing slash dropped, unknown members ignored",
       R"({"service_base":"http://maker.test:81/","request_sign_key":"K","script_key":"A","script_iv":"B","note":1})",
       {"http://maker.test:81", "K", "A", "B", "", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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

TEST_F(BuildSettingsTest, DefaultsHaveTheirFixedForms) {
  const BuildSettings defaults;
  EXPECT_EQ(defaults.service_base, "http://127.0.0.1:8700");
  EXPECT_EQ(defaults.script_key, "Plomb_Ridge_Fox");
  EXPECT_EQ(defaults.script_iv, "qubel");
  ASSERT_EQ(defaults.request_sign_key.size(), 32u);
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
  };
  for (const auto& c : cases) {
    WriteFile("app/build_settings.json", c.file);
    std::string error;
    EXPECT_FALSE(BuildSettings::Load((root / "app/build_settings.json").string(), error)) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find("12345"), std::string::npos) << error;
  }
}

TEST_F(BuildSettingsTest, SigningKeysAndHttpsRuleAreCheckedWhenRead) {
  const std::string key = ContentSignature::GenerateKeyPair().publicKey;
  const std::string next = ContentSignature::GenerateKeyPair().publicKey;
  struct Case {
    std::string file;
    const char* refusal;  // nullptr: loads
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

}  // namespace
}  // namespace sprout
