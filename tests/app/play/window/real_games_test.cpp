// Real games on the real engine in a real window: Stars plays in fit mode between black bars,
// Sokoban's player walks with the arrow keys and its next-level command is reached through the
// canvas's soft keys, and OpenTTY's form takes a typed command. Skips when the games are missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include "play/play_windows.h"
#include "play/ui/game_canvas.h"
#include "play/ui/native_screen_view.h"
#include "play/ui/keypad_view.h"
#include "play/ui/play_keypad.h"
#include "play/ui/play_page.h"
#include "play_test_support.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/overlay_host.h"
#include "core_client/core_loader.h"
#include "test_paths.h"

using namespace playtest;

namespace {

// Runs shared jar files on the native core inside a full PlayPage and judges the result from
// canvas pixels, frame counts and the screen model. open() builds Services with one entry pointing
// at the jar, puts the page into an OverlayHost and shows it; the tests then wait with time
// limits, send input through the widgets and save pictures on the way. The core is loaded once for
// the process, while services and window belong to one test and are taken down in a fixed order. A
// test is skipped when the core is not native or its jar is absent.
QString game(const char* name) { return QStringLiteral(KV_SHARED_GAMES "/") + QString::fromLatin1(name); }

void shot(QWidget* w, const QString& name) {
  // QImage::save() does not create folders, so the target has to exist first.
  QDir().mkpath(QStringLiteral(KV_PLAY_SHOTS));
  w->grab().toImage().save(QStringLiteral(KV_PLAY_SHOTS "/real-") + name + QStringLiteral(".png"));
}

// The process's real core, loaded once.
GameCore* realCore() {
  // A function-local static runs its initialiser once, so later tests get the same core without
  // loading again. It is given qApp, which outlives the fixtures, and may take up to 30 s.
  static GameCore* core = [] {
    QFuture<GameCore*> f = loadCore(qApp);
    return await(f, 30000);
  }();
  return core;
}

class RealGame : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    // The theme is fixed before any widget is built, so the pictures do not depend on the
    // desktop's setting.
    themeController().setDark(false, false);
    setPlayWindows(&windows);
    core = realCore();
    if (!core->isNative()) GTEST_SKIP() << "kavrilo_core did not load";
  }
  void TearDown() override {
    window.reset();
    // GoogleTest still calls TearDown() after a skip in SetUp(), when services is null. The window
    // has gone first, so no page is using the sessions while they are stopped.
    if (services) await(services->running.stopAll(), 10000);
    setPlayWindows(nullptr);
  }
  // Returns null when the jar is absent. GTEST_SKIP() only returns from the function it stands in,
  // so the skip itself has to be made by the test.
  PlayPage* open(const char* jar, QSize size = {480, 640}) {
    if (!QFileInfo::exists(game(jar))) return nullptr;
    services = std::make_unique<Services>(QStringList{QStringLiteral("g1")});
    // The entry's jar is the shared file itself: nothing is copied into the library.
    services->library->updateEntry(QStringLiteral("g1"), [jar](const GameEntry& e) {
      return e.copyWith({.jarPath = game(jar)});
    });
    // The real core replaces the scripted one before the page is built, because the page starts
    // its session through these services.
    services->services.core = core;
    window = std::make_unique<OverlayHost>();
    window->resize(size);
    auto* page = new PlayPage(&services->services, QStringLiteral("g1"), false);
    window->setBase(page);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    page->setFocus();
    return page;
  }
  static bool hasFrame(PlayPage* page) { return !page->canvas()->image().isNull(); }
  // The deep copy keeps the picture that is compared from changing when the canvas shows a later
  // frame.
  static QImage frame(PlayPage* page) { return page->canvas()->image().copy(); }

  StandInPlayWindows windows;
  GameCore* core = nullptr;
  std::unique_ptr<Services> services;
  // Declared after services, so the window would be destroyed before them even without TearDown().
  std::unique_ptr<OverlayHost> window;
};

