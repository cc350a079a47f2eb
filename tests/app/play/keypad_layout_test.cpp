// The keypad's keys, its grid from the stored layout, and the hidden-keys set.
#include <gtest/gtest.h>

#include "play/keypad_layout.h"

namespace {

// Builds a layout as it is stored, pairs of text in the order given, so the tables can also hold
// bad cells, unknown ids and the older form.
KeyLayoutList L(std::initializer_list<std::pair<const char*, const char*>> entries) {
  KeyLayoutList out;
  for (const auto& [k, v] : entries) out.append({QString::fromUtf8(k), QString::fromUtf8(v)});
  return out;
}

HiddenKeys H(std::initializer_list<const char*> entries) {
  HiddenKeys out;
  for (const char* e : entries) out.insert(QString::fromUtf8(e));
  return out;
}

// A plain set of ids for the switched-on extra keys. It is built by H, since both kinds of set
// hold the same strings.
std::set<QString> S(std::initializer_list<const char*> entries) { return H(entries); }

// An absent key gives "none", so the tables can expect absence with the same string comparison as
// a cell.
QString cellOf(const KeypadGridPlan& g, const char* id) {
  const std::optional<KeypadCell> c = g.cellOf(QString::fromUtf8(id));
  return c ? keyCellText(*c) : QStringLiteral("none");
}

TEST(KeypadKeys, TableHoldsStandardAndExtraKeysInOrder) {
  EXPECT_EQ(baseKeypadKeyIds().size(), 21);
  // The extra keys are the 95 printable characters from 32 to 126 less the 13 that are standard
  // keys: ten digits, *, # and /. That leaves 82.
  EXPECT_EQ(keypadKeyOrder().size(), 21 + 82);
  EXPECT_EQ(keypadKeyOrder().first(), QStringLiteral("L"));
  // The standard keys fill indexes 0 to 20, so the extra keys begin at 21.
  EXPECT_EQ(keypadKeyOrder()[21], QStringLiteral("c32"));
  EXPECT_EQ(keypadKeyOrder().last(), QStringLiteral("c126"));
  const KeypadKey* space = findKeypadKey(QStringLiteral("c32"));
  ASSERT_TRUE(space);
  EXPECT_EQ(space->label, QStringLiteral("Phím Cách"));
  // The label is the full name, while the face is the shorter text for the key itself.
  EXPECT_EQ(space->face, QStringLiteral("Cách"));
  const KeypadKey* plus = findKeypadKey(QStringLiteral("c43"));
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->code, 43);
  EXPECT_EQ(plus->label, QStringLiteral("Phím +"));
  EXPECT_FALSE(findKeypadKey(QStringLiteral("c48")));  // "0" is a standard key
  // "+" is an older spelling found in stored sets. It is no key id, and the lookup does not
  // translate it.
  EXPECT_FALSE(findKeypadKey(QStringLiteral("+")));
  EXPECT_EQ(findKeypadKey(QStringLiteral("clear"))->code, 127);
  EXPECT_EQ(findKeypadKey(QStringLiteral("up"))->icon, KeyIcon::up);
  EXPECT_EQ(findKeypadKey(QStringLiteral("7"))->letters, QStringLiteral("PQRS"));
  EXPECT_TRUE(isExtraKeyId(QStringLiteral("c65")));
  EXPECT_FALSE(isExtraKeyId(QStringLiteral("5")));
}

// A cell is written "row,column", each from 0 to 5. Text with a missing, surplus, non-numeric or
// out-of-range part gives no cell at all, never a clamped or half-read one.
TEST(KeypadCellText, ParsesTwoTrimmedNumbersInRange) {
  struct Case {
    const char* text;
    std::optional<KeypadCell> want;
  } cases[] = {
      {"5,5", KeypadCell{5, 5}}, {" 2 , 3 ", KeypadCell{2, 3}}, {"0,0", KeypadCell{0, 0}},
      {"1,2,3", std::nullopt},   {"6,0", std::nullopt},         {"-1,0", std::nullopt},
      {"a,b", std::nullopt},     {"3", std::nullopt},           {"", std::nullopt},
      {"2,", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseKeyCell(QString::fromUtf8(c.text)), c.want);
  }
}

