/*
 * Checks how UIScrollViewLoop shows a long list with a small pool of items. Build makes the list
 * from a layout and hands over the pool, SetMaxCount sizes the content and places the first items,
 * and scrolling or jumping then moves items to new indices. The scroll offset gives a start line,
 * the pool covers the indices from there on, and the listener records each placement in calls.
 * Expected numbers follow from cell size, spacing and padding. The recorded calls outlive a
 * rebuilt list, so tests clear them before the step they examine.
 */
#include <gtest/gtest.h>

#include "ScrollViewLoopFixture.h"

namespace sprout::testing {
namespace {

using engine::GridLayoutGroup;
using engine::Vector2;
using Mode = UIScrollViewLoop::Mode;

// The width formula applies to flexible lists that scroll vertically; 330 wide gives (330 - 10 +
// 10) / 110 = 3. Results below one are raised to one, as with (50 - 0 + 0) / 100 or a fixed count
// of 0, since index arithmetic divides by this number. Vertical wins when both directions are on.
TEST_F(ScrollViewLoopTest, ItemsPerLineFollowTheConstraintAndTheMode) {
  struct Case {
    const char* what;
    bool vertical, horizontal;
    std::string constraint;
    int constraintCount;
    float viewWidth, cellWidth, spacingX;
    int left;
    int perLine;
    Mode mode;
  };
  const Case cases[] = {
      // floor((width − left + sx) ÷ (sx + cw))
      {"flexible vertical", true, false, "Flexible", 2, 330, 100, 10, 10, 3, Mode::Vertical},
      {"flexible, one cell wide", true, false, "Flexible", 2, 300, 280, 0, 10, 1, Mode::Vertical},
      {"flexible, narrower than a cell", true, false, "Flexible", 2, 50, 100, 0, 0, 1, Mode::Vertical},
      {"fixed columns", true, false, "FixedColumnCount", 4, 330, 100, 10, 10, 4, Mode::Vertical},
      {"fixed columns of 0", true, false, "FixedColumnCount", 0, 330, 100, 10, 10, 1, Mode::Vertical},
      {"horizontal flexible", false, true, "Flexible", 2, 330, 100, 10, 10, 1, Mode::Horizontal},
      {"horizontal fixed columns", false, true, "FixedColumnCount", 3, 330, 100, 10, 10, 3, Mode::Horizontal},
      {"both directions scroll vertically", true, true, "Flexible", 2, 330, 100, 10, 10, 3, Mode::Vertical},
      {"neither direction", false, false, "Flexible", 2, 330, 100, 10, 10, 1, Mode::None},
  };
  for (const Case& c : cases) {
    ListShape shape;
    shape.vertical = c.vertical, shape.horizontal = c.horizontal;
    shape.constraint = c.constraint, shape.constraintCount = c.constraintCount;
    shape.view = {c.viewWidth, 500};
    shape.cell = {c.cellWidth, 100};
    shape.spacing = {c.spacingX, 10};
    shape.left = c.left;
    Build(shape, 3);
    EXPECT_EQ(loop->XViewCount(), c.perLine) << c.what;
    EXPECT_EQ(loop->GetMode(), c.mode) << c.what;
    list->Destroy();
  }
}

TEST_F(ScrollViewLoopTest, SlotsAndTheirInverseInEveryMode) {
  // Cells 100 × 50, spacing (10, 20), padding left 7 top 3: x = 50 + 7 + 110 × column,
  // y = −(25 + 3 + 70 × line).
  struct Case {
    const char* what;
    bool vertical, horizontal;
    int index;
    Vector2 slot;
    // It differs from index when the list scrolls in neither direction: index 9 lands on the first
    // slot, which reads back as 0.
    int inverse;  // the index the slot maps back to
  };
  const Case cases[] = {
      {"grid first", true, false, 0, {57, -28}, 0},
      {"grid same row", true, false, 2, {57 + 220, -28}, 2},
      {"grid next row", true, false, 3, {57, -98}, 3},
      {"grid far", true, false, 3 * 1000 + 1, {57 + 110, -(28 + 70 * 1000.0f)}, 3001},
      {"horizontal is one row", false, true, 4, {57 + 440, -28}, 4},
      {"neither", false, false, 9, {57, -28}, 0},
  };
  for (const Case& c : cases) {
    ListShape shape;
    shape.vertical = c.vertical, shape.horizontal = c.horizontal;
    shape.view = {337, 400};  // three columns: floor((337 − 7 + 10) ÷ 110)
    shape.cell = {100, 50};
    shape.spacing = {10, 20};
    shape.left = 7, shape.top = 3;
    Build(shape, 2);
    Vector2 slot = loop->SlotPosition(c.index);
    EXPECT_FLOAT_EQ(slot.x, c.slot.x) << c.what;
    EXPECT_FLOAT_EQ(slot.y, c.slot.y) << c.what;
    EXPECT_EQ(loop->IndexOfPosition(slot), c.inverse) << c.what;
    list->Destroy();
  }
}

// Spacing lies between lines, so one is taken off the end. Ten entries in three columns need 4
// rows: 70 × 4 + 7 - 20 = 267. Across the scrolling direction the content takes the view's size.
TEST_F(ScrollViewLoopTest, ContentSizeFromTheCount) {
  // Cells 100 × 50, spacing (10, 20), padding 7 / 9 / 3 / 4, view 337 × 400 (three columns).
  struct Case {
    const char* what;
    bool vertical, horizontal;
    int count;
    Vector2 size;
  };
  const Case cases[] = {
      // (ch + sy) × ceil(count ÷ columns) + (top + bottom) − sy
      {"grid, full rows", true, false, 9, {337, 70 * 3 + 7 - 20}},
      {"grid, part row rounds up", true, false, 10, {337, 70 * 4 + 7 - 20}},
      {"grid, one entry", true, false, 1, {337, 70 + 7 - 20}},
      // (cw + sx) × count + (left + right) − sx
      {"horizontal", false, true, 5, {110 * 5 + 16 - 10, 400}},
      {"neither", false, false, 5, {0, 0}},
      // Padding alone would be 7 − 20: a content never shrinks below nothing.
      {"grid, no entries", true, false, 0, {337, 0}},
      {"horizontal, no entries", false, true, 0, {6, 400}},
  };
  for (const Case& c : cases) {
    ListShape shape;
    shape.vertical = c.vertical, shape.horizontal = c.horizontal;
    shape.view = {337, 400};
    shape.cell = {100, 50};
    shape.spacing = {10, 20};
    shape.left = 7, shape.right = 9, shape.top = 3, shape.bottom = 4;
    Build(shape, 4);
    loop->SetMaxCount(c.count, false);
    EXPECT_FLOAT_EQ(content->Size().x, c.size.x) << c.what;
    EXPECT_FLOAT_EQ(content->Size().y, c.size.y) << c.what;
    // With anchor and pivot both at the top left, a change of size extends the content right and
    // down without moving its first line, and the anchored position reads directly as the scroll
    // offset.
    EXPECT_EQ(content->AnchorMin(), (Vector2{0, 1})) << c.what;
    EXPECT_EQ(content->Pivot(), (Vector2{0, 1})) << c.what;
    list->Destroy();
  }
}

// One item per line: cells 280 × 100, spacing 10, top padding 5, a 300 × 500 view.
class OneColumnTest : public ScrollViewLoopTest {
 protected:
  // The first fill is recorded in calls as well, so clear them afterwards to look at a later step
  // alone.
  void Make(int poolSize, int count) {
    Build(ListShape{}, poolSize);
    loop->SetMaxCount(count, false);
  }
};

// An index is shown by the pool item at index mod pool size, so moving on by one line disturbs one
// item and leaves the others in place.
TEST_F(OneColumnTest, ScrollingPastTheFirstLineMovesOnlyTheFirstItem) {
  Make(5, 10);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
  // Fresh items sat at the content's corner, which maps to index −2 (column −1, line −1).
  EXPECT_EQ(calls, (std::vector<Call>{{0, -2, 0}, {1, -2, 1}, {2, -2, 2}, {3, -2, 3}, {4, -2, 4}}));
  EXPECT_EQ(loop->mCurrStartIndex, 0);
  EXPECT_EQ(pool[0]->node().GetComponent<engine::RectTransform>()->SizeDelta(), (Vector2{280, 100}));

  calls.clear();
  ScrollTo(104);  // the first line (top 5 + 100 high) still shows a sliver
  EXPECT_TRUE(calls.empty());
  // The start line is floor((offset - top + spacing) / 110). At 104 that is 109 / 110, still 0; at
  // 105 it reaches 110 / 110 = 1. The window becomes 1 to 5, and index 5 falls to item 5 mod 5 =
  // 0.
  ScrollTo(5 + 100);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 0, 5}}));
  EXPECT_EQ(Shown(), (std::vector<int>{5, 1, 2, 3, 4}));
  EXPECT_FLOAT_EQ(pool[0]->node().GetComponent<engine::RectTransform>()->AnchoredPosition().y, -(50 + 5 + 110 * 5.0f));

  calls.clear();
  // Offset 325 gives (325 - 5 + 10) / 110 = 3, so the window is 3 to 7 and just 6 and 7 are new.
  // Lines skipped in between are not reported.
  ScrollTo(5 + 100 + 110 * 2);  // two more lines at once
  EXPECT_EQ(calls, (std::vector<Call>{{1, 1, 6}, {2, 2, 7}}));
  EXPECT_EQ(loop->mCurrStartIndex, 3);
}

