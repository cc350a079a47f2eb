// The keys of the on-screen phone keypad and the two stored values that describe one keypad:
// keyLayout (where keys stand on the 6 × 6 grid) and hiddenKeys (which keys are hidden, and
// which extra character keys are switched on). Both live in GameSettings, in the default
// keypad of new games and in every KeypadTemplate; this module owns their encodings.
//
// The 21 standard keys always hold a cell, hidden or not, so at most 15 extra keys fit; more
// than that all land on (5, 5). Every function is pure; the order of keypadKeyOrder() is the
// order of precedence wherever two keys compete for a cell.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>

enum class KeyTone { digit, soft, nav, ok };
enum class KeyIcon { none, up, down, left, right };

struct KeypadKey {
  QString id;       // stable; used in keyLayout and hiddenKeys
  int code = 0;     // phone key code sent on press and release
  QString label;    // long name (tooltip)
  QString face;     // short text drawn on the key; empty for the arrow keys
  KeyIcon icon = KeyIcon::none;
  QString letters;  // small letters under the face (keys 2-9)
  KeyTone tone = KeyTone::digit;
};

struct KeypadCell {
  int row = 0;     // 0 is the top row
  int column = 0;  // 0 is the left column
  bool operator==(const KeypadCell&) const = default;
};

inline constexpr int kKeypadRows = 6;
inline constexpr int kKeypadColumns = 6;
inline constexpr int kKeypadCells = kKeypadRows * kKeypadColumns;

// A stored layout: key id -> cell text "row,column" (saved form), or slot id -> key id (older
// form). GameSettings keeps it as a map, a template as a list in its stored order.
using KeyLayoutMap = std::map<QString, QString>;
using KeyLayoutList = QList<std::pair<QString, QString>>;
using HiddenKeys = std::set<QString>;

// The 21 standard keys in their order.
const QStringList& baseKeypadKeyIds();
// Every key id: the standard keys, then the 82 extra character keys in code order.
const QStringList& keypadKeyOrder();
// The key of an id, or nullptr.
const KeypadKey* findKeypadKey(const QString& id);
bool isExtraKeyId(const QString& id);
// The older id of c43, c45 and c46 ("+", "-", "."), else an empty text.
QString legacyExtraKeyId(const QString& extraId);
std::optional<KeypadCell> defaultKeypadCell(const QString& id);

std::optional<KeypadCell> parseKeyCell(const QString& text);
QString keyCellText(KeypadCell cell);

// Where every standard key and every shown extra key stands, in candidate order (the standard
// keys, then the shown extra keys in code order).
struct KeypadGridPlan {
  QList<std::pair<QString, KeypadCell>> cells;
  QStringList placedOrder;  // the order in which the keys took their cells
  std::optional<KeypadCell> cellOf(const QString& id) const;
  // The key drawn on the cell (the one placed last when several share it), or an empty text.
  QString keyAt(KeypadCell cell) const;
};

KeypadGridPlan keypadGrid(const KeyLayoutList& layout, const std::set<QString>& shownExtraIds);
KeypadGridPlan keypadGrid(const KeyLayoutMap& layout, const std::set<QString>& shownExtraIds);
// The saved form: the keys off their default cell and every placed key without one, in
// keypadKeyOrder.
KeyLayoutList encodeKeyLayout(const KeypadGridPlan& grid);
KeyLayoutList normalizeKeyLayout(const KeyLayoutList& layout);
KeyLayoutList normalizeKeyLayout(const KeyLayoutMap& layout);
// The key moves to the target; a key standing there takes the key's old cell.
KeyLayoutList moveKeypadKey(const KeyLayoutList& layout, const QString& id, KeypadCell target,
                            const std::set<QString>& shownExtraIds);
KeyLayoutMap keyLayoutMap(const KeyLayoutList& layout);
KeyLayoutList keyLayoutList(const KeyLayoutMap& layout);
// Two layouts describe the same arrangement (their normalized forms are equal as maps).
bool sameKeyLayout(const KeyLayoutList& a, const KeyLayoutList& b);

// The key ids not drawn: the listed ids and every extra key not switched on.
std::set<QString> hiddenKeySet(const HiddenKeys& stored);
// The extra key ids switched on (also through their older ids).
std::set<QString> shownExtraKeys(const HiddenKeys& stored);
bool anyKeypadKeyShown(const HiddenKeys& stored);
// The stored form of a set of hidden ids; older ids are never written.
HiddenKeys encodeHiddenKeys(const std::set<QString>& hidden);
HiddenKeys setExtraKeyShown(const HiddenKeys& stored, const QString& extraId, bool on);
HiddenKeys toggleStandardKey(const HiddenKeys& stored, const QString& id, bool wasShown);
// 15 minus the switched-on extra keys (negative when stored values switch on more than fit).
int freeKeypadCells(const HiddenKeys& stored);
int hiddenStandardKeyCount(const HiddenKeys& stored);
