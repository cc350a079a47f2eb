// The key mapping page: its table of phone keys, the names of PC keys, the capture dialog (any
// key, Escape cancels, nothing reaches the game meanwhile), the edits as they land in prefs.json,
// and the play page's use of the map.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

#include "play/key_mapping.h"
#include "play/play_windows.h"
#include "play/ui/key_mapping_page.h"
#include "kit/text_block.h"
#include "play/ui/play_page.h"
#include "play_test_support.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/overlay_host.h"

using namespace playtest;

namespace {

// X11 key codes (evdev + 8) and the HID usages they stand for.
constexpr quint32 kScanEnter = 36, kScanDigit1 = 10, kScanNumpad1 = 87, kScanEscape = 9, kScanTab = 23,
                  kScanW = 25, kScanUp = 111, kScanShift = 50, kScanF5 = 71;
// Each usage is 0x70000 plus the key's number on the HID keyboard page, so the digit 1 is 0x70000
// + 0x1E = 0x7001E, or 458782 in decimal. The map is keyed by these numbers, and the tests below
// compare both the codes themselves and their numeric order.
constexpr qint64 kHidEnter = 0x70028, kHidDigit1 = 0x7001E, kHidNumpad1 = 0x70059, kHidW = 0x7001A, kHidUp = 0x70052;

// Plays one full keystroke on whatever holds the focus. The events are sent directly, not queued,
// so their handlers have run when this returns; work they post still needs a settle(). A failed
// ASSERT here leaves only this helper, and the calling test goes on.
void press(quint32 scan, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_TRUE(target) << "no focus widget";
  // Qt offers a key as ShortcutOverride before it delivers the KeyPress. Events sent by hand skip
  // that step, so it is played here to keep the order a real keyboard gives.
  QKeyEvent shortcut(QEvent::ShortcutOverride, key, mods, scan, 0, 0, text);
  QApplication::sendEvent(target, &shortcut);
  QKeyEvent down(QEvent::KeyPress, key, mods, scan, 0, 0, text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, mods, scan, 0, 0, text);
  // The focus is asked for again because the press may have closed a dialog and moved it. The
  // release goes to the new holder, as it would on a desktop, and is dropped when nothing has the
  // focus.
  if (QWidget* now = QApplication::focusWidget()) QApplication::sendEvent(now, &up);
}

// The physical code is marked as known, so the naming and the map can rely on it. The keypad flag
// is what accompanies a numpad key: both 1 keys share the logical key and the text "1".
PcKey pcKey(int logical, qint64 physical, const QString& text = {}, bool keypad = false) {
  PcKey k;
  k.logical = logical;
  k.physical = physical;
  k.physicalKnown = true;
  k.text = text;
  k.keypad = keypad;
  return k;
}

// Waits for the pending write first, so the file holds the edits made so far. A file that can't be
// opened gives a default Json, so callers check for a key before they read below it.
Json prefsJson(Services& s) {
  await(s.settings->lastWrite());
  QFile f(s.path(QStringLiteral("prefs.json")));
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(f.readAll().toStdString());
}

}  // namespace

TEST(KeyMappingTable, TwentyFourRowsInOrderAndEveryIdGivesItsCode) {
  const QList<MappableKey>& keys = mappableKeys();
  ASSERT_EQ(keys.size(), 24);
  QStringList ids;
  for (const MappableKey& k : keys) {
    ids << k.id;
    SCOPED_TRACE(k.id.toStdString());
    EXPECT_EQ(mappableKeyCode(k.id), k.code);
  }
  // Comparing the joined ids checks the order as well as the content. No id contains a comma, so
  // two different lists can't give the same string.
  EXPECT_EQ(ids.join(u','), QStringLiteral("l,r,up,down,left,right,ok,1,2,3,4,5,6,7,8,9,0,*,#,del,/,+,-,."));
  EXPECT_EQ(keys[0].label, QStringLiteral("Phím Mềm Trái (L)"));
  EXPECT_EQ(keys[16].label, QStringLiteral("Phím 0"));
  // Seven navigation keys and the digits 1 to 9 come first, which puts 0 at index 16. Its code is
  // the character code of "0", 48.
  EXPECT_EQ(keys[16].code, 48);
  EXPECT_EQ(keys[19].label, QStringLiteral("Xóa (Del)"));
  // An unknown id gives an empty result and not some default code, so a caller can tell that the
  // stored id is of no use.
  EXPECT_FALSE(mappableKeyCode(QStringLiteral("zz")));
}

