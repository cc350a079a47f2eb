// The keypad settings pages: the default keypad and a game's keypad, the sheet's blocks, the
// template list, the hide/show grid, the key picker with its free cells, applying the default
// keypad to every game, and the per-game "Hiện Bàn Phím" switch reaching the play page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSlider>

#include "play/keypad_controller.h"
#include "play/play_windows.h"
#include "play/ui/keypad_settings_page.h"
#include "play/ui/keypad_view.h"
#include "play/ui/play_keypad.h"
#include "play/ui/play_page.h"
#include "play_test_support.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"
#include "kit/toast.h"

using namespace playtest;

namespace {

}  // namespace

// The groups are digits, capitals, small letters and the rest, so the letters run from c65 to c90
// and from c97 to c122.
TEST(KeyPicker, GroupsAndLine) {
  const auto groups = keyPickerGroups();
  ASSERT_EQ(groups.size(), 4);
  EXPECT_EQ(groups[0].first, QStringLiteral("Số"));
  EXPECT_EQ(groups[0].second.size(), 10);
  EXPECT_EQ(groups[1].second.first(), QStringLiteral("c65"));
  EXPECT_EQ(groups[2].second.last(), QStringLiteral("c122"));
  // 95 printable characters less 10 digits and 52 letters.
  EXPECT_EQ(groups[3].second.size(), 33);
  // A character that is already a standard key appears under its standard id, "*" or "/"; the
  // others use the form c43. A group can thus hold both kinds of id.
  EXPECT_TRUE(groups[3].second.contains(QStringLiteral("*")));
  EXPECT_TRUE(groups[3].second.contains(QStringLiteral("/")));
  EXPECT_TRUE(groups[3].second.contains(QStringLiteral("c43")));
  EXPECT_EQ(groups[3].second.first(), QStringLiteral("c32"));
  // With nothing stored, the 21 standard keys leave 15 of the 36 cells.
  EXPECT_EQ(keyPickerLine({}), QStringLiteral("Chạm Để Thêm/Bỏ · Còn 15 Ô Trống"));
}

class KeypadPages : public PageOverHost {
 protected:
  KeypadPages() : PageOverHost(QSize(520, 1100)) {}
  // nullopt opens the page for the default keypad, an id opens it for that game's own.
  DefaultKeypadPage* openPage(std::optional<QString> id) {
    return openOver<DefaultKeypadPage>([&](QWidget* base) { openKeypadSettingsPage(base, id); });
  }
  // Reads the library anew on each call, so a test sees what was saved and not what the page
  // holds. The game must still be in the library, since the result is dereferenced.
  GameSettings settingsOf(const QString& id) { return s.library->findById(id)->settings; }
  // Searches the open dialog on each call, so callers need not keep a chip across a tap. It gives
  // null when no dialog is open or the dialog has no chip for the id.
  KeyPickerChip* pickerChip(const QString& id) {
    if (!dialog()) return nullptr;
    for (KeyPickerChip* c : dialog()->findChildren<KeyPickerChip*>())
      if (c->keyId() == id) return c;
    return nullptr;
  }
};