TEST_F(OneColumnTest, ShortListsHideWhatTheyCannotFill) {
  struct Case {
    int pool, count;
    std::vector<int> shown;
  };
  for (const Case& c : {Case{5, 0, {-1, -1, -1, -1, -1}}, Case{5, 1, {0, -1, -1, -1, -1}}, Case{5, 3, {0, 1, 2, -1, -1}},
                        Case{0, 3, {}}}) {
    // Cleared before Make rather than after it, because the reports of the first fill are what
    // gets counted.
    calls.clear();
    Make(c.pool, c.count);
    EXPECT_EQ(Shown(), c.shown) << c.pool << " items, " << c.count << " entries";
    EXPECT_EQ(int(calls.size()), std::min(c.pool, c.count)) << "hidden items are never reported";
    ScrollTo(400);  // over-scrolled far past a short content: still line 0 at most
    for (const Call& call : calls) EXPECT_LT(std::get<2>(call), c.count);
    list->Destroy();
  }
}

// Five items are showing beforehand, so this also covers hiding items already in use, which
// happens without a report.
TEST_F(OneColumnTest, ANegativeCountIsNoEntries) {
  Make(5, 10);
  calls.clear();
  loop->SetMaxCount(-4, false);
  EXPECT_EQ(loop->MaxCount, 0);
  EXPECT_FLOAT_EQ(content->Size().y, 0);  // padding 5 + 5, less one spacing of 10
  EXPECT_EQ(Shown(), (std::vector<int>{-1, -1, -1, -1, -1}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(OneColumnTest, SameCountRefreshesInPlaceOrGoesBackToTheTop) {
  Make(5, 10);
  ScrollTo(5 + 100 + 110);  // start line 2
  calls.clear();
  // Passing true keeps the offset and reports each placed item again although its index is
  // unchanged, in index order from the start line: items 2, 3, 4, then 0 and 1 for indices 5 and
  // 6.
  loop->SetMaxCount(10, true);
  EXPECT_EQ(calls, (std::vector<Call>{{2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {0, 5, 5}, {1, 6, 6}}));
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 215);

  calls.clear();
  // Passing false returns the content to offset 0 even though the count is the same, and places
  // the pool from index 0 again.
  loop->SetMaxCount(10, false);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(calls.size(), 5u);
}

TEST_F(OneColumnTest, JumpsStopWhereTheContentEnds) {
  // 10 entries: H = 110 × 10 + 10 − 10 = 1100, h = 500, so the furthest offset is 600.
  struct Case {
    int count, line;
    float offset;
    int start;
  };
  for (const Case& c : {Case{10, 3, 220, 2}, Case{10, 9, 600, 5}, Case{10, 500, 600, 5}, Case{3, 2, 0, 0}, Case{10, 0, 0, 0},
                        Case{10, -7, 0, 0}}) {
    Make(5, c.count);
    calls.clear();
    loop->UpdateStartIndex(c.line);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, c.offset) << "line " << c.line << " of " << c.count;
    EXPECT_EQ(loop->mCurrStartIndex, c.start) << "line " << c.line;
    EXPECT_EQ(int(calls.size()), std::min(5, c.count - c.start)) << "a jump reports every placed item";
    list->Destroy();
  }
}

// JumpToIndex counts entries from zero, unlike UpdateStartIndex, and mCurrStartIndex counts lines,
// not entries. Grid index 7 is in row 7 / 3 = 2, so the offset is 220 and the start 2. Index 19 is
// in row 6, whose 660 is cut to 515, leaving start (515 + 10) / 110 = 4.
TEST_F(ScrollViewLoopTest, JumpsToTheLineHoldingAnEntry) {
  // One column: line offset 110 per line, 20 entries end at 2200 − 500 = 1700. Grid of three per
  // row: offset 110 per row, 7 rows and 5 of padding end at 765 − 250 = 515. Horizontal: 120 per column.
  ListShape column, grid, row;
  grid.view = {330, 250}, grid.cell = {100, 100}, grid.spacing = {10, 10}, grid.left = 10, grid.top = 0;
  row.vertical = false, row.horizontal = true, row.view = {500, 120}, row.cell = {100, 100}, row.spacing = {20, 0};
  struct Case {
    const ListShape* shape;
    int index;
    Vector2 offset;
    int start;
  };
  for (const Case& c : {Case{&column, 0, {0, 0}, 0}, Case{&column, 7, {0, 770}, 7}, Case{&column, 19, {0, 1700}, 15},
                        Case{&column, 500, {0, 1700}, 15}, Case{&column, -3, {0, 0}, 0}, Case{&grid, 7, {0, 220}, 2},
                        Case{&grid, 19, {0, 515}, 4}, Case{&row, 30, {-3600, 0}, 30}}) {
    Build(*c.shape, 9);
    // The horizontal list needs the larger count: 20 columns would end at 2400 - 500 = 1900, short
    // of the 3600 that index 30 asks for.
    loop->SetMaxCount(c.shape == &row ? 100 : 20, false);
    calls.clear();
    loop->JumpToIndex(c.index);
    EXPECT_EQ(content->AnchoredPosition(), c.offset) << "index " << c.index;
    EXPECT_EQ(loop->mCurrStartIndex, c.start) << "index " << c.index;
    EXPECT_FALSE(calls.empty()) << "a jump reports the placed items";
    list->Destroy();
    engine::Loop::Instance().RunFrames(1);
  }
}

// Twenty entries allow offsets up to 1700, so the target of 10 × 110 = 1100 is reached without
// being cut short.
TEST_F(OneColumnTest, AGlideEndsOnTheEntryAndPlacesItemsOnTheWay) {
  Make(5, 20);
  calls.clear();
  loop->JumpToIndex(10, 0.5f);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0) << "a glide starts on the next frame";
  // Fifteen frames fall inside the half second, so the content must be strictly between start and
  // target. The thirty that follow take it past the end of the glide.
  engine::Loop::Instance().RunFrames(15);
  float halfway = content->AnchoredPosition().y;
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 1100);
  EXPECT_GT(loop->mCurrStartIndex, 0) << "items follow the glide, not only its end";
  engine::Loop::Instance().RunFrames(30);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 1100);
  EXPECT_EQ(loop->mCurrStartIndex, 10);
  EXPECT_EQ(Shown(), (std::vector<int>{10, 11, 12, 13, 14}));
}

