/*
 * Keeps one table of all keypad keys and turns stored layouts and hidden-key sets into a grid plan
 * and back. A layout goes through keypadGrid, which gives the candidate keys a cell, and
 * encodeKeyLayout, which writes only what the default grid does not imply; moving, normalizing and
 * comparing layouts all run that round trip. Hidden keys follow a separate path, in which a plain
 * id hides a key and an id ending in ":on" switches an extra key on. The only shared state is the
 * table, built on first use and constant afterwards.
 */
#include "play/keypad_layout.h"

#include <QHash>

#include <array>

namespace {

struct KeyTable {
  QList<KeypadKey> keys;  // in keypadKeyOrder
  QStringList base;
  QStringList order;
  // Position of each id in keys. The standard keys come first, so a position at or past
  // base.size() marks an extra key.
  QHash<QString, qsizetype> index;
  // Holds only the ids that the default grid names; most extra keys have no entry and take
  // whatever cell is free.
  QHash<QString, KeypadCell> defaults;
};

KeypadKey standard(const char* id, int code, const char16_t* label, const char* face, KeyTone tone,
                   const char* letters = "", KeyIcon icon = KeyIcon::none) {
  return KeypadKey{QString::fromLatin1(id), code,  QString::fromUtf16(label), QString::fromLatin1(face),
                   icon,                    QString::fromLatin1(letters), tone};
}

// Must not call table() or the accessors built on it, since it runs while table()'s static is
// still being initialized.
KeyTable buildTable() {
  KeyTable t;
  t.keys = {
      standard("L", -6, u"Phím Mềm Trái (F1)", "L", KeyTone::soft),
      standard("R", -7, u"Phím Mềm Phải (F2)", "R", KeyTone::soft),
      standard("1", 49, u"Phím 1", "1", KeyTone::digit),
      standard("2", 50, u"Phím 2", "2", KeyTone::digit, "ABC"),
      standard("3", 51, u"Phím 3", "3", KeyTone::digit, "DEF"),
      standard("4", 52, u"Phím 4", "4", KeyTone::digit, "GHI"),
      standard("5", 53, u"Phím 5", "5", KeyTone::digit, "JKL"),
      standard("6", 54, u"Phím 6", "6", KeyTone::digit, "MNO"),
      standard("7", 55, u"Phím 7", "7", KeyTone::digit, "PQRS"),
      standard("8", 56, u"Phím 8", "8", KeyTone::digit, "TUV"),
      standard("9", 57, u"Phím 9", "9", KeyTone::digit, "WXYZ"),
      standard("*", 42, u"Phím *", "*", KeyTone::digit),
      standard("0", 48, u"Phím 0", "0", KeyTone::digit),
      standard("#", 35, u"Phím #", "#", KeyTone::digit),
      standard("up", -1, u"Lên", "", KeyTone::nav, "", KeyIcon::up),
      standard("left", -3, u"Trái", "", KeyTone::nav, "", KeyIcon::left),
      standard("ok", -5, u"OK (Enter)", "OK", KeyTone::ok),
      standard("right", -4, u"Phải", "", KeyTone::nav, "", KeyIcon::right),
      standard("down", -2, u"Xuống", "", KeyTone::nav, "", KeyIcon::down),
      standard("clear", 127, u"Delete (Xóa Ký Tự Sau Con Trỏ)", "Del", KeyTone::soft),
      standard("/", 47, u"Phím /", "/", KeyTone::digit),
  };
  // Copied before the extra keys are appended, so base holds the standard keys alone.
  for (const KeypadKey& k : t.keys) t.base << k.id;
  // These characters already have a standard key; skipping them below keeps each of them from
  // getting a second key with the same code.
  const QString standardChars = QStringLiteral("0123456789*#/");
  for (int code = 32; code <= 126; ++code) {
    const QChar ch(code);
    if (standardChars.contains(ch)) continue;
    KeypadKey k;
    // The id is built from the character code, so "+" (43) becomes "c43".
    k.id = QStringLiteral("c%1").arg(code);
    k.code = code;
    k.tone = KeyTone::digit;
    // A space would draw as a blank key, so it gets a word as its face.
    if (code == 32) {
      k.label = QStringLiteral("Phím Cách");
      k.face = QStringLiteral("Cách");
    } else {
      k.label = QStringLiteral("Phím ") + ch;
      k.face = QString(ch);
    }
    t.keys << k;
  }
  for (qsizetype i = 0; i < t.keys.size(); ++i) {
    t.order << t.keys[i].id;
    t.index.insert(t.keys[i].id, i);
  }
  // The default grid, row by row; an empty text is an empty cell.
  static const std::array<std::array<const char*, kKeypadColumns>, kKeypadRows> grid = {{
      {"L", "", "", "", "", "R"},
      {"1", "2", "3", "", "up", ""},
      {"4", "5", "6", "left", "ok", "right"},
      {"7", "8", "9", "", "down", ""},
      {"*", "0", "#", "clear", "", "/"},
      {"c43", "c45", "c46", "", "", ""},
  }};
  for (int r = 0; r < kKeypadRows; ++r)
    for (int c = 0; c < kKeypadColumns; ++c)
      if (*grid[r][c]) t.defaults.insert(QString::fromLatin1(grid[r][c]), KeypadCell{r, c});
  return t;
}

const KeyTable& table() {
  static const KeyTable t = buildTable();
  return t;
}

const QStringList& extraIdsInCodeOrder() {
  static const QStringList ids = keypadKeyOrder().mid(baseKeypadKeyIds().size());
  return ids;
}

bool endsOn(const QString& s) { return s.endsWith(QStringLiteral(":on")); }

// An extra key counts as on under either spelling: c43 is on when the set holds "c43:on" or
// "+:on".
bool extraSwitchedOn(const HiddenKeys& stored, const QString& id) {
  if (stored.count(id + QStringLiteral(":on"))) return true;
  const QString legacy = legacyExtraKeyId(id);
  return !legacy.isEmpty() && stored.count(legacy + QStringLiteral(":on"));
}

// Row-major index into the taken array: (2,3) gives 2 * 6 + 3 = 15. The cell must already be
// within the grid, as nothing is checked here.
int cellIndex(KeypadCell c) { return c.row * kKeypadColumns + c.column; }

}  // namespace

