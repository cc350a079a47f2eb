/*
 * Supplies the rows, names and edits behind the page where PC keys are bound to phone keys.
 * Bindings are keyed by the PC key's physical code and point at a row's id, which also selects the
 * default keys' text. The edits take a map and return a changed copy, so the caller has to store
 * the result. An absent map is treated as an empty one.
 */
#include "play/key_mapping.h"

#include <QKeySequence>

const QList<MappableKey>& mappableKeys() {
  // Built once, at the first call; later calls return the same list.
  static const QList<MappableKey> keys = [] {
    QList<MappableKey> k = {
        {QStringLiteral("l"), QStringLiteral("Phím Mềm Trái (L)"), -6},
        {QStringLiteral("r"), QStringLiteral("Phím Mềm Phải (R)"), -7},
        {QStringLiteral("up"), QStringLiteral("Lên"), -1},
        {QStringLiteral("down"), QStringLiteral("Xuống"), -2},
        {QStringLiteral("left"), QStringLiteral("Trái"), -3},
        {QStringLiteral("right"), QStringLiteral("Phải"), -4},
        {QStringLiteral("ok"), QStringLiteral("OK"), -5},
    };
    // The codes are the characters' ASCII values: the digit 5 gets 48 + 5 = 53.
    for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
      k.append({QString::number(d), QStringLiteral("Phím ") + QString::number(d), 48 + d});
    k.append({QStringLiteral("*"), QStringLiteral("Phím *"), 42});
    k.append({QStringLiteral("#"), QStringLiteral("Phím #"), 35});
    k.append({QStringLiteral("del"), QStringLiteral("Xóa (Del)"), -8});
    k.append({QStringLiteral("/"), QStringLiteral("Phím /"), 47});
    k.append({QStringLiteral("+"), QStringLiteral("Phím +"), 43});
    k.append({QStringLiteral("-"), QStringLiteral("Phím -"), 45});
    k.append({QStringLiteral("."), QStringLiteral("Phím ."), 46});
    return k;
  }();
  return keys;
}

QString pcKeyName(const PcKey& key) {
  switch (key.logical) {
    // These names are fixed here, ahead of the generic label. Return and Enter are separate Qt
    // keys, which keeps the main Enter and the numpad's apart.
    case Qt::Key_Up: return QStringLiteral("Mũi Tên Lên");
    case Qt::Key_Down: return QStringLiteral("Mũi Tên Xuống");
    case Qt::Key_Left: return QStringLiteral("Mũi Tên Trái");
    case Qt::Key_Right: return QStringLiteral("Mũi Tên Phải");
    case Qt::Key_Space: return QStringLiteral("Space");
    case Qt::Key_Return: return QStringLiteral("Enter");
    case Qt::Key_Enter: return QStringLiteral("Numpad Enter");
    default: break;
  }
  QString label;
  if (key.logical != 0 && key.logical != Qt::Key_unknown)
    label = QKeySequence(key.logical).toString(QKeySequence::NativeText).trimmed();
  // A key without a usable Qt name falls back to the text it types, and without that to its
  // physical code: 255 reads "Phím ff".
  if (label.isEmpty()) label = key.text.trimmed();
  if (label.isEmpty()) return QStringLiteral("Phím ") + QString::number(key.physical, 16);
  if (label.size() == 1) label = label.toUpper();
  // The numpad's keys must read apart from the top row's, which they are bound apart from.
  if (key.keypad) label = QStringLiteral("Numpad ") + label;
  return label;
}

KeyMap keyMapWithBinding(const std::optional<KeyMap>& map, qint64 physical, const QString& keyId, const QString& name) {
  KeyMap out = map.value_or(KeyMap{});
  // Replaces whatever this PC key was bound to; other PC keys bound to the same phone key keep
  // their bindings.
  out[physical] = KeyBinding{keyId, name};
  return out;
}

KeyMap keyMapWithout(const std::optional<KeyMap>& map, qint64 physical) {
  KeyMap out = map.value_or(KeyMap{});
  // Erasing a key that has no binding leaves the copy equal to the input.
  out.erase(physical);
  return out;
}

QList<std::pair<qint64, KeyBinding>> bindingsOf(const std::optional<KeyMap>& map, const QString& keyId) {
  QList<std::pair<qint64, KeyBinding>> out;
  if (!map) return out;
  // The map is sorted by physical code, so the list comes out in ascending code order.
  for (const auto& [code, binding] : *map)
    if (binding.k == keyId) out.append({code, binding});
  return out;
}

QString defaultPcKeysText(const QString& keyId) {
  static const std::map<QString, QString> fixed = {
      {QStringLiteral("l"), QStringLiteral("F1")},
      {QStringLiteral("r"), QStringLiteral("F2")},
      {QStringLiteral("up"), QStringLiteral("Mũi Tên Lên")},
      {QStringLiteral("down"), QStringLiteral("Mũi Tên Xuống")},
      {QStringLiteral("left"), QStringLiteral("Mũi Tên Trái")},
      {QStringLiteral("right"), QStringLiteral("Mũi Tên Phải")},
      {QStringLiteral("ok"), QStringLiteral("Enter, Numpad Enter")},
      {QStringLiteral("del"), QStringLiteral("Backspace")},
      {QStringLiteral("#"), QStringLiteral("#")},
  };
  // The fixed names go first. The length test below is needed because contains() looks for a
  // substring: "12" or an empty id would match as well.
  if (const auto it = fixed.find(keyId); it != fixed.end()) return it->second;
  // Digits, "*" and the four signs: the character key and its numpad key.
  if (keyId.size() == 1 && QStringLiteral("0123456789*/+-.").contains(keyId))
    return keyId + QStringLiteral(", Numpad ") + keyId;
  // An id with no built-in key gives an empty text.
  return QString();
}