TEST_F(KeypadPages, DefaultKeypadOnAFreshInstallation) {
  DefaultKeypadPage* page = openPage(std::nullopt);
  ASSERT_TRUE(page && page->sheet());
  // Until something is stored, the default keypad equals freshly constructed game settings.
  EXPECT_EQ(page->sheet()->settings(), GameSettings{});
  EXPECT_EQ(page->sheet()->selectedTemplateChip(), QStringLiteral("Mặc Định"));
  EXPECT_FALSE(page->sheet()->showAllButton()->isVisible());
  host->grab().save(shotPath(QStringLiteral("keypad-default")));
  page->sheet()->keypadSwitch()->toggle()->click();
  settle();
  // The sheet changes at once but the file is written later, so the test waits for the write
  // before it opens prefs.json.
  await(s.settings->lastWrite());
  QFile f(s.path(QStringLiteral("prefs.json")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const Json prefs = Json::parse(f.readAll().toStdString());
  ASSERT_TRUE(prefs.contains("keypadDefault"));
  EXPECT_EQ(prefs["keypadDefault"]["showKeypad"], false);
  EXPECT_FALSE(page->sheet()->settings().showKeypad);
}

TEST_F(KeypadPages, OpacitySliderStepsAndTitle) {
  DefaultKeypadPage* page = openPage(QStringLiteral("gameA"));
  ASSERT_TRUE(page && page->sheet());
  // The slider counts in whole tenths: 3 to 10 stand for an opacity of 0.3 to 1.0. Its lowest
  // position keeps the keys visible.
  QSlider* slider = page->sheet()->opacitySlider();
  EXPECT_EQ(slider->minimum(), 3);
  EXPECT_EQ(slider->maximum(), 10);
  EXPECT_EQ(page->sheet()->opacityTitle(), QStringLiteral("Độ Rõ Của Phím: 100%"));
  // A QSlider reports a change only when its value differs. It starts at 10, shown as 100%, so
  // even the first step to 3 is a change, and so is the return to 3 after the loop.
  for (int step = 3; step <= 10; ++step) {
    SCOPED_TRACE(step);
    slider->setValue(step);
    settle(4);
    EXPECT_DOUBLE_EQ(settingsOf(QStringLiteral("gameA")).keypadOpacity, step / 10.0);
  }
  slider->setValue(3);
  settle();
  EXPECT_EQ(page->sheet()->opacityTitle(), QStringLiteral("Độ Rõ Của Phím: 30%"));
}

TEST_F(KeypadPages, HideShowGridAndShowAll) {
  GameSettings g;
  // Two standard keys are hidden and one extra key is switched on, so the grid has to show both
  // kinds of entry from one set.
  g.hiddenKeys = {QStringLiteral("#"), QStringLiteral("5"), QStringLiteral("c65:on")};
  await(s.library->setGameSettings(QStringLiteral("gameA"), g));
  DefaultKeypadPage* page = openPage(QStringLiteral("gameA"));
  ASSERT_TRUE(page && page->sheet());
  HiddenKeysGrid* grid = page->sheet()->keysGrid();
  ASSERT_TRUE(grid->chip(QStringLiteral("#")) && grid->chip(QStringLiteral("5")) && grid->chip(QStringLiteral("c65")));
  EXPECT_FALSE(grid->chip(QStringLiteral("#"))->isShown());
  EXPECT_FALSE(grid->chip(QStringLiteral("#"))->isStruckThrough());  // a lone symbol
  EXPECT_TRUE(grid->chip(QStringLiteral("5"))->isStruckThrough());
  EXPECT_TRUE(grid->chip(QStringLiteral("c65"))->isShown());
  EXPECT_TRUE(page->sheet()->showAllButton()->isVisible());
  host->grab().save(shotPath(QStringLiteral("keypad-game")));

  grid->chip(QStringLiteral("up"))->tap();
  settle();
  EXPECT_TRUE(settingsOf(QStringLiteral("gameA")).hiddenKeys.contains(QStringLiteral("up")));
  // An extra key tapped leaves the keypad.
  page->sheet()->keysGrid()->chip(QStringLiteral("c65"))->tap();
  settle();
  // An extra key that is off has no chip in this grid, unlike a hidden standard key, which keeps
  // its chip so that it can be shown again.
  EXPECT_FALSE(page->sheet()->keysGrid()->chip(QStringLiteral("c65")));
  page->sheet()->keysGrid()->chip(QStringLiteral("5"))->tap();
  settle();
  // The set began as #, 5 and c65:on. The taps added "up" and took out c65:on and 5, which leaves
  // # and "up".
  EXPECT_EQ(settingsOf(QStringLiteral("gameA")).hiddenKeys, (std::set<QString>{QStringLiteral("#"), QStringLiteral("up")}));

  // "Hiện Hết" keeps the switched-on extra keys.
  g = settingsOf(QStringLiteral("gameA"));
  g.hiddenKeys.insert(QStringLiteral("c66:on"));
  // This change comes through the library and not through the sheet. The sheet has to take it in
  // before the click, or its own older set would overwrite c66:on.
  await(s.library->setGameSettings(QStringLiteral("gameA"), g));
  settle();
  page->sheet()->showAllButton()->click();
  settle();
  EXPECT_EQ(settingsOf(QStringLiteral("gameA")).hiddenKeys, std::set<QString>{QStringLiteral("c66:on")});
  // The button depends on hidden standard keys alone, so it goes away although c66:on is still in
  // the set.
  EXPECT_FALSE(page->sheet()->showAllButton()->isVisible());
}

TEST_F(KeypadPages, KeyPickerCountsFreeCellsAndRefusesAFullKeypad) {
  GameSettings g;
  // c65 to c79 take the 15 cells that the 21 standard keys leave, so the keypad is full.
  for (int c = 65; c < 65 + 15; ++c) g.hiddenKeys.insert(QStringLiteral("c%1:on").arg(c));
  await(s.library->setGameSettings(QStringLiteral("gameA"), g));
  DefaultKeypadPage* page = openPage(QStringLiteral("gameA"));
  ASSERT_TRUE(page && page->sheet());
  ASSERT_TRUE(clickButton(page, QStringLiteral("Phím")));
  settle();
  ASSERT_TRUE(dialog());
  bool lineShown = false;
  for (TextBlock* t : dialog()->findChildren<TextBlock*>())
    if (t->text() == QStringLiteral("Chạm Để Thêm/Bỏ · Còn 0 Ô Trống")) lineShown = true;
  EXPECT_TRUE(lineShown);
  ASSERT_TRUE(pickerChip(QStringLiteral("c97")));
  // c97 is offered although there is no room for it; the refusal comes with the tap.
  EXPECT_FALSE(pickerChip(QStringLiteral("c97"))->isSelected());
  EXPECT_TRUE(pickerChip(QStringLiteral("c65"))->isSelected());
  pickerChip(QStringLiteral("c97"))->tap();
  settle();
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->text(), QString::fromUtf16(kKeypadFullToast));
  EXPECT_EQ(currentToast()->type(), ToastType::Warning);
  // Comparing the whole settings shows that the refused tap saved nothing, neither the new key nor
  // any side change.
  EXPECT_EQ(settingsOf(QStringLiteral("gameA")), g);
  host->grab().save(shotPath(QStringLiteral("keypad-picker")));

  // One removed frees one cell; the next extra key fits.
  pickerChip(QStringLiteral("c65"))->tap();
  settle();
  // Taking out an extra key removes its ":on" entry, which is what gives the cell back.
  EXPECT_FALSE(settingsOf(QStringLiteral("gameA")).hiddenKeys.contains(QStringLiteral("c65:on")));
  pickerChip(QStringLiteral("c97"))->tap();
  settle();
  EXPECT_TRUE(settingsOf(QStringLiteral("gameA")).hiddenKeys.contains(QStringLiteral("c97:on")));
  EXPECT_TRUE(pickerChip(QStringLiteral("c97"))->isSelected());
  // A standard key: "5" hides and shows again.
  pickerChip(QStringLiteral("5"))->tap();
  settle();
  // A standard key works the other way round: its id is added to hide it and removed to show it.
  EXPECT_TRUE(settingsOf(QStringLiteral("gameA")).hiddenKeys.contains(QStringLiteral("5")));
  EXPECT_FALSE(pickerChip(QStringLiteral("5"))->isSelected());
  pickerChip(QStringLiteral("5"))->tap();
  settle();
  EXPECT_FALSE(settingsOf(QStringLiteral("gameA")).hiddenKeys.contains(QStringLiteral("5")));
  ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Xong")));
  settle();
  EXPECT_FALSE(dialog());
}

TEST_F(KeypadPages, TemplatesFollowTheSheetAndDeletingLeavesCustom) {
  // Template T used by games A and B.
  GameSettings t;
  // The game carries the template's name as well as its own copy of the layout. The name ties it
  // to later changes of T, and the copy is what remains when T is deleted.
  t.keyTemplate = QStringLiteral("T");
  t.keyLayout = {{QStringLiteral("up"), QStringLiteral("5,5")}};
  // The template gets the same layout and the medium key size, so the change to large below can be
  // told apart in T and in both games.
  updateKeypadTemplate(*s.settings, QStringLiteral("T"), {{QStringLiteral("up"), QStringLiteral("5,5")}}, std::set<QString>{},
                       KeySize::medium);
  await(s.library->setGameSettings(QStringLiteral("gameA"), t));
  await(s.library->setGameSettings(QStringLiteral("gameB"), t));
  DefaultKeypadPage* page = openPage(QStringLiteral("gameA"));
  ASSERT_TRUE(page && page->sheet());
  EXPECT_EQ(page->sheet()->templateChips(), (QStringList{QStringLiteral("Mặc Định"), QStringLiteral("T")}));
  EXPECT_EQ(page->sheet()->selectedTemplateChip(), QStringLiteral("T"));

  // A new key size reaches T and the other game using it.
  page->sheet()->apply(page->sheet()->settings().copyWith({.keySize = KeySize::large}));
  settle();
  EXPECT_EQ(settingsOf(QStringLiteral("gameA")).keySize, KeySize::large);
  // gameB was never opened here. The new size reaches it because it names the same template as the
  // game being edited.
  EXPECT_EQ(settingsOf(QStringLiteral("gameB")).keySize, KeySize::large);
  EXPECT_EQ(s.settings->values().keypadTemplates->first().keySize, KeySize::large);

  // Deleting asks first; the template goes only after the button in the dialog is clicked.
  page->sheet()->deleteTemplateChip(QStringLiteral("T"));
  settle();
  ASSERT_TRUE(dialog());
  ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Xóa")));
  settle();
  EXPECT_TRUE(s.settings->values().keypadTemplates->isEmpty());
  // The game still has "up" on 5,5, which matches neither the default keypad nor a remaining
  // template, so the sheet calls it custom.
  EXPECT_EQ(page->sheet()->selectedTemplateChip(), QStringLiteral("Tùy Chỉnh"));
  // Back to the default keypad.
  page->sheet()->chooseTemplateChip(QStringLiteral("Mặc Định"));
  settle();
  EXPECT_EQ(page->sheet()->selectedTemplateChip(), QStringLiteral("Mặc Định"));
  // Choosing the default clears both the layout and the template's name, so the game is no longer
  // tied to a template.
  EXPECT_TRUE(settingsOf(QStringLiteral("gameA")).keyLayout.empty());
  EXPECT_FALSE(settingsOf(QStringLiteral("gameA")).keyTemplate);
}

TEST_F(KeypadPages, ApplyDefaultKeypadToAll) {
  s.settings->update([](AppSettingsValues& v) {
    GameSettings d;
    d.keySize = KeySize::small;
    d.haptics = true;
    d.hiddenKeys = {QStringLiteral("9")};
    v.keypadDefault = d;
  });
  GameSettings own;
  // The frame rate is no keypad setting and the key height is one, so this game shows where the
  // line is drawn when the default is applied.
  own.fps = 20;
  own.keyHeight = 50.0;
  await(s.library->setGameSettings(QStringLiteral("gameB"), own));
  DefaultKeypadPage* page = openPage(std::nullopt);
  ASSERT_TRUE(page);
  ASSERT_TRUE(clickButton(page, QStringLiteral("Áp Dụng Cho Mọi Game")));
  settle();
  ASSERT_TRUE(dialog());
  ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Áp Dụng")));
  // The games are saved one way or another after the click returns, so the test waits for the
  // toast that reports the number of games.
  ASSERT_TRUE(waitUntil([] { return currentToast() && currentToast()->text() == QStringLiteral("Đã Áp Dụng Cho 3 Game"); }));
  for (const QString& id : {QStringLiteral("gameA"), QStringLiteral("gameB"), QStringLiteral("gameC")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(settingsOf(id).keySize, KeySize::small);
    EXPECT_TRUE(settingsOf(id).haptics);
    // The default sets no key height, and that absence is applied too: the 50 that gameB had is
    // cleared, not kept.
    EXPECT_FALSE(settingsOf(id).keyHeight);
  }
  // Settings outside the keypad survive, so the default is merged into the game's settings and
  // does not replace them.
  EXPECT_EQ(settingsOf(QStringLiteral("gameB")).fps, 20);
}

// Uses no fixture because the library must be empty. The services are declared before the host, so
// the host and its widgets are destroyed first, while the services they use still exist.
TEST(KeypadPagesEmpty, ApplyToAllWithoutGames) {
  ensureAppFonts();
  Services s(QStringList{});
  auto host = std::make_unique<OverlayHost>();
  host->resize(480, 700);
  AppScope::attach(host.get(), &s.services);
  host->setBase(new QWidget());
  host->show();
  applyDefaultKeypadToAll(host->base());
  settle();
  ASSERT_TRUE(currentToast());
  // With no games the call ends in this toast at once, without the confirmation that the page's
  // button brings up otherwise.
  EXPECT_EQ(currentToast()->text(), QStringLiteral("Thư Viện Chưa Có Game"));
}

TEST_F(KeypadPages, TheGamesSwitchShowsAndHidesThePlayPagesKeypad) {
  // The general switch must be on as well. The game's own switch is on by default, so the keypad
  // is visible before the test turns it off.
  s.settings->update([](AppSettingsValues& v) { v.keypadOn = true; });
  PlayPlace place;
  auto* play = new PlayPage(&s.services, QStringLiteral("gameA"), false, place);
  host->setBase(play);
  host->show();
  settle();
  ASSERT_TRUE(waitUntil([&] { return play->controller().session() != nullptr; }));
  auto* area = play->findChild<KeypadArea*>();
  ASSERT_TRUE(area);
  ASSERT_TRUE(waitUntil([&] { return area->isVisible(); }));
  openKeypadSettingsPage(play, QStringLiteral("gameA"));
  settle();
  // value(0) gives null on an empty list, so a page that failed to open ends in the ASSERT below
  // and not in a bad index.
  DefaultKeypadPage* page = host->findChildren<DefaultKeypadPage*>().value(0);
  ASSERT_TRUE(page && page->sheet());
  page->sheet()->keypadSwitch()->toggle()->click();
  settle();
  EXPECT_FALSE(settingsOf(QStringLiteral("gameA")).showKeypad);
  page->goBack();
  settle();
  // The play page follows the game's saved setting while it runs; it is neither rebuilt nor
  // restarted between the two switches.
  EXPECT_FALSE(area->isVisible());
  openKeypadSettingsPage(play, QStringLiteral("gameA"));
  settle();
  page = host->findChildren<DefaultKeypadPage*>().value(0);
  ASSERT_TRUE(page && page->sheet());
  page->sheet()->keypadSwitch()->toggle()->click();
  settle();
  page->goBack();
  // Outside an event loop a popped page is deleted only when asked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  // The second trip turned the switch on again, and the same keypad area comes back.
  EXPECT_TRUE(area->isVisible());
  // The focus is the game's again.
  EXPECT_EQ(QApplication::focusWidget(), play);
}

TEST_F(KeypadPages, AGameRemovedWhileOpen) {
  DefaultKeypadPage* page = openPage(QStringLiteral("gameC"));
  ASSERT_TRUE(page && page->sheet());
  // The game goes away beneath the open page, which must replace the sheet with a message and not
  // read settings that no longer exist.
  await(s.library->remove(QStringLiteral("gameC")));
  settle();
  // Only a visible text counts, so a message that is present but hidden would not pass.
  bool gone = false;
  for (TextBlock* t : page->findChildren<TextBlock*>())
    if (t->isVisible() && t->text() == QStringLiteral("Game Không Còn Trong Thư Viện")) gone = true;
  EXPECT_TRUE(gone);
}