TEST(KeyMappingTable, PcKeyNames) {
  struct Case {
    PcKey key;
    const char16_t* want;
  };
  // The names come from several sources: "\r" and "\t" are not shown as text, "w" becomes "W", and
  // the keypad flag adds "Numpad". The last row has neither a logical key nor text, so its
  // physical code in hex, 0x70064, becomes the name "Phím 70064".
  const Case cases[] = {
      {pcKey(Qt::Key_Up, kHidUp), u"Mũi Tên Lên"},
      {pcKey(Qt::Key_Left, 0x70050), u"Mũi Tên Trái"},
      {pcKey(Qt::Key_Space, 0x7002C, QStringLiteral(" ")), u"Space"},
      {pcKey(Qt::Key_Return, kHidEnter, QStringLiteral("\r")), u"Enter"},
      {pcKey(Qt::Key_Enter, 0x70058, QStringLiteral("\r"), true), u"Numpad Enter"},
      {pcKey(Qt::Key_W, kHidW, QStringLiteral("w")), u"W"},
      {pcKey(Qt::Key_1, kHidDigit1, QStringLiteral("1")), u"1"},
      {pcKey(Qt::Key_1, kHidNumpad1, QStringLiteral("1"), true), u"Numpad 1"},
      {pcKey(Qt::Key_F5, 0x7003E), u"F5"},
      {pcKey(Qt::Key_Tab, 0x7002B, QStringLiteral("\t")), u"Tab"},
      {pcKey(0, 0x70064), u"Phím 70064"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.want).toStdString());
    EXPECT_EQ(pcKeyName(c.key), QString::fromUtf16(c.want));
  }
  // A modifier alone is a key like any other, named by its label.
  EXPECT_FALSE(pcKeyName(pcKey(Qt::Key_Shift, 0x700E1)).isEmpty());
  // "Phím " begins the fallback name built from the physical code, so its absence shows that Shift
  // was recognised.
  EXPECT_FALSE(pcKeyName(pcKey(Qt::Key_Shift, 0x700E1)).startsWith(QStringLiteral("Phím ")));
}

// The PC key's physical code is the key of the map and the phone key is part of the value. That
// gives a PC key one target at most, while several codes may carry the same phone key.
TEST(KeyMappingTable, OneBindingPerPcKeyAndSeveralPcKeysPerPhoneKey) {
  // A map that was never stored is nullopt, and the first binding turns it into a real one.
  KeyMap map = keyMapWithBinding(std::nullopt, kHidDigit1, QStringLiteral("1"), QStringLiteral("1"));
  // The same code again replaces its entry: 0x7001E leaves "1" and now belongs to "ok".
  map = keyMapWithBinding(map, kHidDigit1, QStringLiteral("ok"), QStringLiteral("1"));
  EXPECT_TRUE(bindingsOf(map, QStringLiteral("1")).isEmpty());
  ASSERT_EQ(bindingsOf(map, QStringLiteral("ok")).size(), 1);
  map = keyMapWithBinding(map, kHidW, QStringLiteral("up"), QStringLiteral("W"));
  map = keyMapWithBinding(map, kHidUp, QStringLiteral("up"), QStringLiteral("Mũi Tên Lên"));
  const auto up = bindingsOf(map, QStringLiteral("up"));
  ASSERT_EQ(up.size(), 2);
  EXPECT_EQ(up[0].first, kHidW);  // the map's order: by code
  EXPECT_EQ(up[1].first, kHidUp);
  map = keyMapWithout(map, kHidW);
  EXPECT_EQ(bindingsOf(map, QStringLiteral("up")).size(), 1);
  // Removing from a map that was never stored gives an empty map, so callers need no check of
  // their own.
  EXPECT_TRUE(keyMapWithout(std::nullopt, kHidW).empty());
}

