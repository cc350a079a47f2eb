// The PC keyboard as the play page reads it. A key's physical code is the USB HID usage of its
// position with the usage page in the upper 16 bits (keyboard page 7: Enter is 0x70028), the
// key of the user's key map in prefs.json; it does not depend on the keyboard layout. On X11
// it comes from the key's scan code (the evdev code + 8) through a table of our own. Phone key
// codes follow MIDP: up -1, down -2, left -3, right -4, select -5, soft keys -6 and -7, clear
// -8, digits 48-57, "*" 42, "#" 35, other characters their character code.
#pragma once

#include <QString>

#include <Qt>
#include <optional>

class QKeyEvent;

namespace phonekey {
inline constexpr int kUp = -1, kDown = -2, kLeft = -3, kRight = -4, kSelect = -5;
inline constexpr int kSoftLeft = -6, kSoftRight = -7, kClear = -8;
}  // namespace phonekey

// The HID usage (page 7 in the upper 16 bits) of an X11 key code, or none for a key the table
// does not know.
std::optional<qint64> hidUsageFromX11ScanCode(quint32 scanCode);

// What the routing reads of one key event.
struct PcKey {
  qint64 physical = 0;  // the HID usage, or a code made from the logical key when unknown
  bool physicalKnown = false;
  int logical = 0;  // Qt::Key
  bool keypad = false;
  QString text;
  Qt::KeyboardModifiers modifiers;
};
// Codes made from the logical key for keys without a known position stay out of the HID range.
inline constexpr qint64 kLogicalKeyBase = qint64(1) << 32;
PcKey pcKeyOf(const QKeyEvent& event);

// Numpad keys by physical code (digits whatever the Num Lock state), or none.
std::optional<int> numpadKeyCode(qint64 physical);
// The built-in defaults by logical key (arrows, Enter, F1, F2, Backspace, Delete), or none.
std::optional<int> defaultPcKeyCode(int logicalKey);
// The default phone key of a PC key: numpad by position, then the logical defaults, then a
// typed character of one UTF-16 unit above 31; else none.
std::optional<int> pcKeyCode(const PcKey& key);
// Keys that must not wake a sleeping game: modifiers alone, and any key while Control or Meta
// is held (shortcuts of the desktop and the application).
bool isModifierKey(const PcKey& key);
// The logical key of the sleep key ("\").
bool isBackslashKey(const PcKey& key);

// The phone key code of a MappableKey id of the key map ("l", "r", "up", ..., "0"-"9", "*",
// "#", "del", "/", "+", "-", "."), or none for an id that names no such key.
std::optional<int> mappableKeyCode(const QString& id);
