// A node's fields as scripts see them, and edits from the page: right types go
// in, wrong ones are refused with a reason and change nothing.
#include "inspect/ScriptFields.h"

#include <gtest/gtest.h>

#include "inspect/InspectorFixture.h"

namespace sprout::inspect {
namespace {

// Lookups over the JSON that DescribeScriptFields returns: a list of parts, each with a class name
// and a list of fields. A missing part or field comes back as null, which the tests check for
// directly.
class ScriptFieldsTest : public testing::InspectorTest {
protected:
  // The part describing class `name`, or null.
  static nlohmann::json Part(const nlohmann::json &parts,
                             const std::string &name) {
    for (const auto &part : parts)
      if (part["class"] == name)
        return part;
    return nullptr;
  }
  static nlohmann::json Field(const nlohmann::json &part,
                              const std::string &name) {
    for (const auto &field : part["fields"])
      if (field["name"] == name)
        return field;
    return nullptr;
  }
  // The label's Text is found by address, and its index among the components is the part number
  // that descriptions and edits use. -2 means not found, since -1 already stands for the node.
  int TextPart() const {
    const auto &components = label->Components();
    for (size_t i = 0; i < components.size(); ++i)
      if (components[i].get() == text)
        return int(i);
    return -2;
  }
};

TEST_F(ScriptFieldsTest, ShowsTheNodeAndEachComponentWithTypedValues) {
  nlohmann::json parts = DescribeScriptFields(L(), *label);
  nlohmann::json node = Part(parts, "Node");
  ASSERT_FALSE(node.is_null()) << parts.dump(1);
  // The node is a part as well, numbered -1, so that component numbers can start at 0.
  EXPECT_EQ(node["part"], -1);
  EXPECT_EQ(Field(node, "name")["value"], "Label");
  EXPECT_EQ(Field(node, "activeSelf")["type"], "boolean");
  EXPECT_EQ(Field(node, "activeSelf")["writable"], false);

  nlohmann::json textPart = Part(parts, "Text");
  ASSERT_FALSE(textPart.is_null()) << parts.dump(1);
  EXPECT_EQ(textPart["part"], TextPart());
  // Compares the whole field object, so an extra, missing or renamed key fails too.
  EXPECT_EQ(Field(textPart, "text"), nlohmann::json({{"name", "text"},
                                                     {"type", "string"},
                                                     {"value", "hello"},
                                                     {"writable", true}}));
  EXPECT_EQ(Field(textPart, "fontSize")["type"], "number");
  // Inherited members come too; methods do not.
  EXPECT_FALSE(Field(textPart, "enabled").is_null());
  // Destroy is callable from scripts but holds no value to show or edit, so it isn't listed.
  EXPECT_TRUE(Field(textPart, "Destroy").is_null());
  EXPECT_FALSE(Part(parts, "RectTransform").is_null());
  // Reading fields goes through the Lua stack; anything left there would pile up with every
  // description.
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptFieldsTest, WithoutAMachineOnlyNamesAreShown) {
  // With no machine there is nothing to read values through: the parts keep their class names,
  // their field lists are empty, and an edit is refused with a reason.
  nlohmann::json parts = DescribeScriptFields(nullptr, *label);
  ASSERT_FALSE(Part(parts, "Text").is_null());
  EXPECT_TRUE(Part(parts, "Text")["fields"].empty());
  EXPECT_EQ(SetScriptField(nullptr, *label, TextPart(), "text", "x"),
            "the Lua machine is not running yet");
}

TEST_F(ScriptFieldsTest,
       EditsTakeTheFieldsOwnTypeAndRefuseOthersChangingNothing) {
  const int textPart = TextPart();
  // Values come in as text and are converted to the field's own type. The empty text shows the
  // difference: valid for `text`, refused for `fontSize`.
  struct Case {
    int part;
    const char *field;
    const char *value;
    const char *refusal; // nullptr: accepted
  } cases[] = {
      {textPart, "text", "bye", nullptr},
      {textPart, "text", "", nullptr},
      {textPart, "fontSize", "30", nullptr},
      {textPart, "enabled", "false", nullptr},
      {-1, "name", "Renamed", nullptr},
      {textPart, "fontSize", "big", "fontSize takes a number, not \"big\""},
      {textPart, "fontSize", "", "fontSize takes a number"},
      {textPart, "enabled", "maybe",
       "enabled takes true or false, not \"maybe\""},
      {textPart, "preferredWidth", "5", "preferredWidth is read-only"},
      {textPart, "rectTransform", "x", "rectTransform is read-only"},
      {-1, "parent", "x", "parent is read-only"},
      {textPart, "noSuchField", "1", "Text has no field noSuchField"},
      {textPart, "Destroy", "1", "has no field Destroy"},
      {99, "text", "x", "the node has no component 99"},
      {-2, "text", "x", "the node has no component -2"},
  };
  // The cases share one label and aren't undone, so accepted edits add up. Each refused one is
  // judged against a description taken just before it.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value);
    nlohmann::json before = DescribeScriptFields(L(), *label);
    std::string error = SetScriptField(L(), *label, c.part, c.field, c.value);
    nlohmann::json after = DescribeScriptFields(L(), *label);
    if (!c.refusal) {
      EXPECT_EQ(error, "");
      nlohmann::json part =
          c.part < 0 ? Part(after, "Node") : Part(after, "Text");
      // Descriptions carry values as text too, with the type named separately, so "30" and "false"
      // compare equal to what was sent.
      EXPECT_EQ(Field(part, c.field)["value"], c.value);
    } else {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      // The reason has to stay a single line, without a Lua traceback behind it.
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
      EXPECT_EQ(before, after) << "a refused edit changed something";
    }
  }
  // The state after the whole table: the second case emptied the "bye" of the first, and no
  // refused edit touched it.
  EXPECT_EQ(text->GetText(), "");
  EXPECT_EQ(text->fontSize, 30);
  EXPECT_FALSE(text->Enabled());
  EXPECT_EQ(label->Name(), "Renamed");
  EXPECT_EQ(lua_gettop(L()), 0);
}

} // namespace
} // namespace sprout::inspect
