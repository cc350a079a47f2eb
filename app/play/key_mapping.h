// The PC key map as its page edits it: the phone keys that can take PC keys (MappableKey, in the
// page's order), the names PC keys are shown by, and the edits of keyMap in prefs.json. A map
// holds one binding per PC key (its physical code); a phone key may hold several PC keys. The
// play page reads the map at every key press (PlayController::mappedKeyCode); a binding whose
// phone key is no MappableKey counts as unbound there and shows under no row here.
#pragma once

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <utility>

#include "library/app_settings.h"
#include "play/pc_keys.h"

struct MappableKey {
  QString id;
  QString label;
  int code;
};
// The 24 rows: soft keys, arrows, OK, the digits 1-9 and 0, "*", "#", clear, "/", "+", "-", ".".
const QList<MappableKey>& mappableKeys();

// The name a PC key is shown by: fixed names for the arrows, Space, Enter and Numpad Enter;
// else the key's label (one character upper-cased; numpad keys "Numpad " and their label), or
// "Phím " and the physical code in lower-case hex when the key has no label.
QString pcKeyName(const PcKey& key);

using KeyMap = std::map<qint64, KeyBinding>;
// The map with the PC key bound to the phone key (whatever it was bound to before).
KeyMap keyMapWithBinding(const std::optional<KeyMap>& map, qint64 physical, const QString& keyId, const QString& name);
KeyMap keyMapWithout(const std::optional<KeyMap>& map, qint64 physical);
// The PC keys that reach a phone key while it has no binding (the play page's built-in keys),
// as the page names them: "F1"; "5, Numpad 5".
QString defaultPcKeysText(const QString& keyId);
// The bindings of one phone key, in the map's order.
QList<std::pair<qint64, KeyBinding>> bindingsOf(const std::optional<KeyMap>& map, const QString& keyId);