const QStringList& baseKeypadKeyIds() { return table().base; }
const QStringList& keypadKeyOrder() { return table().order; }

// The pointer leads into the constant table, so it stays valid and the caller does not own it.
const KeypadKey* findKeypadKey(const QString& id) {
  const auto it = table().index.constFind(id);
  return it == table().index.cend() ? nullptr : &table().keys[*it];
}

bool isExtraKeyId(const QString& id) {
  const auto it = table().index.constFind(id);
  return it != table().index.cend() && *it >= baseKeypadKeyIds().size();
}

QString legacyExtraKeyId(const QString& extraId) {
  if (extraId == QLatin1String("c43")) return QStringLiteral("+");
  if (extraId == QLatin1String("c45")) return QStringLiteral("-");
  if (extraId == QLatin1String("c46")) return QStringLiteral(".");
  return QString();
}

std::optional<KeypadCell> defaultKeypadCell(const QString& id) {
  const auto it = table().defaults.constFind(id);
  if (it == table().defaults.cend()) return std::nullopt;
  return *it;
}

// Accepts exactly two numbers from 0 to 5, with blanks around them allowed: " 2, 3" gives (2,3),
// while "6,0" and "1,2,3" give none. keypadGrid relies on this range when it indexes its taken
// array.
std::optional<KeypadCell> parseKeyCell(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2) return std::nullopt;
  int v[2];
  for (int i = 0; i < 2; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toInt(&ok, 10);
    if (!ok || v[i] < 0 || v[i] > 5) return std::nullopt;
  }
  return KeypadCell{v[0], v[1]};
}

QString keyCellText(KeypadCell cell) { return QStringLiteral("%1,%2").arg(cell.row).arg(cell.column); }

std::optional<KeypadCell> KeypadGridPlan::cellOf(const QString& id) const {
  for (const auto& [key, cell] : cells)
    if (key == id) return cell;
  return std::nullopt;
}

// Searches backwards so that the key placed last wins when extra keys overflow onto (5,5).
QString KeypadGridPlan::keyAt(KeypadCell cell) const {
  for (qsizetype i = placedOrder.size() - 1; i >= 0; --i)
    if (cellOf(placedOrder[i]) == cell) return placedOrder[i];
  return QString();
}

