// The game settings page: the choices as values (screen size, custom size, resolution, keypad
// summary), the page's selections and what it stores, the play page's restart or resize after
// it closed (a spy on the core facade), and deleting saved data with another window running
// the game.
#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "play/game_settings_edit.h"
#include "play/play_windows.h"
#include "play/saved_data.h"
#include "play/ui/game_settings_page.h"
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

// Checks game settings at three levels: plain functions that turn a GameSettings into a choice and
// back, the settings page with its dialogs and toasts, and the play page's reaction once the
// settings page has closed. The page tests store settings through the library, work the page's
// controls, let events settle, and then read back the library, the disk or the fake core's record
// of starts and session calls. The deletion tests supply their own functions for finding and
// closing other windows, so no second process is needed.
GameSettings fixedSize(int w, int h) {
  GameSettings s;
  s.autoSize = false;
  s.width = w;
  s.height = h;
  return s;
}

}  // namespace

TEST(GameSettingsChoices, ScreenSizeSelection) {
  struct Case {
    GameSettings settings;
    const char* want;
  };
  // Only the size is set here and autoSize keeps its default, so the last case shows that the flag
  // wins over a stored 400 by 300, which would otherwise read as "custom".
  GameSettings automatic;
  automatic.width = 400;
  automatic.height = 300;
  const Case cases[] = {
      {fixedSize(240, 320), "240×320"},
      {fixedSize(480, 800), "480×800"},
      {fixedSize(400, 300), "custom"},
      {automatic, "auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(screenSizeChoice(c.settings), QString::fromUtf8(c.want));
  }
  // "auto" keeps the stored size, so "custom" proposes it again.
  const GameSettings back = withScreenSizeChoice(fixedSize(400, 300), QStringLiteral("auto"));
  EXPECT_TRUE(back.autoSize);
  EXPECT_EQ(QSize(back.width, back.height), QSize(400, 300));
  const GameSettings preset = withScreenSizeChoice(back, QStringLiteral("360×640"));
  EXPECT_FALSE(preset.autoSize);
  EXPECT_EQ(QSize(preset.width, preset.height), QSize(360, 640));
  // Without a size, "custom" returns the settings unchanged, here still 360 by 640; only a call
  // that passes a size, as below, stores one and turns autoSize off.
  EXPECT_EQ(withScreenSizeChoice(preset, QStringLiteral("custom")), preset);
  const GameSettings custom = withScreenSizeChoice(back, QStringLiteral("custom"), QSize(500, 500));
  EXPECT_FALSE(custom.autoSize);
  EXPECT_EQ(custom.width, 500);
}

TEST(GameSettingsChoices, CustomSizeParsesWholeNumbersAndClamps) {
  struct Case {
    const char *w, *h;
    std::optional<QSize> want;
  };
  // Surrounding spaces are accepted, and each side is clamped to 96 through 8192: 9000 becomes
  // 8192, while 50 and -5 become 96. A number too large for a 32-bit int is also clamped and not
  // refused. An empty side, a letter or a fraction refuses the whole pair.
  const Case cases[] = {
      {"240", "320", QSize(240, 320)}, {" 9000 ", "50", QSize(8192, 96)}, {"240", "", std::nullopt},
      {"24o", "320", std::nullopt},    {"2.5", "320", std::nullopt},      {"-5", "99999999999", QSize(96, 8192)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.w) + "x" + c.h);
    EXPECT_EQ(parseCustomScreenSize(QString::fromUtf8(c.w), QString::fromUtf8(c.h)), c.want);
  }
}

TEST(GameSettingsChoices, ResolutionAndKeypadSummary) {
  GameSettings s;
  s.autoBase = 400;
  // A stored base of 400 is reported as choice 0 and not as itself, whereas 320 below comes back
  // unchanged.
  EXPECT_EQ(autoBaseChoice(s), 0);
  s.autoBase = 320;
  EXPECT_EQ(autoBaseChoice(s), 320);

  GameSettings k;
  EXPECT_EQ(keypadSummary(k), QStringLiteral("Đang Hiện"));
  k.showKeypad = false;
  k.hiddenKeys = {QStringLiteral("c65:on"), QStringLiteral("c66")};  // extra keys do not count
  EXPECT_EQ(keypadSummary(k), QStringLiteral("Đang Tắt"));
  k.showKeypad = true;
  k.hiddenKeys = {QStringLiteral("5"), QStringLiteral("up"), QStringLiteral("#"), QStringLiteral("c65:on")};
  k.keyLayout = {{QStringLiteral("up"), QStringLiteral("5,5")}};
  // Four entries are hidden but "c65:on" is an extra key, so the count is 3; the single entry in
  // keyLayout is enough to add the last part.
  EXPECT_EQ(keypadSummary(k), QStringLiteral("Đang Hiện · Ẩn 3 Nút · Đã Sắp Xếp"));
}