class KeyMapping : public PageOverHost {
 protected:
  KeyMapping() : PageOverHost(QSize(520, 760)) {}
  void SetUp() override {
    PageOverHost::SetUp();
    // Saving a picture does not create its folder, so the folder must exist before the first grab.
    QDir().mkpath(QStringLiteral(KV_PLAY_SHOTS));
  }
  KeyMappingPage* openPage() {
    return openOver<KeyMappingPage>([](QWidget* base) { openKeyMappingPage(base); });
  }
  // Gives null for an id that has no row. The tests dereference the result at once, so they may
  // pass only ids from the table.
  KeyMappingRow* row(KeyMappingPage* page, const QString& id) {
    for (KeyMappingRow* r : page->rows())
      if (r->key().id == id) return r;
    return nullptr;
  }
  // "Gán" on the row, then the key.
  void bind(KeyMappingPage* page, const QString& id, quint32 scan, int key, const QString& text = {},
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The click opens the capture dialog, and settle() lets it appear and take the focus that
    // press() aims at. Without the dialog the key would go to the page itself, hence the check
    // before it is sent.
    row(page, id)->assignButton()->click();
    settle();
    ASSERT_TRUE(dialog());
    press(scan, key, text, mods);
    settle();
  }
};

TEST_F(KeyMapping, EmptyMapShowsDefaultsAndNoReset) {
  KeyMappingPage* page = openPage();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->rows().size(), 24);
  for (KeyMappingRow* r : page->rows()) EXPECT_TRUE(r->chipNames().isEmpty());
  // With nothing bound there is nothing to reset, so the button carries no action.
  EXPECT_FALSE(page->resetButton()->hasAction());
  // An unbound row names the PC keys that reach its phone key.
  auto shownText = [&](const QString& id) {
    // Joins the row's text blocks, so one comparison covers the label, the default line and the
    // absence of further text.
    QStringList texts;
    for (TextBlock* t : row(page, id)->findChildren<TextBlock*>()) texts << t->text();
    return texts.join(u'|');
  };
  EXPECT_EQ(shownText(QStringLiteral("l")), QStringLiteral("Phím Mềm Trái (L)|Mặc Định: F1"));
  EXPECT_EQ(shownText(QStringLiteral("5")), QStringLiteral("Phím 5|Mặc Định: 5, Numpad 5"));
  EXPECT_EQ(shownText(QStringLiteral("ok")), QStringLiteral("OK|Mặc Định: Enter, Numpad Enter"));
  }