KeypadGridPlan keypadGrid(const KeyLayoutList& layout, const std::set<QString>& shownExtraIds) {
  QStringList candidates = baseKeypadKeyIds();
  for (const QString& id : extraIdsInCodeOrder())
    if (shownExtraIds.count(id)) candidates << id;

  QHash<QString, KeypadCell> requested;
  // The form is decided for the layout as a whole: a single value that is not a key id, such as
  // "0,3", makes every entry count as id -> cell. Entries that then fail to parse are dropped, and
  // their keys are placed as if nothing were stored.
  bool olderForm = true;
  for (const auto& [key, value] : layout)
    if (!findKeypadKey(value)) olderForm = false;
  for (const auto& [key, value] : layout) {
    if (olderForm) {
      // Here the entry's key names a slot by its default cell: "1" -> "5" puts key 5 on (1,0). If
      // two slots name the same key, the later entry wins, so the list's order matters.
      if (const std::optional<KeypadCell> slot = defaultKeypadCell(key)) requested.insert(value, *slot);
    } else if (findKeypadKey(key)) {
      if (const std::optional<KeypadCell> cell = parseKeyCell(value)) requested.insert(key, *cell);
    }
  }

  std::array<bool, kKeypadCells> taken{};
  QHash<QString, KeypadCell> placed;
  KeypadGridPlan plan;
  // Stored requests are served before any default, so a key without an entry cannot push out one
  // that has one. When two keys ask for the same cell, the earlier candidate gets it and the other
  // falls through to the next pass.
  for (const QString& id : candidates) {
    const auto it = requested.constFind(id);
    if (it == requested.cend() || taken[cellIndex(*it)]) continue;
    taken[cellIndex(*it)] = true;
    placed.insert(id, *it);
    plan.placedOrder << id;
  }
  // The remaining keys try their default cell, then the first free cell row by row. With only "1"
  // -> "0,0" stored, key 1 holds (0,0), so L finds its default taken and lands on (0,1).
  for (const QString& id : candidates) {
    if (placed.contains(id)) continue;
    std::optional<KeypadCell> cell = defaultKeypadCell(id);
    if (cell && taken[cellIndex(*cell)]) cell.reset();
    for (int i = 0; !cell && i < kKeypadCells; ++i)
      if (!taken[i]) cell = KeypadCell{i / kKeypadColumns, i % kKeypadColumns};
    if (!cell) cell = KeypadCell{5, 5};
    taken[cellIndex(*cell)] = true;
    placed.insert(id, *cell);
    plan.placedOrder << id;
  }
  // Listed by candidate rather than by placement; placedOrder alone records who took a cell first.
  for (const QString& id : candidates) plan.cells.append({id, placed.value(id)});
  return plan;
}

KeypadGridPlan keypadGrid(const KeyLayoutMap& layout, const std::set<QString>& shownExtraIds) {
  return keypadGrid(keyLayoutList(layout), shownExtraIds);
}

// Reads only grid.cells, so a caller may change cells without keeping placedOrder in step. A key
// left out here finds its default cell free when the result is planned again with the same extra
// keys, because the written keys are placed first on cells of their own.
KeyLayoutList encodeKeyLayout(const KeypadGridPlan& grid) {
  QHash<QString, KeypadCell> cells;
  for (const auto& [id, cell] : grid.cells) cells.insert(id, cell);
  KeyLayoutList out;
  for (const QString& id : keypadKeyOrder()) {
    const auto it = cells.constFind(id);
    if (it == cells.cend()) continue;
    const std::optional<KeypadCell> def = defaultKeypadCell(id);
    if (!def || *def != *it) out.append({id, keyCellText(*it)});
  }
  return out;
}

// A layout does not say which extra keys are switched on, so those it has entries for are taken as
// shown; otherwise their positions would be lost in the encoding. Entries that match the default,
// like "c43" -> "5,0", disappear.
KeyLayoutList normalizeKeyLayout(const KeyLayoutList& layout) {
  std::set<QString> extras;
  for (const auto& entry : layout)
    if (isExtraKeyId(entry.first)) extras.insert(entry.first);
  return encodeKeyLayout(keypadGrid(layout, extras));
}

KeyLayoutList normalizeKeyLayout(const KeyLayoutMap& layout) { return normalizeKeyLayout(keyLayoutList(layout)); }

