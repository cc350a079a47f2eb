// PC keys, the key map, the on-screen keypad and the wheel as phone keys of the game.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "play/key_input.h"
#include "play/pc_keys.h"
#include "play_test_support.h"
#include "base/app_clock.h"

using playtest::ScriptedSession;

namespace {

// X11 key codes (evdev + 8) of the keys the tests press.
constexpr quint32 kScanEnter = 36, kScanKpEnter = 104, kScanKp5 = 84, kScanKp8 = 80, kScan5 = 14, kScan3 = 12,
                  kScanA = 38, kScanUp = 111, kScanBackslash = 51, kScanShift = 50, kScanControl = 37;

// The native virtual key and native modifiers are passed as 0, so a test result can rest only on
// the scan code, Qt key, text, Qt modifiers and repeat flag.
QKeyEvent keyEvent(QEvent::Type type, int key, quint32 scan, const QString& text = QString(),
                   Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
  return QKeyEvent(type, key, mods, scan, 0, 0, text, repeat);
}

// The PcKey carries no phase: tests hand the same value to onKey for key-down, repeat and key-up,
// which lets a key-up be matched to its press.
PcKey press(int key, quint32 scan, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  return pcKeyOf(keyEvent(QEvent::KeyPress, key, scan, text, mods));
}

TEST(HidUsage, ComesFromTheScanCodeWhateverTheLayout) {
  // 458792 is 0x70028: keyboard page 7 in the high part, usage 0x28 (Enter) in the low part. The
  // numpad's Enter is 0x70058, so the two Enter keys can be bound separately.
  EXPECT_EQ(hidUsageFromX11ScanCode(kScanEnter), 458792);
  EXPECT_EQ(hidUsageFromX11ScanCode(kScanKpEnter), 458840);
  EXPECT_EQ(hidUsageFromX11ScanCode(kScanKp5), 0x7005D);
  EXPECT_EQ(hidUsageFromX11ScanCode(kScanA), 0x70004);
  EXPECT_EQ(hidUsageFromX11ScanCode(kScanUp), 0x70052);
  EXPECT_FALSE(hidUsageFromX11ScanCode(0));
  // Scan codes are evdev + 8, so 7 lies below the first possible key and gives no usage, just as 0
  // does.
  EXPECT_FALSE(hidUsageFromX11ScanCode(7));
  EXPECT_FALSE(hidUsageFromX11ScanCode(250));
  // An AZERTY "Q" sits where "A" is: its position is still 0x70004.
  EXPECT_EQ(press(Qt::Key_Q, kScanA, QStringLiteral("q")).physical, 0x70004);
}

// Printable keys give their character code ('5' is 53, '#' is 35) and phone keys a negative one. A
// numpad key keeps its digit whatever Num Lock makes of it: Qt reports numpad 8 as Key_Up, yet the
// result is 56 and not -1.
TEST(PcKeyCode, DefaultsNumpadAndTypedCharacters) {
  struct Case {
    const char* name;
    PcKey key;
    // An empty optional means the key has no phone code at all.
    std::optional<int> want;
  } cases[] = {
      {"numpad 5, Num Lock on", press(Qt::Key_5, kScanKp5, QStringLiteral("5"), Qt::KeypadModifier), 53},
      {"numpad 5, Num Lock off", press(Qt::Key_Clear, kScanKp5, QString(), Qt::KeypadModifier), 53},
      {"numpad 8, Num Lock off is not up", press(Qt::Key_Up, kScanKp8, QString(), Qt::KeypadModifier), 56},
      {"numpad Enter", press(Qt::Key_Enter, kScanKpEnter, QStringLiteral("\r"), Qt::KeypadModifier), -5},
      {"top-row 5", press(Qt::Key_5, kScan5, QStringLiteral("5")), 53},
      {"Shift+3 on a US layout", press(Qt::Key_NumberSign, kScan3, QStringLiteral("#"), Qt::ShiftModifier), 35},
      {"Enter", press(Qt::Key_Return, kScanEnter, QStringLiteral("\r")), -5},
      {"arrow up", press(Qt::Key_Up, kScanUp), -1},
      {"F1", press(Qt::Key_F1, 67), -6},
      {"F2", press(Qt::Key_F2, 68), -7},
      {"Backspace", press(Qt::Key_Backspace, 22, QStringLiteral("\b")), -8},
      {"Delete", press(Qt::Key_Delete, 119), 127},
      {"a letter", press(Qt::Key_A, kScanA, QStringLiteral("a")), 97},
      {"Escape types a control character", press(Qt::Key_Escape, 9, QStringLiteral("\x1b")), std::nullopt},
      {"Shift alone", press(Qt::Key_Shift, kScanShift, QString(), Qt::ShiftModifier), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pcKeyCode(c.key), c.want);
  }
}

TEST(MappableKeyCode, NamesThePhoneKeysOfTheKeyMap) {
  EXPECT_EQ(mappableKeyCode(QStringLiteral("l")), -6);
  EXPECT_EQ(mappableKeyCode(QStringLiteral("ok")), -5);
  EXPECT_EQ(mappableKeyCode(QStringLiteral("7")), 55);
  // This is the code Backspace gives by default; the PC's Delete key gives 127 instead.
  EXPECT_EQ(mappableKeyCode(QStringLiteral("del")), -8);
  EXPECT_EQ(mappableKeyCode(QStringLiteral("#")), 35);
  EXPECT_FALSE(mappableKeyCode(QStringLiteral("select")));
  // Digits are bound one at a time, so a number of two digits is no key name.
  EXPECT_FALSE(mappableKeyCode(QStringLiteral("10")));
}

// A page in miniature: a session, the sleep state and the key map.
class Host final : public KeyInputHost {
 public:
  std::shared_ptr<CoreSession> keySession() const override { return session; }
  bool isAsleep() const override { return asleep; }
  // Returns whether the host was asleep before the call, while wakes counts every call, including
  // those made when already awake.
  bool wake() override {
    ++wakes;
    const bool was = asleep;
    asleep = false;
    return was;
  }
  void sleep(bool forced) override {
    sleeps.push_back(forced);
    asleep = true;
  }
  bool textFieldFocused() const override { return textFocus; }
  // Empty in two cases: no binding for this physical key, or a binding whose name is unknown.
  // Either way KeyInput falls back to the key's default code.
  std::optional<int> mappedKeyCode(qint64 physical) const override {
    const auto it = keyMap.find(physical);
    if (it == keyMap.end()) return std::nullopt;
    return mappableKeyCode(it->second);
  }