TEST_F(KeyMapping, CaptureTakesAnyKeyAndPrefsHoldDecimalCodes) {
  KeyMappingPage* page = openPage();
  ASSERT_TRUE(page);
  bind(page, QStringLiteral("1"), kScanDigit1, Qt::Key_1, QStringLiteral("1"));
  // Key and text equal those of the binding before it; the scan code and the keypad modifier
  // differ. Both must survive as two chips on the same row.
  bind(page, QStringLiteral("1"), kScanNumpad1, Qt::Key_1, QStringLiteral("1"), Qt::KeypadModifier);
  bind(page, QStringLiteral("l"), kScanTab, Qt::Key_Tab, QStringLiteral("\t"));
  // A modifier pressed alone completes the capture; the dialog does not wait for a second key.
  bind(page, QStringLiteral("r"), kScanShift, Qt::Key_Shift, {}, Qt::ShiftModifier);
  bind(page, QStringLiteral("ok"), kScanF5, Qt::Key_F5);
  EXPECT_FALSE(dialog());
  // Chips follow the map's order by code: 0x7001E for the digit, then 0x70059 for the numpad.
  EXPECT_EQ(row(page, QStringLiteral("1"))->chipNames(), (QStringList{QStringLiteral("1"), QStringLiteral("Numpad 1")}));
  EXPECT_EQ(row(page, QStringLiteral("l"))->chipNames(), QStringList{QStringLiteral("Tab")});
  EXPECT_EQ(row(page, QStringLiteral("ok"))->chipNames(), QStringList{QStringLiteral("F5")});
  EXPECT_EQ(row(page, QStringLiteral("r"))->chipNames().size(), 1);
  EXPECT_TRUE(page->resetButton()->hasAction());

  const Json prefs = prefsJson(s);
  ASSERT_TRUE(prefs.contains("keyMap"));
  const Json& map = prefs["keyMap"];
  // Five captures made five entries, although they fill four rows, because "1" holds two of them.
  EXPECT_EQ(map.size(), 5u);
  ASSERT_TRUE(map.contains(std::to_string(kHidDigit1)));  // "458782"
  // "k" holds the id of the phone key and "n" the name shown on the chip, so the name is stored
  // along with the binding.
  EXPECT_EQ(map[std::to_string(kHidDigit1)]["k"], "1");
  EXPECT_EQ(map[std::to_string(kHidDigit1)]["n"], "1");
  EXPECT_EQ(map[std::to_string(kHidNumpad1)]["n"], "Numpad 1");
  EXPECT_TRUE(map.contains("458795"));  // Tab, 0x7002B

  // The same PC key bound again moves, without a word.
  bind(page, QStringLiteral("ok"), kScanDigit1, Qt::Key_1, QStringLiteral("1"));
  EXPECT_EQ(row(page, QStringLiteral("1"))->chipNames(), QStringList{QStringLiteral("Numpad 1")});
  // The digit comes before F5 though it was bound later, since 0x7001E is below 0x7003E.
  EXPECT_EQ(row(page, QStringLiteral("ok"))->chipNames(), (QStringList{QStringLiteral("1"), QStringLiteral("F5")}));
}

TEST_F(KeyMapping, EscapeAndCancelBindNothing) {
  KeyMappingPage* page = openPage();
  ASSERT_TRUE(page);
  bind(page, QStringLiteral("up"), kScanEscape, Qt::Key_Escape);
  EXPECT_FALSE(dialog());
  // An absent map and an empty one both mean that nothing is bound, so either passes.
  EXPECT_FALSE(s.settings->values().keyMap && !s.settings->values().keyMap->empty());
  row(page, QStringLiteral("up"))->assignButton()->click();
  settle();
  ASSERT_TRUE(dialog());
  host->grab().save(QStringLiteral(KV_PLAY_SHOTS "/key-capture.png"));
  for (AppButton* b : dialog()->findChildren<AppButton*>())
    if (b->label() == QStringLiteral("Hủy")) b->click();
  settle();
  EXPECT_FALSE(dialog());
  EXPECT_TRUE(row(page, QStringLiteral("up"))->chipNames().isEmpty());
  EXPECT_FALSE(s.settings->values().keyMap && !s.settings->values().keyMap->empty());
}