TEST_F(RealGame, StarsPlaysInFitModeBetweenBlackBars) {
  PlayPage* page = open("Stars.jar", {560, 700});
  if (!page) GTEST_SKIP() << "Stars.jar missing";
  ASSERT_TRUE(waitUntil([&] { return hasFrame(page); }, 20000));
  const quint64 first = page->canvas()->framesShown();
  // One frame could be a still picture; more than ten further ones show that the game keeps
  // drawing.
  ASSERT_TRUE(waitUntil([&] { return page->canvas()->framesShown() > first + 10; }, 20000));  // it moves
  QTest::qWait(300);
  shot(window.get(), "stars");
  const FrameRect r = page->canvas()->frameRect();
  const QImage grabbed = window->grab().toImage();
  // The sample lies one pixel from the edge, so it is taken only where the bar is at least 2 px
  // wide. With a narrower bar, or none, that pixel could belong to the game.
  if (r.left >= 2) {
    EXPECT_EQ(grabbed.pixelColor(1, grabbed.height() / 2), QColor(Qt::black));
  }
  if (r.top >= 2) {
    EXPECT_EQ(grabbed.pixelColor(grabbed.width() / 2, 1), QColor(Qt::black));
  }
  // Its soft keys come from the canvas's commands.
  waitUntil([&] { return page->screenLayer()->shownKind() == QLatin1String("canvas"); }, 5000);
  // The result of the wait is not checked: without soft keys the picture is merely taken five
  // seconds later.
  shot(window.get(), "stars-soft-keys");
}

TEST_F(RealGame, SokobansPlayerWalksWithTheArrowKeys) {
  PlayPage* page = open("Sokoban-preverified.jar");
  if (!page) GTEST_SKIP() << "Sokoban-preverified.jar missing";
  ASSERT_TRUE(waitUntil([&] { return hasFrame(page); }, 20000));
  // Any change of the frame counts as a step below, so the opening screens get time to come to
  // rest first.
  QTest::qWait(1500);
  shot(window.get(), "sokoban-start");
  bool moved = false;
  // A wall or a box can block a direction, so all four are tried until one changes the frame.
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up}) {
    const QImage before = frame(page);
    QTest::keyPress(page, key);
    QTest::qWait(120);
    QTest::keyRelease(page, key);
    waitUntil([&] { return frame(page) != before; }, 1500);
    if (frame(page) != before) {
      moved = true;
      break;
    }
  }
  shot(window.get(), "sokoban-walked");
  EXPECT_TRUE(moved);
  // The canvas's commands: the left soft key opens the menu, whose next-level command shows
  // the next level.
  if (waitUntil([&] { return page->screenLayer()->shownKind() == QLatin1String("canvas"); }, 5000)) {
    QList<AppButton*> buttons = page->screenLayer()->findChildren<AppButton*>();
    for (AppButton* b : buttons)
      if (b->isVisible() && b->label().contains(QStringLiteral("Menu"), Qt::CaseInsensitive)) b->click();
    waitUntil([&] { return page->screenLayer()->findChild<LcduiCommandMenu*>() != nullptr; }, 3000);
    shot(window.get(), "sokoban-menu");
    // frame() reads the canvas image and not the window, so the menu lying over it does not count
    // as a change; only the game's own drawing does.
    const QImage before = frame(page);
    bool chosen = false;
    if (auto* menu = page->screenLayer()->findChild<LcduiCommandMenu*>()) {
      for (PaintedButton* row : menu->findChildren<PaintedButton*>()) {
        const QString label = row->property("kvLabel").toString();
        if (label.contains(QStringLiteral("Next"), Qt::CaseInsensitive) || label.contains(QStringLiteral("Tiếp"), Qt::CaseInsensitive)) {
          row->click();
          chosen = true;
          // The click may close the menu and take its rows along, so the loop must not go on to
          // the next one.
          break;
        }
      }
    }
    EXPECT_TRUE(chosen);
    waitUntil([&] { return frame(page) != before; }, 3000);
    QTest::qWait(300);
    shot(window.get(), "sokoban-next-level");
    EXPECT_NE(frame(page), before);
  } else {
    ADD_FAILURE() << "Sokoban published no soft keys";
  }
}

