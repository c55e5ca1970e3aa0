// Parsing never throws: defaults with a log line instead, as each operation specifies.
#include <gtest/gtest.h>

#include "diagnostics/Logger.h"
#include "engine/LogCapture.h"
#include "util/HelperUtil.h"

namespace sprout::testing {
namespace {

using engine::LogLevel;

// Framework warnings only pass with the framework log switched on.
class ParseTest : public ::testing::Test {
 protected:
  // The switch is static and outlives the test, so TearDown puts the default state back for
  // whatever runs next.
  void SetUp() override { Logger::useLog = true; }
  void TearDown() override { Logger::useLog = Logger::SetDefaultLogState(); }
  LogCapture log;
};

TEST_F(ParseTest, BooleanFalseOnlyForZeroAndFalseInAnyCase) {
  struct Case {
    std::optional<std::string> text;
    bool value;
    bool warned;
  };
  // Blanks are not trimmed for booleans, so " 0" and " false" are true, as are "no" and the empty
  // text. Only a missing text warns.
  const Case cases[] = {
      {"false", false, false}, {"False", false, false}, {"FALSE", false, false}, {"fAlSe", false, false},
      {"0", false, false},     {" 0", true, false},     {"no", true, false},     {"", true, false},
      {"true", true, false},   {"1", true, false},      {" false", true, false}, {std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<missing>"));
    log.lines.clear();
    EXPECT_EQ(HelperUtil::Parse<bool>(c.text), c.value);
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warned ? 1u : 0u);
  }
  // Each pass clears the log first, so this sees only the lines of the last row. That row must
  // stay one that warns.
  EXPECT_TRUE(log.Contains("type = Boolean value = "));
}

TEST_F(ParseTest, NumbersUseTheGeneralConversionAndWarnWithTypeAndText) {
  EXPECT_EQ(HelperUtil::Parse<int>(" 42 "), 42);
  EXPECT_EQ(HelperUtil::Parse<int>("+7"), 7);
  EXPECT_EQ(HelperUtil::Parse<int>("-7"), -7);
  EXPECT_FLOAT_EQ(HelperUtil::Parse<float>("1.5"), 1.5f);
  EXPECT_DOUBLE_EQ(HelperUtil::Parse<double>("2e3"), 2000.0);
  EXPECT_EQ(HelperUtil::Parse<std::string>("as is "), "as is ");
  // Must come before the failing calls, since nothing clears the log within this test.
  EXPECT_TRUE(log.lines.empty());

  EXPECT_EQ(HelperUtil::Parse<int>("12abc"), 0);
  EXPECT_TRUE(log.Contains("type = Int32 value = 12abc"));
  // The value is past the 32-bit limit of 2147483647 and gives 0, neither wrapped nor clamped.
  EXPECT_EQ(HelperUtil::Parse<int>("99999999999"), 0) << "overflow";
  // The comma is neither a decimal point nor a thousands separator, so the result is not 1.5 or
  // 15.
  EXPECT_FLOAT_EQ(HelperUtil::Parse<float>("1,5"), 0.0f);
  EXPECT_TRUE(log.Contains("type = Single value = 1,5"));
  EXPECT_EQ(HelperUtil::Parse<int64_t>(std::nullopt), 0);
  EXPECT_TRUE(log.Contains("type = Int64 value = "));
  EXPECT_EQ(log.Count(LogLevel::Warning), 4u);
}

TEST_F(ParseTest, ListsDropBadPiecesWithAnErrorAndKeepTheRest) {
  // Pieces are trimmed, and the empty one between the two bars is dropped without a log line.
  EXPECT_EQ(HelperUtil::ParseList<int>(" 1|2||3 "), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(HelperUtil::ParseList<int>("1;2,3", ";,"), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(HelperUtil::ParseList<int>("").empty());
  EXPECT_TRUE(HelperUtil::ParseList<int>(std::nullopt).empty());
  EXPECT_TRUE(log.lines.empty());

  // The bad piece is left out, not turned into 0 as Parse<int> would, so 3 moves up to index 1.
  EXPECT_EQ(HelperUtil::ParseList<int>("1|x|3"), (std::vector<int>{1, 3}));
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains("'x'"));
}

TEST_F(ParseTest, ListsOnSeparatorStringsFollowTheSplitOptions) {
  const std::vector<std::string> separators{"::", "|"};
  // A separator matches as a whole, so "::" leaves no empty piece, while the two bars in "b||c"
  // enclose one.
  EXPECT_EQ(HelperUtil::ParseList<std::string>("a::b||c", StringSplitOptions::None, separators),
            (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(HelperUtil::ParseList<std::string>("a::b||c", StringSplitOptions::RemoveEmptyEntries, separators),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(HelperUtil::ParseList<float>(" 1.5::2 ", StringSplitOptions::None, separators),
            (std::vector<float>{1.5f, 2.0f}));
}

TEST_F(ParseTest, VectorsNeedExactlyTheirPieceCount) {
  struct Case {
    std::optional<std::string> text;
    engine::Vector3 value;
    size_t errors;
  };
  // A wrong piece count gives the default vector silently. With the right count, one bad piece
  // logs an error and voids the whole vector. The empty piece in "1,,3" counts as bad, unlike in
  // ParseList.
  const Case cases[] = {
      {"1,2,3", {1, 2, 3}, 0},   {" 1.5, -2 ,3e1 ", {1.5f, -2, 30}, 0},
      {"1,2", {}, 0},            {"1,2,3,4", {}, 0},
      {"", {}, 0},               {std::nullopt, {}, 0},
      {"1,x,3", {}, 1},          {"1,,3", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<missing>"));
    log.lines.clear();
    EXPECT_EQ(HelperUtil::ParseVector3(c.text, ','), c.value);
    EXPECT_EQ(log.Count(LogLevel::Error), c.errors);
  }
  EXPECT_EQ(HelperUtil::ParseVector2("3|4", '|'), (engine::Vector2{3, 4}));
  EXPECT_EQ(HelperUtil::ParseVector2("3|4|5", '|'), (engine::Vector2{}));
}

}  // namespace
}  // namespace sprout::testing