// Three things must end a running glide: a jump to a line, a second glide and a drag. Each time
// the first glide heads for 15 × 110 = 1650, and the 90 frames afterwards give a leftover one time
// to show itself.
TEST_F(OneColumnTest, AJumpOrADragTakesOverFromAGlide) {
  Make(5, 20);
  loop->JumpToIndex(15, 1);
  engine::Loop::Instance().RunFrames(5);
  loop->UpdateStartIndex(2);
  engine::Loop::Instance().RunFrames(90);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 110) << "the old glide kept moving after a jump";

  loop->JumpToIndex(15, 1);
  engine::Loop::Instance().RunFrames(5);
  loop->JumpToIndex(3, 0.25f);
  engine::Loop::Instance().RunFrames(90);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 330) << "two glides fought";

  loop->JumpToIndex(15, 1);
  engine::Loop::Instance().RunFrames(5);
  // The finger moves up the screen, which scrolls further into the list, the same direction as the
  // glide. The offset at release is therefore compared with the one 90 frames later, and it must
  // stay well short of 1650.
  engine::EventSystem::Current().Drag({375, 700}, {375, 750}, 5);
  float dropped = content->AnchoredPosition().y;
  engine::Loop::Instance().RunFrames(90);
  EXPECT_NEAR(content->AnchoredPosition().y, dropped, 1) << "the glide pulled against the finger";
  EXPECT_LT(content->AnchoredPosition().y, 1500);
}

