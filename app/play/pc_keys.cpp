/*
 * Turns Qt key events into layout-independent positions and then into phone key codes. pcKeyOf()
 * collects what later steps need from the event, and pcKeyCode() tries position, logical key and
 * typed text in that order. The lookups are stateless and give none for an unknown key, which lets
 * the caller try the next source.
 */
#include "play/pc_keys.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace {

constexpr qint64 kKeyboardPage = 0x70000;

// evdev key code -> HID usage id of the keyboard page, for the keys of a PC keyboard.
constexpr std::array<std::pair<quint16, quint16>, 105> kEvdevToHid = {{
    {1, 0x29},   {2, 0x1E},   {3, 0x1F},   {4, 0x20},   {5, 0x21},   {6, 0x22},   {7, 0x23},   {8, 0x24},
    {9, 0x25},   {10, 0x26},  {11, 0x27},  {12, 0x2D},  {13, 0x2E},  {14, 0x2A},  {15, 0x2B},  {16, 0x14},
    {17, 0x1A},  {18, 0x08},  {19, 0x15},  {20, 0x17},  {21, 0x1C},  {22, 0x18},  {23, 0x0C},  {24, 0x12},
    {25, 0x13},  {26, 0x2F},  {27, 0x30},  {28, 0x28},  {29, 0xE0},  {30, 0x04},  {31, 0x16},  {32, 0x07},
    {33, 0x09},  {34, 0x0A},  {35, 0x0B},  {36, 0x0D},  {37, 0x0E},  {38, 0x0F},  {39, 0x33},  {40, 0x34},
    {41, 0x35},  {42, 0xE1},  {43, 0x31},  {44, 0x1D},  {45, 0x1B},  {46, 0x06},  {47, 0x19},  {48, 0x05},
    {49, 0x11},  {50, 0x10},  {51, 0x36},  {52, 0x37},  {53, 0x38},  {54, 0xE5},  {55, 0x55},  {56, 0xE2},
    {57, 0x2C},  {58, 0x39},  {59, 0x3A},  {60, 0x3B},  {61, 0x3C},  {62, 0x3D},  {63, 0x3E},  {64, 0x3F},
    {65, 0x40},  {66, 0x41},  {67, 0x42},  {68, 0x43},  {69, 0x53},  {70, 0x47},  {71, 0x5F},  {72, 0x60},
    {73, 0x61},  {74, 0x56},  {75, 0x5C},  {76, 0x5D},  {77, 0x5E},  {78, 0x57},  {79, 0x59},  {80, 0x5A},
    {81, 0x5B},  {82, 0x62},  {83, 0x63},  {86, 0x64},  {87, 0x44},  {88, 0x45},  {96, 0x58},  {97, 0xE4},
    {98, 0x54},  {99, 0x46},  {100, 0xE6}, {102, 0x4A}, {103, 0x52}, {104, 0x4B}, {105, 0x50}, {106, 0x4F},
    {107, 0x4D}, {108, 0x51}, {109, 0x4E}, {110, 0x49}, {111, 0x4C}, {119, 0x48}, {125, 0xE3}, {126, 0xE7},
    {127, 0x65},
}};

// Maps keypad positions to character codes, 0x70059 to 49 ("1") for example; keypad Enter,
// 0x70058, acts as select.
constexpr std::array<std::pair<qint64, int>, 16> kNumpad = {{
    {0x70059, 49}, {0x7005A, 50}, {0x7005B, 51}, {0x7005C, 52}, {0x7005D, 53}, {0x7005E, 54},
    {0x7005F, 55}, {0x70060, 56}, {0x70061, 57}, {0x70062, 48}, {0x70055, 42}, {0x70057, 43},
    {0x70056, 45}, {0x70063, 46}, {0x70054, 47}, {0x70058, -5},
}};

}  // namespace