KeyLayoutList moveKeypadKey(const KeyLayoutList& layout, const QString& id, KeypadCell target,
                            const std::set<QString>& shownExtraIds) {
  KeypadGridPlan grid = keypadGrid(layout, shownExtraIds);
  const std::optional<KeypadCell> from = grid.cellOf(id);
  // The round trip through text serves as the range check for the target. With a target off the
  // grid, or an id that has no cell in the plan, the layout comes back merely re-encoded.
  if (from && *from != target && parseKeyCell(keyCellText(target))) {
    // The key standing on the target must move first: once the moved key is there too, this search
    // could pick it instead. Moving key 1 to (0,0) sends L to (1,0).
    for (auto& [key, cell] : grid.cells) {
      if (cell == target) {
        cell = *from;
        break;
      }
    }
    for (auto& [key, cell] : grid.cells)
      if (key == id) cell = target;
  }
  return encodeKeyLayout(grid);
}

// A repeated id keeps its last value, as keypadGrid does for the saved form.
KeyLayoutMap keyLayoutMap(const KeyLayoutList& layout) {
  KeyLayoutMap out;
  for (const auto& [key, value] : layout) out[key] = value;
  return out;
}

// The entries come out sorted by id, so a list turned into a map and back loses its stored order.
KeyLayoutList keyLayoutList(const KeyLayoutMap& layout) {
  KeyLayoutList out;
  for (const auto& [key, value] : layout) out.append({key, value});
  return out;
}

// Normalizing first makes an explicit default equal to a missing entry: an empty layout and "1" ->
// "1,0" are the same.
bool sameKeyLayout(const KeyLayoutList& a, const KeyLayoutList& b) {
  return keyLayoutMap(normalizeKeyLayout(a)) == keyLayoutMap(normalizeKeyLayout(b));
}

// Extra keys are hidden unless switched on, so an empty stored set still yields all of them. A
// plain id in the set hides its key even if the ":on" form is stored as well.
std::set<QString> hiddenKeySet(const HiddenKeys& stored) {
  std::set<QString> out;
  for (const QString& s : stored)
    if (!endsOn(s)) out.insert(s);
  for (const QString& id : extraIdsInCodeOrder())
    if (!extraSwitchedOn(stored, id)) out.insert(id);
  return out;
}

std::set<QString> shownExtraKeys(const HiddenKeys& stored) {
  std::set<QString> out;
  for (const QString& id : extraIdsInCodeOrder())
    if (extraSwitchedOn(stored, id)) out.insert(id);
  return out;
}

bool anyKeypadKeyShown(const HiddenKeys& stored) {
  const std::set<QString> hidden = hiddenKeySet(stored);
  for (const QString& id : keypadKeyOrder())
    if (!hidden.count(id)) return true;
  return false;
}

// Expects the full hidden set, as hiddenKeySet returns it: every extra key absent from it is
// written as switched on, so an empty set would turn them all on.
HiddenKeys encodeHiddenKeys(const std::set<QString>& hidden) {
  HiddenKeys out;
  for (const QString& s : hidden)
    if (!isExtraKeyId(s)) out.insert(s);
  for (const QString& id : extraIdsInCodeOrder())
    if (!hidden.count(id)) out.insert(id + QStringLiteral(":on"));
  return out;
}

// Both spellings are removed first; a leftover "+:on" would keep c43 on after it was switched off.
HiddenKeys setExtraKeyShown(const HiddenKeys& stored, const QString& extraId, bool on) {
  HiddenKeys out = stored;
  out.erase(extraId + QStringLiteral(":on"));
  const QString legacy = legacyExtraKeyId(extraId);
  if (!legacy.isEmpty()) out.erase(legacy + QStringLiteral(":on"));
  if (on) out.insert(extraId + QStringLiteral(":on"));
  return out;
}

// wasShown is the state before the toggle, so true hides the key and false shows it.
HiddenKeys toggleStandardKey(const HiddenKeys& stored, const QString& id, bool wasShown) {
  HiddenKeys out = stored;
  out.erase(id);
  if (wasShown) out.insert(id);
  return out;
}

// Hidden standard keys are not added back, since they keep their cells: with 3 extra keys on, 36 -
// 21 - 3 = 12.
int freeKeypadCells(const HiddenKeys& stored) {
  return kKeypadCells - static_cast<int>(baseKeypadKeyIds().size()) - static_cast<int>(shownExtraKeys(stored).size());
}

int hiddenStandardKeyCount(const HiddenKeys& stored) {
  int n = 0;
  for (const QString& id : hiddenKeySet(stored))
    if (!isExtraKeyId(id)) ++n;
  return n;
}