class GameSettingsUi : public PageOverHost {
 protected:
  GameSettingsUi() : PageOverHost(QSize(520, 900)) {}
  void SetUp() override {
    PageOverHost::SetUp();
    // Saving a picture creates no folder and the result of save is not checked, so without this
    // the pictures would be missing while the tests still pass.
    QDir().mkpath(QStringLiteral(KV_PLAY_SHOTS));
  }
  void setSettings(const QString& id, const GameSettings& settings) {
    // Waiting here lets a test read the new settings back, or open a page on them, right after the
    // call.
    await(s.library->setGameSettings(id, settings));
  }
  // The game must still be in the library, because the lookup result is dereferenced directly.
  GameSettings settingsOf(const QString& id) { return s.library->findById(id)->settings; }
  GameSettingsPage* openPage(const QString& id) {
    return openOver<GameSettingsPage>([&](QWidget* base) { openGameSettingsPage(base, id); });
  }
  // Goes through the dialog as a user would: choose "custom", fill in both fields, press the save
  // button. The texts go in unparsed, so callers can pass sizes that are out of range or empty.
  void enterCustomSize(GameSettingsPage* page, const QString& w, const QString& h) {
    page->chooseScreenSize(QStringLiteral("custom"));
    settle();
    ASSERT_TRUE(dialog());
    // The fields are told apart by their order alone: the first is the width, the second the
    // height.
    const auto edits = dialog()->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    edits[0]->setText(w);
    edits[1]->setText(h);
    host->grab().save(QStringLiteral(KV_PLAY_SHOTS "/game-settings-custom-size.png"));
    ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Lưu")));
    settle();
  }
};