TEST_F(OneColumnTest, ElasticPullAboveTheTopIsLineZero) {
  Make(5, 10);
  calls.clear();
  engine::EventSystem::Current().Drag({375, 750}, {375, 600}, 5);  // pulls the content down
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(loop->mCurrStartIndex, 0);
}

TEST_F(OneColumnTest, ANewPoolWhileScrolledTakesOverAtTheNextPass) {
  Make(5, 10);
  ScrollTo(5 + 100 + 110);  // start line 2
  std::vector<UILayer*> smaller(pool.begin(), pool.begin() + 3);
  // Items left out of the new pool are no longer placed by the list, so the test hides them
  // itself. Shown() still walks the original five and expects -1 for these two.
  pool[3]->node().SetActive(false);
  pool[4]->node().SetActive(false);
  loop->SetLuaTable(smaller);
  EXPECT_EQ(loop->Items().size(), 3u);
  calls.clear();
  ScrollTo(5 + 100 + 110 * 2);  // start line 3: indices 3, 4, 5 over three items
  // The old index is read from where each item stands, not from a stored number: items 0 and 1
  // were at 5 and 6 under the pool of five. Indices 3, 4 and 5 now go to index mod 3.
  EXPECT_EQ(calls, (std::vector<Call>{{0, 5, 3}, {1, 6, 4}, {2, 2, 5}}));
  EXPECT_EQ(Shown(), (std::vector<int>{3, 4, 5, -1, -1}));

  // The fixture's pool keeps its pointer to the destroyed item, so Shown() must not be called
  // after this. The check goes through Items(), which has dropped the item by the end of the next
  // pass.
  pool[1]->node().Destroy();  // an item the script destroyed is skipped
  engine::Loop::Instance().RunFrames(1);
  ScrollTo(0);
  EXPECT_EQ(loop->Items().size(), 2u);
}

