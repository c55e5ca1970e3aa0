/*
 * Checks text measurement and layout against the real default font: advances, wrapping,
 * truncation, alignment and shortening with dots. Expected sizes are computed from the font's own
 * metrics, so rectangles are described as being as wide as a given string or as high as a number
 * of lines. Character positions and counts are in code points, not UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Text.h"
#include "ui/UIManager.h"

namespace sprout::testing {
namespace {

using engine::Font;
using engine::Node;
using engine::RectTransform;
using engine::Text;
using engine::TextAnchor;
using engine::TextGenerator;

class TextTest : public UiTest {
 protected:
  Text* MakeText(float width, float height, int fontSize = 20) {
    Node* n = Node::Create("Label");
    n->AddComponent<RectTransform>()->SetSizeDelta({width, height});
    auto* text = n->AddComponent<Text>();
    text->fontSize = fontSize;
    return text;
  }
  // Adds up the advances of single characters in the default font's regular style. Tests use it
  // both to size rectangles and as the expected value.
  float Width(const std::string& s, int size = 20) {
    float w = 0;
    for (char32_t c : engine::DecodeUtf8(s)) w += Font::Default()->Advance(c, size);
    return w;
  }
};

TEST_F(TextTest, FontMetricsComeFromTheFontFile) {
  auto font = Font::Default();
  ASSERT_NE(font, nullptr);
  EXPECT_GT(font->Advance('W', 20), font->Advance('i', 20));
  EXPECT_NEAR(font->Advance('W', 40), 2 * font->Advance('W', 20), 0.05f);  // 1/64-pixel steps
  EXPECT_TRUE(font->HasCharacter('A'));
  // DejaVu has no Chinese glyphs: they come from the fallback face, a full em wide.
  EXPECT_FALSE(font->HasCharacter(U'精'));
  engine::Font& fallback = font->FontFor(U'精');
  EXPECT_NE(&fallback, font.get());
  EXPECT_TRUE(fallback.HasCharacter(U'精'));
  // A character the font has itself must come back as the same object, so the fallback serves only
  // the missing ones.
  EXPECT_EQ(&font->FontFor('A'), font.get());
  EXPECT_NEAR(font->Advance(U'精', 20), 20, 0.5f);
  auto m = font->LineMetrics(20);
  EXPECT_GT(m.ascender, 0);
  EXPECT_GT(m.descender, 0);
  EXPECT_GE(m.lineHeight, m.ascender + m.descender - 0.01f);
}

TEST_F(TextTest, WrapsAtSpacesBreaksAtNewlinesAndSplitsLongWords) {
  struct Case {
    const char* text;
    float widthInAdvancesOf;  // the rectangle is as wide as this text
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one two three", 0, {"one two three"}},  // 0: wide enough for everything
      {"one two three", -1, {"one two ", "three"}},
      {"line\nbreak", 0, {"line\n", "break"}},
      {"abcdefgh", -2, {"abcd", "efgh"}},
      {"精彩游戏即将开启", -3, {"精彩游戏", "即将开启"}},
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    // Turns the table's codes into widths: 0 is wide enough for anything, the negative values
    // stand for sample strings. "one two th" cannot hold "three" whole, so the break falls at the
    // space before it. That space stays on the first line, as a newline stays on the line it ends.
    float width = c.widthInAdvancesOf == 0 ? 10000 : c.widthInAdvancesOf == -1 ? Width("one two th") : c.widthInAdvancesOf == -2 ? Width("abcd") : Width("精彩游戏");
    Text* text = MakeText(width, 1000);
    text->SetText(s);
    TextGenerator layout = text->Layout();
    std::u32string chars = engine::DecodeUtf8(s);
    std::vector<std::string> lines;
    for (auto& line : layout.Lines()) lines.push_back(engine::EncodeUtf8(chars.substr(size_t(line.start), size_t(line.end - line.start))));
    EXPECT_EQ(lines, c.lines) << c.text;
    // Spaces and newlines count as visible characters, so "line\nbreak" gives 10.
    EXPECT_EQ(layout.CharacterCountVisible(), int(chars.size())) << c.text;
  }
}

// Each line takes "aaaa " with its space, five characters, so two lines make 10. The space may
// hang over the edge without forcing a wrap. The spare pixel in the height keeps rounding from
// dropping the second line, and at half a line's height not even the first one fits.
TEST_F(TextTest, TruncationCountsOnlyLinesThatFit) {
  Text* text = MakeText(Width("aaaa"), 0);
  text->SetText("aaaa aaaa aaaa");
  float line = Font::Default()->LineMetrics(20).lineHeight;
  text->rectTransform()->SetSizeDelta({Width("aaaa"), line * 2 + 1});
  EXPECT_EQ(text->Layout().LineCount(), 2);
  EXPECT_EQ(text->Layout().CharacterCountVisible(), 10);  // "aaaa aaaa "
  text->rectTransform()->SetSizeDelta({Width("aaaa"), line * 0.5f});
  EXPECT_EQ(text->Layout().CharacterCountVisible(), 0);
}

TEST_F(TextTest, PreferredSizesAndAlignment) {
  Text* text = MakeText(100, 200);
  text->SetText("hello world");
  EXPECT_NEAR(text->PreferredWidth(), Width("hello world"), 0.01f);
  float line = Font::Default()->LineMetrics(20).lineHeight;
  EXPECT_NEAR(text->PreferredHeight(), line * 2, 0.01f);  // wraps once at 100 pixels

  // Widened so that the text is on one line and the alignment offsets can be worked out from its
  // whole width.
  text->rectTransform()->SetSizeDelta({300, 200});
  text->alignment = TextAnchor::MiddleCenter;
  auto centred = text->Layout().Lines().at(0);
  EXPECT_NEAR(centred.x, (300 - Width("hello world")) / 2, 0.01f);
  text->alignment = TextAnchor::LowerRight;
  auto right = text->Layout().Lines().at(0);
  EXPECT_NEAR(right.x, 300 - Width("hello world"), 0.01f);
  // The baseline is measured down from the rectangle's top: the line starts at 200 − line and its
  // baseline lies one ascender lower.
  EXPECT_NEAR(right.baseline, 200 - line + Font::Default()->LineMetrics(20).ascender, 0.01f);
}

// The size and style must come from the text component: 24 instead of the helper's default 20, and
// bold wider than regular. Without a text component the length is 0.
TEST_F(TextTest, CalculateLengthOfTextSumsAdvancesInTheTextsStyle) {
  Text* text = MakeText(100, 100, 24);
  EXPECT_NEAR(UIManager::CalculateLengthOfText(text, "Wide text"), Width("Wide text", 24), 0.01f);
  text->fontStyle = engine::FontStyle::Bold;
  EXPECT_GT(UIManager::CalculateLengthOfText(text, "Wide text"), Width("Wide text", 24));
  EXPECT_EQ(UIManager::CalculateLengthOfText(nullptr, "x"), 0);
}

// The cut falls where the layout stops fitting, and the dots are added after it without making
// room for them. One line holds "alpha beta ", so the result is "alpha beta ..." and is wider than
// the rectangle. Text that fits whole, such as eight characters over two lines of four, is left
// without dots.
TEST_F(TextTest, SetTextWithEllipsisKeepsWhatFitsAndAppendsDots) {
  float line = Font::Default()->LineMetrics(20).lineHeight;
  struct Case {
    const char* value;
    const char* widthOf;  // the rectangle is as wide as this text
    int lines;
    const char* shown;
  };
  const Case cases[] = {
      {"short", "alpha beta", 2, "short"},
      {"", "alpha beta", 1, ""},
      {"alpha beta gamma delta", "alpha beta", 1, "alpha beta ..."},
      {"alpha beta gamma delta", "alpha beta", 2, "alpha beta gamma ..."},
      {"精彩游戏即将开启", "精彩游戏", 1, "精彩游戏..."},
      {"精彩游戏即将开启", "精彩游戏", 2, "精彩游戏即将开启"},
  };
  for (const auto& c : cases) {
    Text* text = MakeText(Width(c.widthOf) + 1, line * float(c.lines) + 1);
    UIManager::SetTextWithEllipsis(text, c.value);
    EXPECT_EQ(text->GetText(), c.shown) << c.value << " in " << c.lines << " lines";
  }
}

}  // namespace
}  // namespace sprout::testing