  std::shared_ptr<ScriptedSession> scripted = std::make_shared<ScriptedSession>();
  // Shares ownership with scripted, which must be declared first because members initialise in
  // order. A test can reset this one to play without a session and still read the recorded calls.
  std::shared_ptr<CoreSession> session = scripted;
  bool asleep = false;
  bool textFocus = false;
  int wakes = 0;
  std::vector<bool> sleeps;
  std::map<qint64, QString> keyMap;
};

class KeyRouting : public testing::Test {
 protected:
  void SetUp() override { setAppClockForTesting(&clock); }
  // The clock is a member of the fixture, so the global pointer to it has to be cleared before the
  // fixture is destroyed.
  void TearDown() override { setAppClockForTesting(nullptr); }
  // True means the key was consumed, which is not the same as sent to the game: a waking key is
  // consumed too.
  bool down(const PcKey& k) { return input.onKey(KeyPhase::Down, k); }
  bool up(const PcKey& k) { return input.onKey(KeyPhase::Up, k); }
  const std::vector<std::string>& calls() { return host.scripted->calls; }

  ManualClock clock;
  Host host;
  // Keeps a pointer to host, so it is declared after it and destroyed before it.
  KeyInput input{&host};
};

TEST_F(KeyRouting, OneDownAndOneUpPerPressAndRepeatsStayQuiet) {
  const PcKey arrow = press(Qt::Key_Up, kScanUp);
  EXPECT_TRUE(down(arrow));
  EXPECT_TRUE(input.onKey(KeyPhase::Repeat, arrow));
  EXPECT_TRUE(input.onKey(KeyPhase::Repeat, arrow));
  EXPECT_TRUE(up(arrow));
  EXPECT_EQ(calls(), (std::vector<std::string>{"down -1", "up -1"}));
  // A key-up or repeat without its key-down travels on.
  EXPECT_FALSE(up(arrow));
  EXPECT_FALSE(input.onKey(KeyPhase::Repeat, arrow));
}

TEST_F(KeyRouting, TheKeyMapWinsAndKeyUpSendsTheStoredCode) {
  const PcKey enter = press(Qt::Key_Return, kScanEnter, QStringLiteral("\r"));
  host.keyMap[458792] = QStringLiteral("l");
  down(enter);
  host.keyMap.clear();  // the binding changes while the key is held
  // Still sends -6 although the map is now empty. Looking the code up again would send -5 and
  // leave -6 held in the game.
  up(enter);
  down(enter);
  up(enter);
  host.keyMap[458792] = QStringLiteral("no-such-key");
  // The unknown name yields no mapped code, so Enter keeps its default -5.
  down(enter);
  up(enter);
  EXPECT_EQ(calls(), (std::vector<std::string>{"down -6", "up -6", "down -5", "up -5", "down -5", "up -5"}));
}

TEST_F(KeyRouting, BackslashTogglesSleepAndNeverReachesTheGame) {
  const PcKey backslash = press(Qt::Key_Backslash, kScanBackslash, QStringLiteral("\\"));
  host.textFocus = true;  // also while a text field has the focus
  EXPECT_TRUE(down(backslash));
  EXPECT_TRUE(up(backslash));
  EXPECT_EQ(host.sleeps, std::vector<bool>{true});
  EXPECT_TRUE(down(backslash));
  EXPECT_FALSE(host.asleep);
  EXPECT_TRUE(up(backslash));
  EXPECT_TRUE(calls().empty());
  // Without a session nothing happens, not even sleep.
  host.session.reset();
  EXPECT_FALSE(down(backslash));
  EXPECT_EQ(host.sleeps.size(), 1u);
}

TEST_F(KeyRouting, ModifiersDoNotWakeAndTheWakingKeyIsNotSent) {
  host.asleep = true;
  EXPECT_FALSE(down(press(Qt::Key_Shift, kScanShift, QString(), Qt::ShiftModifier)));
  // A letter pressed with Control counts as a modifier combination and leaves the game asleep.
  EXPECT_FALSE(down(press(Qt::Key_C, 62, QStringLiteral("c"), Qt::ControlModifier)));
  EXPECT_TRUE(host.asleep);
  const PcKey a = press(Qt::Key_A, kScanA, QStringLiteral("a"));
  EXPECT_TRUE(down(a));
  EXPECT_FALSE(host.asleep);
  EXPECT_FALSE(up(a));  // its key-up is ignored: the press was never sent
  EXPECT_TRUE(calls().empty());
  (void)kScanControl;
}

TEST_F(KeyRouting, TextFieldsKeepTheirKeysButTheSoftKeysReachTheGame) {
  host.textFocus = true;
  EXPECT_FALSE(down(press(Qt::Key_A, kScanA, QStringLiteral("a"))));
  EXPECT_FALSE(down(press(Qt::Key_Return, kScanEnter, QStringLiteral("\r"))));
  EXPECT_TRUE(calls().empty());
  // F1 and F2 type nothing: the game's commands on the soft keys work from the field.
  const PcKey f2 = press(Qt::Key_F2, 68);
  EXPECT_TRUE(down(f2));
  EXPECT_TRUE(up(f2));
  EXPECT_EQ(calls(), (std::vector<std::string>{"down -7", "up -7"}));
  // A letter bound to a soft key still types into the field.
  host.keyMap[0x70004] = QStringLiteral("l");
  // The binding gives -6, the same code as F1, but this key carries text, and that decides in
  // favour of the field.
  EXPECT_FALSE(down(press(Qt::Key_A, kScanA, QStringLiteral("a"))));
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(KeyRouting, WheelNotchesArePairsReleasedAfter25Ms) {
  // Positive y is down (-2) here, the opposite sign to Qt's wheel delta.
  input.onWheel(0, 120);
  input.onWheel(0, 120);
  input.onWheel(0, 120);
  // Each new notch first releases the one before it, so three quick notches give two full pairs
  // and one key still down.
  EXPECT_EQ(calls(), (std::vector<std::string>{"down -2", "up -2", "down -2", "up -2", "down -2"}));
  clock.advance(24);
  EXPECT_EQ(calls().size(), 5u);
  clock.advance(1);
  EXPECT_EQ(calls().back(), "up -2");
  EXPECT_FALSE(input.pendingWheelKey());
  host.scripted->calls.clear();
  input.onWheel(-30, -30);  // a tie counts as vertical: up
  // The larger distance picks the axis: 50 against 10 is horizontal, and its sign picks -4 for
  // positive or -3 for negative.
  input.onWheel(50, 10);
  input.onWheel(-50, 10);
  clock.advance(25);
  EXPECT_EQ(calls(), (std::vector<std::string>{"down -1", "up -1", "down -4", "up -4", "down -3", "up -3"}));
}

TEST_F(KeyRouting, ReleasingAllKeysAlsoReleasesThePendingWheelKey) {
  down(press(Qt::Key_Up, kScanUp));
  input.onWheel(0, -120);
  input.releaseAllKeys(host.session);
  // The arrow and the wheel both stand for -1 but are tracked apart, so two downs get two ups.
  EXPECT_EQ(calls(), (std::vector<std::string>{"down -1", "down -1", "up -1", "up -1"}));
  // Well past the 25 ms release time: the pending timer must not add a third key-up.
  clock.advance(100);
  EXPECT_EQ(calls().size(), 4u);
  EXPECT_FALSE(input.anyKeyHeld());
}

TEST_F(KeyRouting, OnScreenKeysWakeFirstAndAlwaysSendTheirRelease) {
  host.asleep = true;
  input.onKeypadKey(53, true);  // only wakes
  // The release goes out although its press only woke the game, hence the lone "up 53" at the
  // start of the calls.
  input.onKeypadKey(53, false);
  input.onKeypadKey(50, true);
  EXPECT_TRUE(input.anyKeyHeld());
  input.onKeypadKey(50, false);
  EXPECT_EQ(calls(), (std::vector<std::string>{"up 53", "down 50", "up 50"}));
}

}  // namespace