TEST_F(RealGame, SokobansPlayerWalksWithTheOnScreenArrows) {
  PlayPage* page = open("Sokoban-preverified.jar", {480, 760});
  if (!page) GTEST_SKIP() << "Sokoban-preverified.jar missing";
  services->settings->update([](AppSettingsValues& v) { v.keypadOn = true; });
  page->keypad().refresh();
  // If the setting alone did not bring the keypad up after refresh(), it is toggled, so the test
  // goes on with it shown either way.
  if (!page->keypad().controller().keypadShown()) page->keypad().toggleKeypad();
  ASSERT_TRUE(waitUntil([&] { return hasFrame(page) && page->keypad().area()->isVisible(); }, 20000));
  QTest::qWait(1500);
  KeypadGrid* grid = page->keypad().area()->grid();
  bool moved = false;
  // right, left, down, up
  for (KeypadCell cell : {KeypadCell{2, 5}, KeypadCell{2, 3}, KeypadCell{3, 4}, KeypadCell{1, 4}}) {
    const QImage before = frame(page);
    // A cell is given as row, then column, around {2, 4}: {2, 5} lies to its right and {1, 4}
    // above it. The point is in the grid's own coordinates, as the mouse events go straight to the
    // grid.
    const QPoint at = grid->cellRect(cell).center().toPoint();
    QTest::mousePress(grid, Qt::LeftButton, {}, at);
    QTest::qWait(120);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, at);
    waitUntil([&] { return frame(page) != before; }, 1500);
    if (frame(page) != before) {
      moved = true;
      break;
    }
  }
  shot(window.get(), "sokoban-keypad-walked");
  EXPECT_TRUE(moved);
}

TEST_F(RealGame, OpenTtyDrawsItsScreensAndAnswersACommand) {
  PlayPage* page = open("OpenTTY-1.0.jar");
  if (!page) GTEST_SKIP() << "OpenTTY-1.0.jar missing";
  ASSERT_TRUE(waitUntil([&] { return page->screenLayer()->showsScreen(); }, 20000));
  QTest::qWait(500);
  shot(window.get(), "opentty-start");
  const QString kind = page->screenLayer()->shownKind();
  EXPECT_TRUE(kind == "form" || kind == "textbox" || kind == "list") << kind.toStdString();
  QList<LcduiTextField*> fields = page->screenLayer()->findChildren<LcduiTextField*>();
  ASSERT_FALSE(fields.isEmpty());
  LcduiTextField* field = fields.last();
  field->editor()->setFocus();
  QTest::keyClicks(field->editor(), "echo kavrilo");
  QTest::qWait(200);
  shot(window.get(), "opentty-typed");
  // Sent with the left soft key.
  const std::string before = page->screenLayer()->model().screen()->dump();
  // Stays false when the soft keys or the left button are not found, so the test fails here and
  // does not wait for an answer nobody asked for.
  bool pressed = false;
  if (auto* soft = page->screenLayer()->findChild<LcduiSoftKeys*>()) {
    if (AppButton* left = soft->button(0)) {
      left->click();
      pressed = true;
    }
  }
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(waitUntil([&] {
    // The model may have no screen for a moment while the game changes from one to another, so the
    // pointer is checked before dump().
    const auto& s = page->screenLayer()->model().screen();
    return s && s->dump().find("kavrilo") != std::string::npos && s->dump() != before;
  }, 5000));
  QTest::qWait(300);
  shot(window.get(), "opentty-answer");
}

}  // namespace