std::optional<qint64> hidUsageFromX11ScanCode(quint32 scanCode) {
  // Smaller codes would wrap around in the unsigned subtraction below. Enter, for example, has X11
  // code 36: 36 - 8 = 28, which the table maps to 0x28, giving 0x70028.
  if (scanCode < 8) return std::nullopt;
  const quint32 evdev = scanCode - 8;
  for (const auto& [code, usage] : kEvdevToHid)
    if (code == evdev) return kKeyboardPage + usage;
  return std::nullopt;
}

PcKey pcKeyOf(const QKeyEvent& event) {
  PcKey key;
  key.logical = event.key();
  key.keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  key.text = event.text();
  key.modifiers = event.modifiers();
  if (const std::optional<qint64> usage = hidUsageFromX11ScanCode(event.nativeScanCode())) {
    key.physical = *usage;
    key.physicalKnown = true;
  } else {
    // Bit 31 lies above the Qt key values and keeps a keypad key apart from its twin: "5" gives
    // 0x100000035 on the main block and 0x180000035 on the keypad.
    key.physical = kLogicalKeyBase + qint64(event.key()) + (key.keypad ? (qint64(1) << 31) : 0);
  }
  return key;
}

std::optional<int> numpadKeyCode(qint64 physical) {
  for (const auto& [usage, code] : kNumpad)
    if (usage == physical) return code;
  return std::nullopt;
}

std::optional<int> defaultPcKeyCode(int logicalKey) {
  switch (logicalKey) {
    case Qt::Key_Up: return phonekey::kUp;
    case Qt::Key_Down: return phonekey::kDown;
    case Qt::Key_Left: return phonekey::kLeft;
    case Qt::Key_Right: return phonekey::kRight;
    case Qt::Key_Return:
    // Enter has to be caught here, since its text is a control character that pcKeyCode() rejects.
    case Qt::Key_Enter: return phonekey::kSelect;
    case Qt::Key_F1: return phonekey::kSoftLeft;
    case Qt::Key_F2: return phonekey::kSoftRight;
    case Qt::Key_Backspace: return phonekey::kClear;
    case Qt::Key_Delete: return 127;
    default: return std::nullopt;
  }
}

// Position comes first because, with Num Lock off, keypad 8 arrives as the logical Up key: it
// still gives 56 here, not -1.
std::optional<int> pcKeyCode(const PcKey& key) {
  if (const std::optional<int> numpad = numpadKeyCode(key.physical)) return numpad;
  if (const std::optional<int> code = defaultPcKeyCode(key.logical)) return code;
  // Text keeps its case, so "a" gives 97 and "A" gives 65. A character stored as a surrogate pair
  // has size 2 and gives none.
  if (key.text.size() == 1 && key.text.at(0).unicode() > 31) return int(key.text.at(0).unicode());
  return std::nullopt;
}

bool isModifierKey(const PcKey& key) {
  switch (key.logical) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
      return true;
    default:
      break;
  }
  // Shift and Alt are left out, so a letter typed with Shift does not count as a modifier.
  return key.modifiers.testFlag(Qt::MetaModifier) || key.modifiers.testFlag(Qt::ControlModifier);
}

bool isBackslashKey(const PcKey& key) { return key.logical == Qt::Key_Backslash; }

std::optional<int> mappableKeyCode(const QString& id) {
  static const std::array<std::pair<const char*, int>, 14> kNamed = {{
      {"l", -6}, {"r", -7}, {"up", -1}, {"down", -2}, {"left", -3}, {"right", -4}, {"ok", -5},
      {"*", 42}, {"#", 35}, {"del", -8}, {"/", 47}, {"+", 43}, {"-", 45}, {".", 46},
  }};
  for (const auto& [name, code] : kNamed)
    if (id == QLatin1String(name)) return code;
  // "5" gives 48 + 5 = 53, while "10" and an empty id give none. Names are case-sensitive, so "L"
  // gives none too.
  if (id.size() == 1 && id.at(0) >= QLatin1Char('0') && id.at(0) <= QLatin1Char('9')) return 48 + (id.at(0).unicode() - '0');
  return std::nullopt;
}