TEST_F(KeyMapping, RemoveResetAndChangesFromElsewhereRedraw) {
  KeyMappingPage* page = openPage();
  ASSERT_TRUE(page);
  bind(page, QStringLiteral("up"), kScanW, Qt::Key_W, QStringLiteral("w"));
  bind(page, QStringLiteral("up"), kScanUp, Qt::Key_Up);
  bind(page, QStringLiteral("5"), kScanEnter, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(row(page, QStringLiteral("up"))->chipNames(), (QStringList{QStringLiteral("W"), QStringLiteral("Mũi Tên Lên")}));
  host->grab().save(QStringLiteral(KV_PLAY_SHOTS "/key-mapping.png"));
  // The index counts the chips as shown. W, 0x7001A, stands before the up arrow, 0x70052, so 0
  // removes W.
  row(page, QStringLiteral("up"))->removeChip(0);
  settle();
  EXPECT_EQ(row(page, QStringLiteral("up"))->chipNames(), QStringList{QStringLiteral("Mũi Tên Lên")});
  // The up arrow on "up" and Enter on "5" remain.
  EXPECT_EQ(prefsJson(s)["keyMap"].size(), 2u);

  // Another window's change reaches this process as a settings change.
  s.settings->update([](AppSettingsValues& v) {
    v.keyMap = keyMapWithBinding(v.keyMap, 0x70004, QStringLiteral("#"), QStringLiteral("A"));
  });
  settle();
  EXPECT_EQ(row(page, QStringLiteral("#"))->chipNames(), QStringList{QStringLiteral("A")});

  page->resetButton()->click();
  settle();
  for (KeyMappingRow* r : page->rows()) EXPECT_TRUE(r->chipNames().isEmpty());
  EXPECT_FALSE(page->resetButton()->hasAction());
  // A reset removes the entry from the file; it does not leave an empty object behind.
  EXPECT_FALSE(prefsJson(s).contains("keyMap"));
}

TEST_F(KeyMapping, TheCaptureKeepsKeysFromARunningGame) {
  PlayPlace place;
  auto* play = new PlayPage(&s.services, QStringLiteral("gameA"), false, place);
  host->setBase(play);
  host->show();
  settle();
  // The session appears some time after the page is shown, so the test waits for it before it
  // looks at the core's list.
  ASSERT_TRUE(waitUntil([&] { return play->controller().session() != nullptr; }));
  auto session = s.core.sessions.back();
  play->setFocus();
  settle();
  askPcKey(play, QStringLiteral("Lên"));
  settle();
  ASSERT_TRUE(dialog());
  // Drops what the start of the game recorded, so whatever is in the list afterwards came from the
  // two presses.
  session->calls.clear();
  press(kScanUp, Qt::Key_Up);
  press(59, Qt::Key_Backslash, QStringLiteral("\\"));
  settle();
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(session->calls.empty()) << session->calls.front();
  EXPECT_FALSE(play->controller().isAsleep());
}

TEST_F(KeyMapping, PlayPageSendsTheMappedKeyAndDefaultsForUnknownPhoneKeys) {
  s.settings->update([](AppSettingsValues& v) {
    KeyMap map;
    map[kHidEnter] = KeyBinding{QStringLiteral("l"), QStringLiteral("Enter")};
    map[kHidW] = KeyBinding{QStringLiteral("nope"), QStringLiteral("W")};
    map[kHidUp] = KeyBinding{QStringLiteral("zz"), QStringLiteral("Mũi Tên Lên")};
    v.keyMap = map;
  });
  PlayPlace place;
  auto* play = new PlayPage(&s.services, QStringLiteral("gameA"), false, place);
  host->setBase(play);
  host->show();
  settle();
  ASSERT_TRUE(waitUntil([&] { return play->controller().session() != nullptr; }));
  auto session = s.core.sessions.back();
  play->setFocus();
  settle();
  session->calls.clear();
  press(kScanEnter, Qt::Key_Return, QStringLiteral("\r"));
  press(kScanW, Qt::Key_W, QStringLiteral("w"));
  press(kScanUp, Qt::Key_Up);
  // Enter is mapped to "l" and sends -6 in place of its default OK. W and the up arrow name phone
  // keys that don't exist, so they fall back to their defaults: 119, the character code of "w",
  // and -1.
  const std::vector<std::string> want = {"down -6", "up -6", "down 119", "up 119", "down -1", "up -1"};
  EXPECT_EQ(session->calls, want);
}
