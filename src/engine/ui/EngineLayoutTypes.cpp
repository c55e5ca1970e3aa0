/*
 * Tells the layout system which engine components a layout can name and which of their properties
 * it can set. Each LayoutType chain ties one component name to its entries: Property goes through
 * a setter or function, Field names a data member, and Enum pairs the words a layout may use with
 * the values of a member. The strings are the vocabulary of layouts, so renaming one breaks the
 * layouts that use it, while renaming a C++ member does not.
 */
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutTypes.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace sprout::engine {

void RegisterEngineLayoutTypes() {
  // Makes repeated calls harmless. The flag is set before the work, so a call arriving while the
  // types are being registered returns as well.
  static bool done = false;
  if (done) return;
  done = true;

  // Each of these goes through its setter, so a value from a layout takes the same path as one set
  // from code.
  LayoutType<RectTransform>("RectTransform")
      .Property("anchorMin", &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::SetPivot)
      .Property("sizeDelta", &RectTransform::SetSizeDelta)
      .Property("anchoredPosition", &RectTransform::SetAnchoredPosition);
  // Only the sorting members are listed; worldCamera and additionalShaderChannels have no entry
  // here and are left to code.
  LayoutType<Canvas>("Canvas").Field("overrideSorting", &Canvas::overrideSorting).Field("sortingOrder", &Canvas::sortingOrder);
  // No properties: naming the component is all there is to say about it.
  LayoutType<GraphicRaycaster>("GraphicRaycaster");
  LayoutType<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // The two orthographic members have no entry here.
  LayoutType<Camera>("Camera").Field("depth", &Camera::depth).Field("cullingMask", &Camera::cullingMask);
  LayoutType<RectMask2D>("RectMask2D");

  // The colour and the fill amount use setters, while the rest is written straight to the members.
  // A new fill method needs a pair here before a layout can name it.
  LayoutType<Image>("Image")
      .Property("color", &Image::SetColor)
      .Field("raycastTarget", &Image::raycastTarget)
      .Field("spriteName", &Image::spriteName)
      // "type" names the component itself in a layout, so the image's type has a name of its own.
      .Enum("imageType", &Image::type, {{"Simple", Image::Type::Simple}, {"Filled", Image::Type::Filled}})
      .Enum("fillMethod", &Image::fillMethod,
            {{"Horizontal", Image::FillMethod::Horizontal}, {"Vertical", Image::FillMethod::Vertical}, {"Radial360", Image::FillMethod::Radial360}})
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Property("fillAmount", &Image::SetFillAmount);

  // The text and colour use setters; the font and wrapping options are plain members. The nine
  // alignment words combine three rows with three columns, row first, as in "UpperLeft".
  LayoutType<Text>("Text")
      .Property("text", &Text::SetText)
      .Property("color", &Text::SetColor)
      .Field("raycastTarget", &Text::raycastTarget)
      .Field("fontSize", &Text::fontSize)
      .Field("lineSpacing", &Text::lineSpacing)
      .Enum("fontStyle", &Text::fontStyle,
            {{"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold}, {"Italic", FontStyle::Italic}, {"BoldAndItalic", FontStyle::BoldAndItalic}})
      .Enum("alignment", &Text::alignment,
            {{"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter}, {"UpperRight", TextAnchor::UpperRight},
             {"MiddleLeft", TextAnchor::MiddleLeft}, {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
             {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter}, {"LowerRight", TextAnchor::LowerRight}})
      .Enum("horizontalOverflow", &Text::horizontalOverflow, {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}})
      .Enum("verticalOverflow", &Text::verticalOverflow, {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});

  // interactable is inherited, so its member pointer has the type of the base class that declares
  // it. onClick has no entry, so its handlers are attached in code.
  LayoutType<Button>("Button").Field("interactable", &Button::interactable);
  LayoutType<EventTrigger>("EventTrigger");

  // As with the other enums, the words are matched to values by this table and not by the C++
  // names, so both sides of a pair must be kept in step.
  LayoutType<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Enum("movementType", &ScrollRect::movementType,
            {{"Unrestricted", ScrollRect::MovementType::Unrestricted}, {"Elastic", ScrollRect::MovementType::Elastic},
             {"Clamped", ScrollRect::MovementType::Clamped}});

  // Padding is one list in a layout but four numbers in the component, so a function converts it.
  // The std::function spells out the value type, a list of integers.
  LayoutType<GridLayoutGroup>("GridLayoutGroup")
      .Property(std::string("padding"), std::function<void(GridLayoutGroup&, std::vector<int>)>([](GridLayoutGroup& g, std::vector<int> p) {
                  // Checked before the indexing below, so a list of three is reported as a layout
                  // error and p[3] is not read. The order is the one in the message: [4, 8, 2, 6]
                  // means left 4, right 8, top 2, bottom 6.
                  if (p.size() != 4) throw LayoutError("expected [left, right, top, bottom]");
                  g.padding = {p[0], p[1], p[2], p[3]};
                }))
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Enum("constraint", &GridLayoutGroup::constraint,
            {{"Flexible", GridLayoutGroup::Constraint::Flexible}, {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
             {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}})
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
}

}  // namespace sprout::engine