TEST_F(GameSettingsUi, CustomSizeIsClampedAndStored) {
  setSettings(QStringLiteral("gameA"), fixedSize(240, 320));
  GameSettingsPage* page = openPage(QStringLiteral("gameA"));
  ASSERT_TRUE(page);
  enterCustomSize(page, QStringLiteral("9000"), QStringLiteral("50"));
  EXPECT_EQ(QSize(settingsOf(QStringLiteral("gameA")).width, settingsOf(QStringLiteral("gameA")).height), QSize(8192, 96));
  EXPECT_FALSE(settingsOf(QStringLiteral("gameA")).autoSize);
  // An empty height changes nothing.
  enterCustomSize(page, QStringLiteral("240"), QString());
  // The width stays 8192 and does not become 240: a pair with one bad side is dropped whole, not
  // stored by halves.
  EXPECT_EQ(settingsOf(QStringLiteral("gameA")).width, 8192);
  enterCustomSize(page, QStringLiteral("240"), QStringLiteral("320"));
  EXPECT_EQ(screenSizeChoice(settingsOf(QStringLiteral("gameA"))), QStringLiteral("240×320"));
  // What reached library.json.
  await(s.library->save());
  // The save was awaited just before, so the file already holds the last accepted size, 240 by
  // 320.
  QFile f(s.path(QStringLiteral("library/library.json")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const Json list = Json::parse(f.readAll().toStdString());
  EXPECT_EQ(list[0]["settings"]["width"], 240);
  EXPECT_EQ(list[0]["settings"]["height"], 320);
}

TEST_F(GameSettingsUi, ShowsTheStoredChoicesAndAGoneGame) {
  setSettings(QStringLiteral("gameA"), fixedSize(400, 300));
  GameSettingsPage* page = openPage(QStringLiteral("gameA"));
  ASSERT_TRUE(page);
  // Fixed size: the scale mode row instead of the resolution row.
  bool scaleRow = false, resolutionRow = false;
  for (TextBlock* t : page->findChildren<TextBlock*>()) {
    // A row that does not apply may still exist as a hidden child, so only visible texts count.
    if (!t->isVisible()) continue;
    if (t->text() == QStringLiteral("Cách Hiển Thị")) scaleRow = true;
    if (t->text() == QStringLiteral("Độ Phân Giải")) resolutionRow = true;
  }
  EXPECT_TRUE(scaleRow);
  EXPECT_FALSE(resolutionRow);
  host->grab().save(QStringLiteral(KV_PLAY_SHOTS "/game-settings-fixed.png"));
  // Fresh settings have automatic size, so storing them must bring the resolution row back on the
  // page that is already open, without reopening it.
  GameSettings a;
  a.fps = 25;
  setSettings(QStringLiteral("gameA"), a);
  settle();
  resolutionRow = false;
  for (TextBlock* t : page->findChildren<TextBlock*>())
    if (t->isVisible() && t->text() == QStringLiteral("Độ Phân Giải")) resolutionRow = true;
  EXPECT_TRUE(resolutionRow);
  host->grab().save(QStringLiteral(KV_PLAY_SHOTS "/game-settings.png"));
  // The game disappears underneath an open page, which must stay alive and switch to its notice.
  await(s.library->remove(QStringLiteral("gameA")));
  settle();
  bool goneShown = false;
  for (TextBlock* t : page->findChildren<TextBlock*>())
    if (t->isVisible() && t->text() == QString::fromUtf16(kGameGoneText)) goneShown = true;
  EXPECT_TRUE(goneShown);
}

TEST_F(GameSettingsUi, AfterThePageANewFpsRestartsAndANewResolutionOnlyResizes) {
  PlayPlace place;
  auto* play = new PlayPage(&s.services, QStringLiteral("gameA"), false, place);
  host->setBase(play);
  host->show();
  settle();
  ASSERT_TRUE(waitUntil([&] { return play->controller().session() != nullptr; }));
  ASSERT_EQ(s.core.starts.size(), 1u);
  // Kept for the rest of the test: later checks compare the current session with it and read its
  // recorded calls and disposals after it has been replaced.
  auto first = s.core.sessions.back();

  // A new resolution: the same session, resized.
  QFuture<void> closed = openGameSettingsForPlay(play, play->controller());
  settle();
  // Starts from the stored settings and changes one field, so that nothing but the resolution can
  // explain what the play page does.
  GameSettings next = settingsOf(QStringLiteral("gameA"));
  next.autoBase = 240;
  setSettings(QStringLiteral("gameA"), next);
  auto* page = host->findChildren<GameSettingsPage*>().value(0);
  ASSERT_TRUE(page);
  page->goBack();
  // Outside an event loop a popped page is deleted only when asked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  await(closed);
  // The resize may come from the page's close or from a layout timer that saw the new setting
  // first: either way the session is resized to the new base, never restarted.
  const auto resizedToNewBase = [&] {
    for (const std::string& call : first->calls) {
      int w = 0, h = 0;
      // The base sets the shorter side, so the smaller of the two numbers must be 240; the longer
      // side follows the page's layout and is left open.
      if (std::sscanf(call.c_str(), "resize %dx%d", &w, &h) == 2 && std::min(w, h) == 240) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitUntil(resizedToNewBase)) << ::testing::PrintToString(first->calls);
  EXPECT_EQ(s.core.starts.size(), 1u);
  EXPECT_EQ(play->controller().session(), first);

  // A new frame rate: a fresh start with it.
  closed = openGameSettingsForPlay(play, play->controller());
  settle();
  // Read again so that the base of 240 from the first half is kept and the frame rate is the only
  // difference.
  next = settingsOf(QStringLiteral("gameA"));
  next.fps = 15;
  setSettings(QStringLiteral("gameA"), next);
  // Taking the first match works because the earlier settings page was really deleted above; if it
  // were still waiting for deletion, this could call goBack on the old one.
  host->findChildren<GameSettingsPage*>().value(0)->goBack();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  await(closed);
  // Both conditions are needed: a start is recorded when it is requested, and its session can
  // arrive later.
  ASSERT_TRUE(waitUntil([&] { return s.core.starts.size() == 2u && play->controller().session() != nullptr; }));
  EXPECT_EQ(s.core.starts[1].game.fps, 15);
  EXPECT_NE(play->controller().session(), first);
  EXPECT_GE(first->disposes, 1);
}

TEST_F(GameSettingsUi, DeletingRemovesTheRecordStoresAndStopsTheGame) {
  const QString rms = s.path(QStringLiteral("library/rms/gameA"));
  QDir().mkpath(rms);
  QFile store(rms + QStringLiteral("/scores.rms"));
  ASSERT_TRUE(store.open(QIODevice::WriteOnly));
  // One byte is enough to give the deletion something to find; closing the file writes it out
  // first.
  store.write("x");
  store.close();
  GameSettingsPage* page = openPage(QStringLiteral("gameA"));
  ASSERT_TRUE(page);
  // Reports no other window for any game, so closeAndWait is not needed and stays unset. It has to
  // be in place before the row is clicked.
  OtherGameWindows none;
  none.runningGame = [](const QString&) { return std::optional<InstanceRecord>(); };
  page->setOtherWindows(none);
  auto* row = page->findChild<PaintedButton*>(QStringLiteral("deleteDataRow"));
  ASSERT_TRUE(row);
  row->click();
  settle();
  ASSERT_TRUE(dialog());
  ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Xóa")));
  // The deletion runs asynchronously after the confirmation, and its toast marks the end, so the
  // folder is checked only afterwards.
  ASSERT_TRUE(waitUntil([] { return currentToast() != nullptr; }));
  EXPECT_EQ(currentToast()->text(), QStringLiteral("Đã Xóa Dữ Liệu: Game gameA"));
  EXPECT_EQ(currentToast()->type(), ToastType::Success);
  EXPECT_FALSE(QDir(rms).exists());

  // Nothing saved: says so.
  row = page->findChild<PaintedButton*>(QStringLiteral("deleteDataRow"));
  row->click();
  settle();
  ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Xóa")));
  // Waits for this exact text and not just for a toast, since the success toast of the first round
  // may still be showing.
  ASSERT_TRUE(waitUntil([] { return currentToast() && currentToast()->text() == QString::fromUtf16(kNoSavedDataToast); }));
}

TEST_F(GameSettingsUi, AnotherWindowThatDoesNotCloseKeepsTheData) {
  const QString rms = s.path(QStringLiteral("library/rms/gameB"));
  QDir().mkpath(rms);
  GameSettingsPage* page = openPage(QStringLiteral("gameB"));
  ASSERT_TRUE(page);
  QStringList asked;
  bool closes = false;
  OtherGameWindows others;
  others.runningGame = [](const QString& id) -> std::optional<InstanceRecord> {
    if (id != QStringLiteral("gameB")) return std::nullopt;
    InstanceRecord r;
    r.pid = 4242;
    return r;
  };
  others.closeAndWait = [&](const InstanceRecord& r) {
    asked << QString::number(r.pid);
    return readyFuture(closes);
  };
  page->setOtherWindows(others);
  page->findChild<PaintedButton*>(QStringLiteral("deleteDataRow"))->click();
  settle();
  ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Xóa")));
  ASSERT_TRUE(waitUntil([] { return currentToast() != nullptr; }));
  // The other window was asked once and refused, so the deletion must end with an error before it
  // touches the folder.
  EXPECT_EQ(asked, QStringList{QStringLiteral("4242")});
  EXPECT_EQ(currentToast()->text(), QString::fromUtf16(kDeleteFailedToast));
  EXPECT_EQ(currentToast()->type(), ToastType::Error);
  EXPECT_TRUE(QDir(rms).exists());

  // Once it closes, the data goes.
  closes = true;
  page->findChild<PaintedButton*>(QStringLiteral("deleteDataRow"))->click();
  settle();
  ASSERT_TRUE(clickButton(dialog(), QStringLiteral("Xóa")));
  ASSERT_TRUE(waitUntil([&] { return !QDir(rms).exists(); }));
  // The deletion ends (its last look at the folder) with the success toast.
  ASSERT_TRUE(waitUntil([] { return currentToast() && currentToast()->type() == ToastType::Success; }));
  // One request per attempt: the second deletion asks the window again and does not rely on the
  // first answer.
  EXPECT_EQ(asked.size(), 2);
}

TEST(SavedData, AnUnsafeIdIsRefusedAndNothingIsTouched) {
  Services s;
  // Records live in library/rms under the game's id, so "../keep" would lead from there to this
  // folder. It exists beforehand, so its survival shows that the id was refused and not merely
  // that nothing was found.
  const QString outside = s.path(QStringLiteral("library/keep"));
  QDir().mkpath(outside);
  EXPECT_EQ(await(deleteGameSavedData(&s.services, QStringLiteral("../keep"), {})), SavedDataDeletion::Failed);
  EXPECT_TRUE(QDir(outside).exists());
}