// Valid requests are served first, then keys whose default cell is still free, then the rest take
// the first free cell, row by row. With "up" on 1,0, the key 1 loses its default; 0,0 holds L, so
// it lands on 0,1. When two keys ask for one cell, the keypad's own order decides, not the
// layout's: 2 beats 5 although 5 is listed first.
TEST(KeypadGrid, PlacesKeysFromTheStoredLayout) {
  struct Case {
    const char* name;
    KeyLayoutList layout;
    std::set<QString> shown;
    std::vector<std::pair<const char*, const char*>> want;  // id -> cell, "none" when absent
  } cases[] = {
      {"empty layout is the default grid", {}, {},
       {{"L", "0,0"}, {"R", "0,5"}, {"up", "1,4"}, {"ok", "2,4"}, {"/", "4,5"}, {"clear", "4,3"}, {"c43", "none"}}},
      {"up at 5,5 leaves its cell empty", L({{"up", "5,5"}}), {}, {{"up", "5,5"}, {"L", "0,0"}}},
      {"up requests the cell of 1; 1 goes to the first free cell", L({{"up", "1,0"}}), {},
       {{"up", "1,0"}, {"1", "0,1"}}},
      {"two requests for one cell: the earlier key wins", L({{"5", "0,1"}, {"2", "0,1"}}), {},
       {{"2", "0,1"}, {"5", "2,1"}}},
      {"the loser of a request goes to the first free cell when its default is taken",
       L({{"5", "0,1"}, {"2", "0,1"}, {"ok", "2,1"}}), {}, {{"2", "0,1"}, {"ok", "2,1"}, {"5", "0,2"}}},
      {"a bad cell text is ignored", L({{"up", "1,2,3"}, {"ok", "9,0"}, {"L", "x,y"}, {"R", "2"}}), {},
       {{"up", "1,4"}, {"ok", "2,4"}, {"L", "0,0"}, {"R", "0,5"}}},
      {"spaces around the numbers", L({{"up", " 2 , 3 "}}), {}, {{"up", "2,3"}, {"left", "0,1"}}},
      {"unknown ids and extra keys not switched on are ignored", L({{"zz", "0,1"}, {"c65", "0,1"}, {"up", "5,0"}}), {},
       {{"up", "5,0"}, {"c65", "none"}}},
      {"older form: the value stands in the slot key's default cell", L({{"2", "up"}, {"up", "2"}}), {},
       {{"up", "1,1"}, {"2", "1,4"}}},
      {"older form: a slot without a default cell requests nothing", L({{"c65", "up"}}), {}, {{"up", "1,4"}}},
      {"a switched-on extra key without a default cell takes the first free cell", {}, S({"c65"}),
       {{"c65", "0,1"}}},
      {"c43 switched on takes its default cell", {}, S({"c43"}), {{"c43", "5,0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeypadGridPlan g = keypadGrid(c.layout, c.shown);
    // No key is lost on the way: each standard key and each switched-on extra key has an entry,
    // even after a bad or contested request.
    EXPECT_EQ(g.cells.size(), 21 + static_cast<qsizetype>(c.shown.size()));
    for (const auto& [id, cell] : c.want) {
      SCOPED_TRACE(id);
      EXPECT_EQ(cellOf(g, id), QString::fromUtf8(cell));
    }
  }
}

TEST(KeypadGrid, DefaultGridLeavesRowFiveEmptyOfDrawnKeys) {
  const KeypadGridPlan g = keypadGrid(KeyLayoutList{}, shownExtraKeys({}));
  const std::set<QString> hidden = hiddenKeySet({});
  // The grid also places keys that are not drawn, so the hidden ones are left out before the rows
  // are checked.
  for (const auto& [id, cell] : g.cells)
    if (!hidden.count(id)) {
      EXPECT_LT(cell.row, 5) << id.toStdString();
    }
  // 5,0 is the default cell of c43, which is not switched on here, so the cell stays free.
  EXPECT_TRUE(g.keyAt({5, 0}).isEmpty());
  EXPECT_EQ(g.keyAt({2, 4}), QStringLiteral("ok"));
}

TEST(KeypadGrid, MoreThanFifteenExtraKeysShareTheLastCell) {
  HiddenKeys stored;
  std::set<QString> ids;
  // The codes run from 65 to 81, 17 keys for the 36 - 21 = 15 cells that the standard keys leave.
  for (int code = 65; code < 65 + 17; ++code) {
    stored.insert(QStringLiteral("c%1:on").arg(code));
    ids.insert(QStringLiteral("c%1").arg(code));
  }
  // The count is not held at zero: 15 - 17 = -2 tells how many keys have no cell of their own.
  EXPECT_EQ(freeKeypadCells(stored), -2);
  const KeypadGridPlan g = keypadGrid(KeyLayoutList{}, shownExtraKeys(stored));
  std::set<int> cells;
  int onLast = 0;
  for (const auto& [id, cell] : g.cells) {
    // Row times six plus column gives each cell its own number, 0 to 35, so the size of the set is
    // the number of cells in use.
    cells.insert(cell.row * 6 + cell.column);
    if (cell == KeypadCell{5, 5}) ++onLast;
  }
  EXPECT_EQ(cells.size(), 36u);
  EXPECT_EQ(onLast, 3);  // the 15th free cell and the two keys that found none
  EXPECT_EQ(g.keyAt({5, 5}), QStringLiteral("c81"));  // the one placed last is drawn
}

TEST(KeypadGrid, FifteenExtraKeysFillEveryCell) {
  HiddenKeys stored;
  for (int code = 65; code < 65 + 15; ++code) stored.insert(QStringLiteral("c%1:on").arg(code));
  EXPECT_EQ(freeKeypadCells(stored), 0);
  const KeypadGridPlan g = keypadGrid(KeyLayoutList{}, shownExtraKeys(stored));
  std::set<int> cells;
  for (const auto& [id, cell] : g.cells) cells.insert(cell.row * 6 + cell.column);
  // 36 different cells and 36 entries together prove that no two keys share a cell.
  EXPECT_EQ(cells.size(), 36u);
  EXPECT_EQ(g.cells.size(), 36);
}

// The saved form lists only keys that stand away from their default cell, after the layout has
// been placed on the grid. Keys pushed aside are therefore written too: "up" on 2,3 takes the cell
// of "left", which is recorded at its new place 0,1.
TEST(KeyLayoutNormalize, GivesTheSavedForm) {
  struct Case {
    const char* name;
    KeyLayoutList layout;
    KeyLayoutList want;
  } cases[] = {
      {"empty", {}, {}},
      {"up at 5,5 is unchanged", L({{"up", "5,5"}}), L({{"up", "5,5"}})},
      {"older form swap", L({{"2", "up"}, {"up", "2"}}), L({{"2", "1,4"}, {"up", "1,1"}})},
      {"unknown ids are dropped; an extra key the layout names counts as shown",
       L({{"zz", "1,1"}, {"c65", "0,2"}}), L({{"c65", "0,2"}})},
      {"a key on its default cell is not recorded", L({{"ok", "2,4"}}), {}},
      {"up on the cell of 1 moves 1 to the first free cell", L({{"up", "1,0"}}),
       L({{"1", "0,1"}, {"up", "1,0"}})},
      {"spaces are written without them", L({{"up", " 2 , 3 "}}), L({{"up", "2,3"}, {"left", "0,1"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalizeKeyLayout(c.layout), c.want);
  }
}

TEST(KeyLayoutEncode, AlwaysRecordsAnExtraKeyWithoutDefaultCell) {
  // c65 has no default cell to compare with, so even the cell it was given automatically is
  // written down. c43 stands on its default 5,0 and needs no entry.
  EXPECT_EQ(encodeKeyLayout(keypadGrid(KeyLayoutList{}, S({"c65"}))), L({{"c65", "0,1"}}));
  EXPECT_EQ(encodeKeyLayout(keypadGrid(KeyLayoutList{}, S({"c43"}))), KeyLayoutList{});
}

// The result is the saved form after the move. By default 5 stands on 2,1 and 8 on 3,1, so the
// swap records both, and swapping back leaves an empty layout. A refused move still normalizes,
// which is why "ok" on its own default cell 2,4 disappears from the result.
TEST(KeyLayoutMove, SwapsOrChangesNothing) {
  struct Case {
    const char* name;
    KeyLayoutList layout;
    const char* id;
    KeypadCell target;
    KeyLayoutList want;
  } cases[] = {
      {"5 onto the cell of 8 swaps them", {}, "5", {3, 1}, L({{"5", "3,1"}, {"8", "2,1"}})},
      {"onto an empty cell", {}, "up", {5, 5}, L({{"up", "5,5"}})},
      {"onto its own cell normalizes only", L({{"2", "up"}, {"up", "2"}}), "up", {1, 1},
       L({{"2", "1,4"}, {"up", "1,1"}})},
      {"a target outside the grid", L({{"ok", "2,4"}}), "ok", {6, 0}, {}},
      {"a negative target", {}, "ok", {-1, 0}, {}},
      {"an id not on the grid", {}, "c65", {0, 1}, {}},
      {"moving back restores the default", L({{"5", "3,1"}, {"8", "2,1"}}), "5", {2, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(moveKeypadKey(c.layout, QString::fromUtf8(c.id), c.target, {}), c.want);
  }
}

// A plain id hides a key and the suffix ":on" switches an extra key on. An extra key is hidden
// until switched on. Free cells are 15 less the extra keys switched on; a hidden standard key
// keeps its cell, so hiding 5 and "up" still leaves 15.
TEST(HiddenKeys, HiddenSetShownExtrasAndTheirEncodings) {
  struct Case {
    const char* name;
    HiddenKeys stored;
    std::set<QString> wantShownExtras;
    std::vector<const char*> hiddenIncludes;
    std::vector<const char*> hiddenExcludes;
    bool wantAny;
    int wantFree;
  } cases[] = {
      {"empty: 21 standard keys, no extras", {}, {}, {"c43", "c45", "c46", "c65"}, {"L", "ok", "/"}, true, 15},
      {"legacy +:on shows c43", H({"+:on"}), S({"c43"}), {"c45"}, {"c43"}, true, 14},
      {"c43:on shows c43", H({"c43:on"}), S({"c43"}), {"c45"}, {"c43"}, true, 14},
      {"legacy - and . too", H({"-:on", ".:on"}), S({"c45", "c46"}), {"c43"}, {"c45", "c46"}, true, 13},
      {"c43:on and c43: holds a cell, not drawn", H({"c43:on", "c43"}), S({"c43"}), {"c43"}, {}, true, 14},
      {"a standard id hides it", H({"5", "up"}), {}, {"5", "up"}, {"4"}, true, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownExtraKeys(c.stored), c.wantShownExtras);
    const std::set<QString> hidden = hiddenKeySet(c.stored);
    for (const char* id : c.hiddenIncludes) EXPECT_TRUE(hidden.count(QString::fromUtf8(id))) << id;
    for (const char* id : c.hiddenExcludes) EXPECT_FALSE(hidden.count(QString::fromUtf8(id))) << id;
    EXPECT_EQ(anyKeypadKeyShown(c.stored), c.wantAny);
    EXPECT_EQ(freeKeypadCells(c.stored), c.wantFree);
  }
  // c43 switched on and also listed: placed on the grid, absent from the drawn keys.
  const HiddenKeys both = H({"c43:on", "c43"});
  EXPECT_EQ(cellOf(keypadGrid(KeyLayoutList{}, shownExtraKeys(both)), "c43"), QStringLiteral("5,0"));
}

TEST(HiddenKeys, AllStandardKeysHiddenShowsNothing) {
  HiddenKeys all;
  for (const QString& id : baseKeypadKeyIds()) all.insert(id);
  EXPECT_FALSE(anyKeypadKeyShown(all));
  EXPECT_EQ(hiddenStandardKeyCount(all), 21);
  all.insert(QStringLiteral("c65:on"));
  // One switched-on extra key is enough for the keypad to have something to draw, though the
  // standard keys are still hidden.
  EXPECT_TRUE(anyKeypadKeyShown(all));
}

TEST(HiddenKeys, EditsNeverWriteTheOlderIds) {
  // Switching off must remove both spellings. If "+:on" stayed behind, c43 would still count as
  // shown.
  EXPECT_EQ(setExtraKeyShown(H({"+:on", "c43:on", "5"}), QStringLiteral("c43"), false), H({"5"}));
  EXPECT_EQ(setExtraKeyShown(H({"+:on"}), QStringLiteral("c43"), true), H({"c43:on"}));
  EXPECT_EQ(setExtraKeyShown(H({}), QStringLiteral("c65"), true), H({"c65:on"}));
  // The last argument says whether the key is to be hidden: false takes the id out of the set,
  // true puts it in.
  EXPECT_EQ(toggleStandardKey(H({"5"}), QStringLiteral("5"), false), H({}));
  EXPECT_EQ(toggleStandardKey(H({}), QStringLiteral("5"), true), H({"5"}));
  // The encoding of an effective hidden set round-trips and uses the current ids only.
  const HiddenKeys legacy = H({"+:on", "7"});
  // The effective set names each extra key that is off. The encoding turns that round: extra keys
  // missing from it are written with ":on", and hidden standard keys by their plain id.
  const HiddenKeys encoded = encodeHiddenKeys(hiddenKeySet(legacy));
  EXPECT_EQ(encoded, H({"c43:on", "7"}));
  EXPECT_EQ(hiddenKeySet(encoded), hiddenKeySet(legacy));
}

}  // namespace