// Scrolling right moves the content left, so offsets are negative x, and ScrollTo, which sets y,
// does not serve here. At 250, (250 - 10 + 20) / 120 gives column 2; the window 2 to 7 brings in 6
// and 7, which go to items 0 and 1.
TEST_F(ScrollViewLoopTest, HorizontalListsRecycleByColumn) {
  ListShape shape;
  shape.vertical = false, shape.horizontal = true;
  shape.view = {500, 120};
  shape.cell = {100, 100};
  shape.spacing = {20, 0};
  shape.left = 10;
  Build(shape, 6);
  loop->SetMaxCount(100, false);
  EXPECT_FLOAT_EQ(content->Size().x, 120 * 100 + 20 - 20);
  calls.clear();
  // start = floor((p − left + sx) ÷ (sx + cw)): p = 250 gives 2.
  content->SetAnchoredPosition({-250, 0});
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 0, 6}, {1, 1, 7}}));
  loop->UpdateStartIndex(1000);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().x, -(12000.0f - 500));
}

// The window moves by rows, three indices at a time. At 110, (110 - 0 + 10) / 110 gives row 1, so
// 0 to 2 drop out and 9 to 11 take their items.
TEST_F(ScrollViewLoopTest, GridRecyclesWholeRows) {
  ListShape shape;
  shape.view = {330, 250};
  shape.cell = {100, 100};
  shape.spacing = {10, 10};
  shape.left = 10, shape.top = 0;
  Build(shape, 9);  // three rows of three
  loop->SetMaxCount(20, false);
  EXPECT_EQ(loop->XViewCount(), 3);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  calls.clear();
  ScrollTo(110);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 0, 9}, {1, 1, 10}, {2, 2, 11}}));
  // This is past the furthest offset of 515, yet the start line follows the actual position: (550
  // + 10) / 110 gives row 5. Indices 20 to 23 belong to items 2 to 5, which are hidden.
  ScrollTo(110 * 5);  // rows 5 to 7 are indices 15 to 23, of which 20 and on do not exist
  EXPECT_EQ(Shown(), (std::vector<int>{18, 19, -1, -1, -1, -1, 15, 16, 17}));
}

// With nothing connected the mode is None and one slot exists, so a count of 5 still places a
// single item. The null entry in the pool is passed over without a report; SetMaxCount and
// UpdateStartIndex each refresh once.
TEST_F(ScrollViewLoopTest, NoScrollViewOrGridIsHarmless) {
  std::string error;
  engine::Node* bare = engine::LayoutInstantiator::InstantiateText(
      R"({"name": "Bare", "components": [{"type": "RectTransform"}, {"type": "UIScrollViewLoop"}]})", canvas, error);
  ASSERT_NE(bare, nullptr) << error;
  auto* lonely = bare->GetComponent<UIScrollViewLoop>();
  engine::Node* n = engine::Node::Create("Item", bare);
  n->AddComponent<engine::RectTransform>();
  lonely->SetLuaTable({n->AddComponent<UILayer>(), nullptr});
  int reports = 0;
  lonely->AddUpdateListener([&](UILayer*, int, int) { ++reports; });
  lonely->SetMaxCount(5, true);
  lonely->UpdateStartIndex(3);
  EXPECT_EQ(lonely->GetMode(), Mode::None);
  EXPECT_EQ(reports, 2);  // index 0 on each full refresh
}

}  // namespace
}  // namespace sprout::testing
