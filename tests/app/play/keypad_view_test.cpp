// The on-screen keypad offscreen: pointers counted per key, keys released once when they go,
// the rows laid out, arrange-mode drags, and the keypad on the play page (below and beside the
// game, its keys reaching the game, arrange mode with its window growth, saving layouts and
// templates into library.json and prefs.json).
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "play/keypad_controller.h"
#include "play/play_windows.h"
#include "play/ui/game_route.h"
#include "play/play_geometry.h"
#include "play/ui/keypad_view.h"
#include "play/ui/play_keypad.h"
#include "play/ui/play_page.h"
#include "play/ui/tool_icon_button.h"
#include "play_test_support.h"
#include "startup/window_geometry.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/overlay_host.h"

using namespace playtest;

namespace {

// Turns the grid's callbacks into short text lines, so a test compares a whole sequence at once
// and an extra, lost or misordered event fails it. The lambdas capture `this`, so the recorder has
// to stay where it is for as long as the grid may still call back.
struct Recorder {
  std::vector<std::string> keys;
  std::vector<std::string> moves;
  void attach(KeypadGrid& grid) {
    grid.setOnKey([this](int code, bool down) { keys.push_back((down ? "down " : "up ") + std::to_string(code)); });
    grid.setOnMove([this](const QString& id, KeypadCell c) {
      moves.push_back(id.toStdString() + " " + keyCellText(c).toStdString());
    });
  }
};

class Grid : public testing::Test {
 protected:
  // The recorder is attached before the first setInputs, so nothing the grid sends from then on
  // goes unlogged. The size is set because centre() takes its points from cellRect, which depends
  // on the grid's width.
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    grid = std::make_unique<KeypadGrid>();
    rec.attach(*grid);
    grid->resize(360, 300);
    grid->setInputs({});
  }
  // Asks the grid for the rectangle at the time of the call, so the point follows the layout then
  // in force, including rows that have moved up. Rows and columns count from 0.
  QPointF centre(int row, int column) const { return grid->cellRect({row, column}).center(); }
  std::unique_ptr<KeypadGrid> grid;
  Recorder rec;
};

TEST_F(Grid, TwoPointersOnOneKeyGiveOnePressAndOneRelease) {
  grid->pointerDown(1, centre(2, 4));  // ok
  grid->pointerDown(2, centre(2, 4));
  EXPECT_EQ(grid->pressCount("ok"), 2);
  // The empty position shows that a release is matched by pointer id and not by where it happens.
  // Pointer 2 still holds the key, so the count falls from 2 to 1 and no "up" is sent yet.
  grid->pointerUp(1, {});
  EXPECT_EQ(rec.keys, (std::vector<std::string>{"down -5"}));
  grid->pointerCancel(2);  // a cancel lets go like an up
  EXPECT_EQ(rec.keys, (std::vector<std::string>{"down -5", "up -5"}));
  // Pointer 2 has already been cancelled and pointer 7 never pressed. Neither may push the count
  // below zero or send a second "up", so the log stays at two lines.
  grid->pointerUp(2, {});  // a release without a press
  grid->pointerCancel(7);
  EXPECT_EQ(rec.keys.size(), 2u);
}

TEST_F(Grid, RealMouseEventsPressAndReleaseTheKeyUnderThePointer) {
  grid->show();
  QTest::mousePress(grid.get(), Qt::LeftButton, {}, centre(1, 4).toPoint());  // up
  // The release lands far from the pressed key, yet "up -1" is expected: the key that went down is
  // the one that comes up, whatever lies under the pointer by then.
  QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, QPoint(1, 1));  // released anywhere
  EXPECT_EQ(rec.keys, (std::vector<std::string>{"down -1", "up -1"}));
}

// A press shrinks the key's face to 0.94 over 70 ms and a release brings it back; in arrange
// mode the cell a key may drop on grows to 1.06 over 90 ms and shrinks back when left.
TEST_F(Grid, PressAndDropHoverScalesAnimate) {
  grid->show();
  grid->pointerDown(1, centre(2, 1));  // 5
  // Read right after the press, before the event loop has had time to advance the animation. A
  // face that jumped straight to 0.94 would fail here.
  EXPECT_GT(grid->keyScale(QStringLiteral("5")), 0.98) << "the press starts from the face's size";
  EXPECT_TRUE(grid->animating());
  // The exact comparison is intended: the animation has to end on its target value and not merely
  // close to it. The next line checks that a key which isn't pressed keeps its full size.
  ASSERT_TRUE(waitUntil([&] { return grid->keyScale(QStringLiteral("5")) == kPressedKeyScale; }));
  EXPECT_EQ(grid->keyScale(QStringLiteral("8")), 1.0);
  grid->pointerUp(1, {});
  // The way back starts from the pressed size, so just after the release the scale is still near
  // 0.94 and not yet 1.0.
  EXPECT_LT(grid->keyScale(QStringLiteral("5")), 0.96);
  ASSERT_TRUE(waitUntil([&] { return grid->keyScale(QStringLiteral("5")) == 1.0; }));
  // Waits for the press animation to finish before arrange mode starts, so the scales read below
  // come from the drop hover alone.
  ASSERT_TRUE(waitUntil([&] { return !grid->animating(); }));

  KeypadGridInputs in;
  in.arranging = true;
  grid->setInputs(in);
  grid->pointerDown(-1, centre(2, 1));
  grid->pointerMove(-1, centre(5, 5));
  // Row 5 exists only in arrange mode, and this cell of it is empty. The next target, {3, 1},
  // holds key 8, so the hover is checked on both an empty and an occupied cell.
  ASSERT_EQ(grid->dropCell(), (KeypadCell{5, 5}));
  ASSERT_TRUE(waitUntil([&] { return grid->cellScale({5, 5}) == kDropHoverScale; }));
  grid->pointerMove(-1, centre(3, 1));
  // Both conditions sit in one wait because the cell left behind shrinks while the new one grows,
  // and either may finish first.
  ASSERT_TRUE(waitUntil([&] { return grid->cellScale({5, 5}) == 1.0 && grid->cellScale({3, 1}) == kDropHoverScale; }));
  grid->pointerUp(-1, centre(3, 1));
  ASSERT_TRUE(waitUntil([&] { return grid->cellScale({3, 1}) == 1.0; }));
}

TEST_F(Grid, AKeyThatGoesWhileHeldIsReleasedOnce) {
  // Ways for key 5 to vanish from under two pointers that hold it. Whichever it is, the log must
  // show one "down" and one "up": a missing "up" would leave the key stuck in the game, and the
  // late pointer releases must not add another.
  struct Case {
    const char* name;
    std::function<void(KeypadGrid&)> change;
  } cases[] = {
      {"hidden", [](KeypadGrid& g) {
         // Starts from the grid's current inputs and changes one field, so the release can be put
         // down to that change and not to another setting being reset.
         KeypadGridInputs in = g.inputs();
         in.hiddenKeys = {QStringLiteral("5")};
         g.setInputs(in);
       }},
      {"arrange mode starts", [](KeypadGrid& g) {
         KeypadGridInputs in = g.inputs();
         in.arranging = true;
         g.setInputs(in);
       }},
      {"moved under another key", [](KeypadGrid& g) {
         KeypadGridInputs in = g.inputs();
         // Layout entries are key id and "row,column". Sending 8 to "2,1" puts it in the cell
         // where 5 is being held, so the pointers now rest on a different key.
         in.layout = {{QStringLiteral("8"), QStringLiteral("2,1")}};
         g.setInputs(in);
       }},
      {"the keypad hides", [](KeypadGrid& g) { g.hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the case before left behind (hidden key, arrange mode, layout, hidden grid). The
    // log is cleared after that, so it holds only what this case sends.
    grid->setInputs({});
    grid->show();
    rec.keys.clear();
    grid->pointerDown(1, centre(2, 1));  // 5
    grid->pointerDown(2, centre(2, 1));
    c.change(*grid);
    grid->pointerUp(1, {});
    grid->pointerUp(2, {});
    EXPECT_EQ(rec.keys, (std::vector<std::string>{"down 53", "up 53"}));
  }
  // The keypad going away while a key is held.
  grid->setInputs({});
  rec.keys.clear();
  grid->pointerDown(1, centre(0, 0));
  // Destroys the grid while the key is down. The "up" has to be sent on the way out, while the
  // recorder still exists. `grid` is null from here on, so nothing may use it later in this test.
  grid.reset();
  EXPECT_EQ(rec.keys, (std::vector<std::string>{"down -6", "up -6"}));
}

TEST_F(Grid, RowsWithoutShownKeysAreLeftOutOutsideArrangeMode) {
  // Height of a key at the default size and the gap between rows. Five rows have four gaps between
  // them: 5 * 48 + 4 * 6 = 264.
  const double h = 48, g = 6;
  EXPECT_EQ(grid->shownRows(), (QList<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(grid->gridHeight(), int(5 * h + 4 * g));
  KeypadGridInputs in;
  in.hiddenKeys = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
  grid->setInputs(in);
  // Row 1 holds 1, 2, 3 and "up". With the digits hidden "up" is still there, so the row stays and
  // the hidden keys leave empty cells that answer with no id.
  EXPECT_EQ(grid->shownRows(), (QList<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(grid->buttonAt({1, 0}).isEmpty());
  EXPECT_EQ(grid->buttonAt({1, 4}), "up");
  in.hiddenKeys.insert(QStringLiteral("up"));
  grid->setInputs(in);
  // Hiding the last key of row 1 drops the whole row. Row numbers don't shift: row 2 is still
  // called 2 but now starts at 48 + 6 = 54, where row 1 was.
  EXPECT_EQ(grid->shownRows(), (QList<int>{0, 2, 3, 4}));
  EXPECT_EQ(grid->cellRect({2, 0}).top(), h + g);  // row 2 moved up
  in.arranging = true;
  grid->setInputs(in);
  // Arrange mode shows all six rows, hidden keys or not, so that a key can be dropped in a row
  // that is otherwise left out.
  EXPECT_EQ(grid->shownRows(), (QList<int>{0, 1, 2, 3, 4, 5}));
  for (const QString& id : baseKeypadKeyIds()) in.hiddenKeys.insert(id);
  in.arranging = false;
  grid->setInputs(in);
  // With no rows the height must be exactly 0. Plain use of rows * height + (rows - 1) * gap would
  // give -6.
  EXPECT_EQ(grid->gridHeight(), 0);
  in = {};
  in.keySize = KeySize::small;
  in.opacity = 0.1;
  grid->setInputs(in);
  // An opacity below the lower limit is raised to 0.3, and inputs() returns the corrected value
  // rather than the 0.1 passed in.
  EXPECT_EQ(grid->inputs().opacity, 0.3);
  // Small keys are 40 high but keep the gap of 6: 200 + 24 = 224.
  EXPECT_EQ(grid->gridHeight(), 5 * 40 + 4 * 6);
}

TEST_F(Grid, TheSideColumnUsesFivePixelGaps) {
  KeypadGridInputs in;
  in.beside = true;
  grid->setInputs(in);
  grid->resize(300, 300);
  // Six columns have five gaps between them, 25 px in all, so a width of 300 leaves 275 / 6, about
  // 45.8 px for a key. Column 1 then starts one key and one gap in, at about 50.8.
  EXPECT_DOUBLE_EQ(grid->cellRect({0, 0}).width(), (300.0 - 25) / 6);
  EXPECT_DOUBLE_EQ(grid->cellRect({0, 1}).left(), (300.0 - 25) / 6 + 5);
}

TEST_F(Grid, ArrangeModeDragsAKeyWithAFloatingFaceAndDropsItOnAnotherCell) {
  KeypadGridInputs in;
  in.arranging = true;
  grid->setInputs(in);
  grid->show();
  // 5 onto 8: a drop on another key's cell.
  QTest::mousePress(grid.get(), Qt::LeftButton, {}, centre(2, 1).toPoint());
  // A move of three pixels each way is already enough to pick the key up and show its floating
  // face. The drop target is checked only after the next move.
  QTest::mouseMove(grid.get(), (centre(2, 1) + QPointF(3, 3)).toPoint());
  EXPECT_EQ(grid->draggedKey(), "5");
  EXPECT_TRUE(grid->floatingFace());
  QTest::mouseMove(grid.get(), centre(3, 1).toPoint());
  EXPECT_EQ(grid->dropCell(), (KeypadCell{3, 1}));
  QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, centre(3, 1).toPoint());
  EXPECT_EQ(rec.moves, (std::vector<std::string>{"5 3,1"}));
  EXPECT_TRUE(grid->draggedKey().isEmpty());
  // Its own cell is refused; an empty cell takes it.
  grid->pointerDown(-1, centre(2, 1));
  grid->pointerMove(-1, centre(2, 1) + QPointF(1, 0));
  // A move of one pixel stays inside the key's own cell, which isn't a target. Letting go there
  // reports nothing, so the list of moves keeps its single entry.
  EXPECT_FALSE(grid->dropCell());
  grid->pointerUp(-1, centre(2, 1));
  EXPECT_EQ(rec.moves.size(), 1u);
  grid->pointerDown(-1, centre(1, 4));
  // One jump from the press straight to the far cell has to work too, since a fast pointer may
  // give no positions in between.
  grid->pointerMove(-1, centre(5, 5));
  grid->pointerUp(-1, centre(5, 5));
  EXPECT_EQ(rec.moves, (std::vector<std::string>{"5 3,1", "up 5,5"}));
  EXPECT_TRUE(rec.keys.empty());  // arranging sends no keys
  grid->grab().save(shotPath("keypad-arrange-grid"));
}

// The window as the keypad sizes it, scripted.
struct FakeWindow final : public KeypadWindow {
  QSizeF size{480, 520};
  bool isFilled = false;
  // The window's bottom edge and that of the work area come first: 1040 - 600 leaves 440 px. That
  // is room for the keypad below the game (264 + 24 = 288) and for the taller arrange grid (342),
  // so tests that keep these numbers get the keypad below.
  std::optional<Info> windowInfo = Info{600, 1040, 1};
  std::vector<std::string> calls;
  QSizeF logicalSize() override { return size; }
  bool filled() override { return isFilled; }
  // The future is already finished when returned, so no window system is needed for the answer.
  QFuture<std::optional<Info>> info() override { return QtFuture::makeReadyFuture(windowInfo); }
  // Logs the size in whole pixels, then stores it before telling `resized`, so code that asks for
  // the size during the callback gets the new one.
  void setSize(double w, double h) override {
    calls.push_back("size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
    size = QSizeF(w, h);
    if (resized) resized(size);
  }
  std::function<void(QSizeF)> resized;  // the window's content follows, as in a real window
  // Grows from the size the caller passes in, not from the stored one. A filled window can't
  // change its size, so it only logs "generation" and `size` stays as it was.
  void growBy(QSizeF from, double dw, double dh) override {
    if (isFilled) {
      calls.push_back("generation");
      return;
    }
    setSize(from.width() + dw, from.height() + dh);
  }
  double uiZoom() override { return 1; }
  // Read from the real WindowState and not scripted, as the main window test reports a resize by
  // hand to that same object.
  int resizeCount() override { return WindowState::instance().windowResizeCount(); }
};

// Puts a real play page into a host widget and stands scripted objects in for the windows around
// it. The host (480 x 620) and FakeWindow (480 x 520) have separate sizes: a change of one reaches
// the other only where a test sets `resized` or resizes the host itself.
class KeypadPage : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    setPlayWindows(&windows);
    setKeypadWindow(&window);
    // The growth is global state that outlives a page. A value left by an earlier test would make
    // this one start as if its window had already grown.
    keypadWindowGrowth().reset();
    host = std::make_unique<OverlayHost>();
    host->resize(480, 620);
    AppScope::attach(host.get(), &s.services);
  }
  void TearDown() override {
    // The host goes first, while the keypad window is still installed: a page destroyed in the
    // middle of arranging gives its growth back through that window. The globals are cleared only
    // after that, and the pointers to this fixture's members before the members die.
    host.reset();
    keypadWindowGrowth().reset();
    playWindowLoan().reset();
    WindowState::instance().reset();
    setKeypadWindow(nullptr);
    setPlayWindows(nullptr);
  }
  void keypadOn(bool on) {
    s.settings->update([on](AppSettingsValues& v) { v.keypadOn = on; });
  }
  PlayPage* open(const QString& id, bool standalone = true) {
    auto* page = new PlayPage(&s.services, id, standalone);
    host->setBase(page);
    host->show();
    settle();
    return page;
  }
  KeypadArea* area(PlayPage* page) { return page->keypad().area(); }
  bool clickButton(const QString& label) {
    // The namespace is needed: without it the name would find this member function, which hides
    // the free one and takes other arguments.
    if (playtest::clickButton(host.get(), label)) return true;
    // The toolbar's icon buttons are named by their tooltips.
    for (ToolIconButton* b : host->findChildren<ToolIconButton*>())
      if (b->toolTip() == label && b->isVisible()) {
        b->click();
        return true;
      }
    return false;
  }
  // Dialog layers that have finished may still be children of the host, so they are skipped. Null
  // therefore means that no question is open.
  DialogLayer* dialog() {
    for (DialogLayer* d : host->findChildren<DialogLayer*>())
      if (!d->isFinished()) return d;
    return nullptr;
  }
  // Sends real mouse events rather than calling pointerDown, so whatever a click does to the
  // keyboard focus happens here too.
  void clickKey(PlayPage* page, int row, int column) {
    KeypadGrid* g = area(page)->grid();
    const QPoint at = g->cellRect({row, column}).center().toPoint();
    QTest::mousePress(g, Qt::LeftButton, {}, at);
    QTest::mouseRelease(g, Qt::LeftButton, {}, at);
  }
  // A short first move starts the drag before the jump to the target. Both rectangles come from
  // the live grid, so the cells have to be shown: row 5, for example, only in arrange mode.
  void drag(PlayPage* page, KeypadCell from, KeypadCell to) {
    KeypadGrid* g = area(page)->grid();
    g->pointerDown(-1, g->cellRect(from).center());
    g->pointerMove(-1, g->cellRect(from).center() + QPointF(2, 2));
    g->pointerMove(-1, g->cellRect(to).center());
    g->pointerUp(-1, g->cellRect(to).center());
    settle();
  }
  Json readJson(const QString& path) {
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
    // function that returns one.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return Json::parse(f.readAll().toStdString());
  }
  Json libraryEntry(const QString& id) {
    for (const Json& e : readJson(s.path("library/library.json")))
      if (e.value("id", "") == id.toStdString()) return e;
    // An unknown id gives a null value and not an object, which is why a caller can check
    // is_object() before reading settings from it.
    return Json();
  }

  // Members are destroyed in reverse order, so the services outlive the host and the pages in it,
  // which hold a pointer to them. Keep this one first.
  Services s;
  StandInPlayWindows windows;
  FakeWindow window;
  std::unique_ptr<OverlayHost> host;
};

TEST_F(KeypadPage, WithoutAKnownWindowSizeShowingTheKeypadLeavesTheWindowAlone) {
  // A zero-sized window is hidden by the window system: no growth from an unknown size.
  window.size = QSizeF();
  // Switched off before the page opens, so the toggle below shows the keypad rather than hiding
  // it.
  keypadOn(false);
  PlayPage* page = open("gameA");
  page->keypad().toggleKeypad();
  settle();
  EXPECT_TRUE(area(page)->isVisible());
  EXPECT_TRUE(window.calls.empty());
  // No growth is recorded either, so hiding the keypad later has nothing to take away from the
  // window.
  EXPECT_FALSE(keypadWindowGrowth());
}

TEST_F(KeypadPage, TheGameStartsFromTheAreaLeftOnceTheWindowHasGrownForTheKeypad) {
  // A window that the keypad would squeeze to a strip: the game starts after the growth, so its
  // automatic size is that of the grown area, not 4:1.
  window.size = QSizeF(480, 300);
  host->resize(480, 300);
  // Makes the host follow the scripted window, as the page must really get the larger area before
  // the game starts. At 300 px high, a keypad of 288 would leave the game next to nothing.
  window.resized = [this](QSizeF size) { host->resize(size.toSize()); };
  keypadOn(true);
  PlayPage* page = open("gameA");
  ASSERT_TRUE(waitUntil([&] { return !s.core.starts.empty(); }));
  ASSERT_EQ(window.calls.size(), 1u);
  const ScriptedCore::Start& start = s.core.starts.front();
  const QSizeF area = *page->controller().canvasArea();
  const int base = s.library->findById(QStringLiteral("gameA"))->settings.autoBase;
  // The expected size is worked out from the area the page has now, after the growth. A game
  // started too early would have been given the size of the strip instead.
  EXPECT_EQ(QSize(start.width, start.height), autoScreenSize(base, area.width(), area.height()));
  EXPECT_LT(double(start.width) / start.height, 2.0) << start.width << "x" << start.height;
  // The callback uses the host, which TearDown destroys while the scripted window is still
  // installed, so a resize at that point must not reach it.
  window.resized = nullptr;
}

TEST_F(KeypadPage, BelowTheGameItsKeysReachTheGameAndRowFiveIsNotShown) {
  keypadOn(true);
  PlayPage* page = open("gameA");
  auto session = s.core.sessions.empty() ? nullptr : s.core.sessions.back();
  // The session appears only once the game has started, so the pointer is read again after this
  // wait. The value taken above may be null.
  ASSERT_TRUE(waitUntil([&] { return page->controller().session() != nullptr; }));
  session = s.core.sessions.back();
  ASSERT_TRUE(area(page)->isVisible());
  EXPECT_FALSE(area(page)->isBeside());
  EXPECT_EQ(area(page)->grid()->shownRows(), (QList<int>{0, 1, 2, 3, 4}));
  // The area sits under the game across the page's width.
  EXPECT_EQ(area(page)->width(), page->width());
  EXPECT_GE(area(page)->geometry().top(), page->gameArea()->geometry().bottom());
  // The window grew by the area's height after the first frame.
  ASSERT_TRUE(waitUntil([&] { return !window.calls.empty(); }));
  // Five rows make 264 and the area adds 24 around the grid, so the height goes from 520 to 808
  // while the width stays.
  EXPECT_EQ(window.calls.front(), "size 480x" + std::to_string(520 + area(page)->grid()->gridHeight() + 24));
  // Drops what the session logged while starting, so the comparison below sees only the two
  // clicks.
  session->calls.clear();
  clickKey(page, 1, 4);  // up
  clickKey(page, 2, 4);  // ok
  EXPECT_EQ(session->calls, (std::vector<std::string>{"down -1", "up -1", "down -5", "up -5"}));
  // The keyboard stays with the game after the clicks: a PC arrow key reaches it.
  host->activateWindow();
  settle();
  EXPECT_EQ(host->focusWidget(), page) << (host->focusWidget() ? host->focusWidget()->metaObject()->className() : "none");
  session->calls.clear();
  // The key goes where a user's key goes: to the window's focus widget.
  ASSERT_TRUE(host->focusWidget());
  QTest::keyClick(host->focusWidget(), Qt::Key_Left);
  EXPECT_EQ(session->calls, (std::vector<std::string>{"down -3", "up -3"}));
  // Gives the game a picture, so the saved shot shows the keypad under a drawn screen.
  session->showFrame(240, 320, 0xFF3366CCu);
  settle();
  host->grab().save(shotPath("keypad-below"));
}

TEST_F(KeypadPage, BesideTheGameWhenTheWindowWouldPassTheWorkAreaOrIsFilled) {
  struct Case {
    const char* name;
    bool filled;
    std::vector<std::string> want;
  } cases[] = {
      {"near the bottom of the work area", false, {"size 804x520"}},
      {"maximised", true, {"generation"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases run in one fixture, so the growth, the log and the window are put back by hand.
    // Otherwise the second page would find the first one's growth.
    keypadWindowGrowth().reset();
    window.calls.clear();
    window.size = QSizeF(480, 520);
    window.isFilled = c.filled;
    // The keypad below would need 288 px and only 40 are left, so it goes beside: 480 + 324 = 804
    // wide at the same height.
    window.windowInfo = KeypadWindow::Info{1000, 1040, 1};  // 40 px left below the window
    keypadOn(false);
    PlayPage* page = open("gameA");
    ASSERT_FALSE(area(page)->isVisible());
    page->keypad().toggleKeypad();
    // The side depends on the window info, which comes through a future, so it may not be settled
    // when toggleKeypad returns.
    ASSERT_TRUE(waitUntil([&] { return page->keypad().controller().keypadBeside(); }));
    settle();
    EXPECT_EQ(window.calls, c.want);
    EXPECT_TRUE(area(page)->isBeside());
    EXPECT_EQ(area(page)->width(), 324);
    EXPECT_EQ(area(page)->grid()->gap(), 5);
    ASSERT_TRUE(keypadWindowGrowth());
    // The growth is recorded for the filled window as well, although its size didn't change.
    // Hiding the keypad relies on that record.
    EXPECT_TRUE(keypadWindowGrowth()->beside);
    if (c.filled) host->resize(804, 620);
    settle();
    // QRect's right() is the last pixel inside the rectangle, so + 1 means that the two areas
    // touch with no gap and no overlap.
    EXPECT_EQ(area(page)->geometry().left(), page->gameArea()->geometry().right() + 1);
    host->grab().save(shotPath(c.filled ? "keypad-beside-maximised" : "keypad-beside-bottom"));
    // Hiding it gives the growth back.
    window.calls.clear();
    page->keypad().toggleKeypad();
    settle();
    EXPECT_FALSE(area(page)->isVisible());
    EXPECT_EQ(window.calls, c.filled ? std::vector<std::string>{"generation"}
                                     : std::vector<std::string>{"size 480x520"});
    host->resize(480, 620);
  }
}

// "Xoay Dọc / Ngang" with the keypad shown: the keypad stands beside the game in the turned,
// landscape window and below it in a portrait one, and the growth the window holds for it
// becomes that of its side, so hiding the keypad gives back exactly what the window holds.
TEST_F(KeypadPage, ATurnPutsTheKeypadBesideALandscapeWindowAndBelowAPortraitOne) {
  keypadOn(true);
  window.size = QSizeF(480, 520);
  PlayPage* page = open("gameA");
  ASSERT_TRUE(waitUntil([&] { return keypadWindowGrowth().has_value(); }));
  // A copy, not a reference: the global value is replaced on the turn, and the test needs the old
  // one to compare with after turning back.
  const KeypadGrowth below = *keypadWindowGrowth();
  ASSERT_FALSE(below.beside);
  ASSERT_GT(below.height, 0);
  settle();
  // The page's window (480 x 620) turns into a landscape one.
  page->runAction(PlayMenu::Rotate);
  settle();
  EXPECT_TRUE(area(page)->isBeside());
  // Only the side's width is held now and the height is 0. If the old height stayed, hiding the
  // keypad would shrink the landscape window by space it no longer has.
  EXPECT_EQ(keypadWindowGrowth(), (KeypadGrowth{0, kKeypadSideWidth, true}));
  // The scripted window doesn't turn the host, so the test swaps its width and height itself.
  host->resize(620, 480);
  settle();
  EXPECT_EQ(area(page)->geometry().left(), page->gameArea()->geometry().right() + 1);
  EXPECT_GE(page->gameArea()->height(), 300) << "the game keeps a usable size";
  host->grab().save(shotPath("keypad-turned-landscape"));
  // And back: below the portrait game again, with the growth it had.
  page->runAction(PlayMenu::Rotate);
  settle();
  EXPECT_FALSE(area(page)->isBeside());
  EXPECT_EQ(keypadWindowGrowth(), below);
  host->resize(480, 620);
  settle();
  EXPECT_EQ(area(page)->geometry().top(), page->gameArea()->geometry().bottom() + 1);
  // Turned landscape once more, hiding the keypad gives back its side's width.
  page->runAction(PlayMenu::Rotate);
  settle();
  window.calls.clear();
  // The size a turned window would have, set by hand. Hiding the keypad then takes off the side's
  // width and nothing from the height: 620 - 324 = 296.
  window.size = QSizeF(620, 480);
  page->keypad().toggleKeypad();
  settle();
  EXPECT_EQ(window.calls, std::vector<std::string>{"size 296x480"});
}

TEST_F(KeypadPage, TheGamesOwnSwitchTakesPartAndTheToggleSetsBoth) {
  keypadOn(true);
  const GameEntry a = *s.library->findById("gameA");
  // The app's switch is on and this game's is off. The keypad shows only when both are on, so it
  // starts hidden.
  await(s.library->setGameSettings("gameA", a.settings.copyWith({.showKeypad = false})));
  PlayPage* page = open("gameA");
  EXPECT_FALSE(area(page)->isVisible());
  page->keypad().toggleKeypad();
  settle();
  EXPECT_TRUE(area(page)->isVisible());
  EXPECT_TRUE(s.library->findById("gameA")->settings.showKeypad);
  // The app's switch is optional, and an unset value counts as off here. Had the toggle changed
  // only the game's switch, the two could disagree again.
  EXPECT_TRUE(s.settings->values().keypadOn.value_or(false));
}

TEST_F(KeypadPage, CancelWithoutAMoveAsksNothingAndShrinksByExactlyTheGrowth) {
  keypadOn(false);
  PlayPage* page = open("gameA");
  EXPECT_FALSE(area(page)->isVisible());
  // Arranging shows the keypad although it is switched off, so leaving arrange mode has to hide it
  // again.
  page->keypad().enterArrangeMode();
  settle();
  ASSERT_TRUE(area(page)->isVisible());
  EXPECT_EQ(area(page)->grid()->shownRows().size(), 6);
  ASSERT_TRUE(waitUntil([&] { return page->keypad().controller().arrangeGrowth().has_value(); }));
  // All six rows count in arrange mode: 288 + 30 + 24 = 342, so the window goes from 520 to 862
  // high.
  const int grown = 6 * 48 + 5 * 6 + 24;
  EXPECT_EQ(window.calls, (std::vector<std::string>{"size 480x" + std::to_string(520 + grown)}));
  // Entering again while on changes nothing: no new growth, the edit kept.
  drag(page, {2, 1}, {3, 1});
  page->keypad().enterArrangeMode();
  settle();
  EXPECT_EQ(window.calls.size(), 1u);
  EXPECT_TRUE(page->keypad().controller().hasUnsavedLayout());
  // Moving back leaves nothing unsaved; cancel then asks nothing.
  drag(page, {3, 1}, {2, 1});
  // Dropping 5 on 8 swaps the two, and dropping it back swaps them again. The result equals the
  // saved layout, so it counts as unsaved only when it differs, not because a move took place.
  EXPECT_FALSE(page->keypad().controller().hasUnsavedLayout());
  host->grab().save(shotPath("keypad-arrange"));
  ASSERT_TRUE(clickButton(QString::fromUtf16(kArrangeCancelText)));
  settle();
  EXPECT_FALSE(dialog());
  EXPECT_FALSE(page->keypad().controller().arranging());
  EXPECT_FALSE(area(page)->isVisible());
  EXPECT_EQ(window.calls, (std::vector<std::string>{"size 480x" + std::to_string(520 + grown), "size 480x520"}));
}

TEST_F(KeypadPage, APageThatGoesWhileKeysAreArrangedGivesTheirGrowthBack) {
  keypadOn(false);
  const int grown = 6 * 48 + 5 * 6 + 24;
  // A main-window page left by a game switch, and an emulator page whose game is replaced.
  for (const bool standalone : {false, true}) {
    SCOPED_TRACE(standalone ? "standalone" : "main window");
    window.calls.clear();
    window.size = QSizeF(480, 520);
    PlayPage* page = open("gameA", standalone);
    page->keypad().enterArrangeMode();
    settle();
    ASSERT_TRUE(waitUntil([&] { return page->keypad().controller().arrangeGrowth().has_value(); }));
    // Only the main window page is switched to another game before it goes. Both steps could give
    // the growth back, yet the log must show a single shrink.
    if (!standalone) page->controller().switchGame("gameB");
    // Deletes the page directly, with arrange mode neither saved nor cancelled. The destructor has
    // to end it, and `page` can't be used afterwards.
    delete page;
    settle();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"size 480x" + std::to_string(520 + grown), "size 480x520"}));
  }
}

TEST_F(KeypadPage, CancelAfterAMoveAsksAndStayKeepsTheMove) {
  keypadOn(true);
  PlayPage* page = open("gameA");
  page->keypad().enterArrangeMode();
  settle();
  drag(page, {2, 1}, {3, 1});
  ASSERT_TRUE(clickButton(QString::fromUtf16(kArrangeCancelText)));
  settle();
  ASSERT_TRUE(dialog());
  host->grab().save(shotPath("keypad-discard-question"));
  ASSERT_TRUE(clickButton(QStringLiteral("Ở Lại")));
  settle();
  EXPECT_TRUE(page->keypad().controller().arranging());
  // The drop swapped the keys: 5 took the cell of 8, and 8 went to the one 5 had left. Staying
  // keeps both entries.
  EXPECT_EQ(area(page)->grid()->inputs().layout, (KeyLayoutList{{"5", "3,1"}, {"8", "2,1"}}));
  ASSERT_TRUE(clickButton(QString::fromUtf16(kArrangeCancelText)));
  settle();
  ASSERT_TRUE(clickButton(QString::fromUtf16(kDiscardLayoutConfirm)));
  settle();
  EXPECT_FALSE(page->keypad().controller().arranging());
  // Discarding returns the grid to the saved layout, here an empty one, and the library shows that
  // the move was never stored.
  EXPECT_TRUE(area(page)->grid()->inputs().layout.isEmpty());
  EXPECT_TRUE(s.library->findById("gameA")->settings.keyLayout.empty());
}

TEST_F(KeypadPage, TheGameDoesNotSleepWhileKeysAreArranged) {
  keypadOn(true);
  PlayPage* page = open("gameA");
  ASSERT_TRUE(waitUntil([&] { return page->controller().session() != nullptr; }));
  page->keypad().enterArrangeMode();
  settle();
  // Both forms of the call are refused while arranging. After endArrangeMode the same call works,
  // which shows that arranging was what held it back.
  page->controller().sleep(false);
  page->controller().sleep(true);  // "\" too
  EXPECT_FALSE(page->controller().isAsleep());
  page->keypad().controller().endArrangeMode();
  page->controller().sleep(true);
  EXPECT_TRUE(page->controller().isAsleep());
}

// Two templates, with "T" second, so a test can tell a template replaced in place from one moved
// or appended. gameA and gameB name it "t ", which matches only if case and surrounding spaces are
// ignored. gameC uses no template.
class TemplatePage : public KeypadPage {
 protected:
  void SetUp() override {
    KeypadPage::SetUp();
    keypadOn(true);
    s.settings->update([](AppSettingsValues& v) {
      v.keypadTemplates = QList<KeypadTemplate>{
          KeypadTemplate{QStringLiteral("Other"), {}, KeySize::large, std::set<QString>{}},
          KeypadTemplate{QStringLiteral("T"), {}, KeySize::medium, std::set<QString>{}},
      };
    });
    for (const char* id : {"gameA", "gameB"}) {
      const GameEntry e = *s.library->findById(id);
      await(s.library->setGameSettings(id, e.settings.copyWith({.keyTemplate = std::optional<QString>(QStringLiteral("t ")),
                                                                 .hiddenKeys = std::set<QString>{}})));
    }
  }
  void flush() {
    // Library and settings are written to disk from a queue. Reading the JSON files before it has
    // drained could show the old contents.
    waitForQueuedWrites(std::chrono::milliseconds(5000));
    settle();
  }
};

TEST_F(TemplatePage, SaveOnAGameThatUsesATemplateUpdatesItAndEveryGameUsingIt) {
  PlayPage* page = open("gameA");
  page->keypad().enterArrangeMode();
  settle();
  drag(page, {2, 1}, {3, 1});  // 5 onto 8
  ASSERT_TRUE(clickButton(QString::fromUtf16(kArrangeSaveText)));
  settle();
  // Waits for the other game, since saving on gameA has to reach gameB through their shared
  // template and not just change the game on screen.
  ASSERT_TRUE(waitUntil([&] { return !s.library->findById("gameB")->settings.keyLayout.empty(); }));
  flush();
  const KeyLayoutMap want{{"5", "3,1"}, {"8", "2,1"}};
  EXPECT_FALSE(page->keypad().controller().arranging());
  EXPECT_EQ(s.library->findById("gameA")->settings.keyLayout, want);
  EXPECT_EQ(s.library->findById("gameB")->settings.keyLayout, want);
  EXPECT_TRUE(s.library->findById("gameC")->settings.keyLayout.empty());
  const Json b = libraryEntry("gameB");
  ASSERT_TRUE(b.is_object());
  EXPECT_EQ(b["settings"]["keyLayout"], Json({{"5", "3,1"}, {"8", "2,1"}}));
  const Json prefs = readJson(s.path("prefs.json"));
  ASSERT_EQ(prefs["keypadTemplates"].size(), 2u);
  // The template keeps its own spelling although the games wrote "t ". Entry 0, "Other", must
  // still have an empty layout: only the template in use is updated.
  EXPECT_EQ(prefs["keypadTemplates"][1]["name"], "T");
  EXPECT_EQ(prefs["keypadTemplates"][1]["layout"], Json({{"5", "3,1"}, {"8", "2,1"}}));
  EXPECT_EQ(prefs["keypadTemplates"][0]["layout"], Json::object());
}

TEST_F(TemplatePage, ANameDifferingOnlyInCaseReplacesTheTemplateInPlace) {
  PlayPage* page = open("gameC");
  page->keypad().enterArrangeMode();
  settle();
  drag(page, {1, 4}, {5, 5});
  page->keypad().saveKeypadTemplate();
  settle();
  ASSERT_TRUE(dialog());
  auto* field = host->findChild<QLineEdit*>("templateName");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->maxLength(), 30);
  // The overwrite button is offered only once the name matches an existing template, so at this
  // point there is nothing to click.
  EXPECT_FALSE(clickButton(QString::fromUtf16(kTemplateOverwrite)));
  field->setText(QStringLiteral("   "));
  QTest::keyClick(field, Qt::Key_Return);  // only spaces: no submit
  settle();
  ASSERT_TRUE(dialog());
  // The spaces are trimmed and "t" is compared with "T" without regard to case, which brings up
  // the overwrite button.
  field->setText(QStringLiteral("  t  "));
  settle();
  host->grab().save(shotPath("keypad-template-name"));
  ASSERT_TRUE(clickButton(QString::fromUtf16(kTemplateOverwrite)));
  settle();
  ASSERT_TRUE(waitUntil([&] { return !s.library->findById("gameA")->settings.keyLayout.empty(); }));
  flush();
  const QList<KeypadTemplate> list = s.settings->values().keypadTemplates.value();
  // Still two templates: the old one was replaced at its index and not added to. It takes the new
  // spelling, "t".
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].name, "t");
  // The cell {5, 5} was empty, so nothing was swapped and the layout holds a single entry.
  EXPECT_EQ(keyLayoutMap(list[1].layout), (KeyLayoutMap{{"up", "5,5"}}));
  EXPECT_EQ(s.library->findById("gameC")->settings.keyTemplate, std::optional<QString>("t"));
  // The games that used the template take the new keypad.
  EXPECT_EQ(s.library->findById("gameA")->settings.keyLayout, (KeyLayoutMap{{"up", "5,5"}}));
  EXPECT_EQ(libraryEntry("gameB")["settings"]["keyLayout"], Json({{"up", "5,5"}}));
}

class KeypadMainWindow : public KeypadPage {
 protected:
  void SetUp() override {
    KeypadPage::SetUp();
    stack = new PageStack();
    // A plain page under the game. When the game page leaves the stack this one is on top, and
    // top() returns null because the cast to PlayPage fails. Tests use that as the sign that the
    // game has been left.
    stack->push(new QWidget());
    host->setBase(stack);
    host->show();
  }
  PlayPage* top() { return qobject_cast<PlayPage*>(stack->top()); }
  PageStack* stack = nullptr;
};

// A game of its own fixed size fits the main window to it; leaving the game gives the window
// back the size it had, unless the user resized it meanwhile: a size set by hand stays.
TEST_F(KeypadMainWindow, LeavingAFittedGameGivesTheWindowBackItsSizeUnlessTheUserResizedIt) {
  keypadOn(false);
  const GameEntry a = *s.library->findById("gameA");
  await(s.library->setGameSettings("gameA", a.settings.copyWith({.autoSize = false, .width = 240, .height = 320})));
  // Stands for the size of the main window before the game opens. The loan has to remember it as
  // `home`, and leaving the game sets exactly this size again.
  WindowState::instance().setViewSizeProvider([] { return QSizeF(910, 880); });
  for (const bool resizedByHand : {false, true}) {
    SCOPED_TRACE(resizedByHand ? "resized by hand" : "left alone");
    window.calls.clear();
    openGameInMainWindow(stack, "gameA");
    ASSERT_TRUE(waitUntil([&] { return s.running.isRunning("gameA") && playWindowLoan().has_value(); }));
    EXPECT_EQ(playWindowLoan()->home, QSizeF(910, 880));
    // Reports a resize by hand after the loan was taken. Giving the old size back would now undo
    // the user's choice, so no size call is expected.
    if (resizedByHand) WindowState::instance().noteUserResized(false);
    top()->controller().leavePage();
    ASSERT_TRUE(waitUntil([&] { return !top(); }));
    // Objects handed to deleteLater are deleted only when their deferred event is processed.
    // Sending these events here makes sure the old page is gone before the log is read and the
    // next pass opens the game again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(window.calls, resizedByHand ? std::vector<std::string>{} : std::vector<std::string>{"size 910x880"});
    EXPECT_FALSE(playWindowLoan());
  }
}

TEST_F(KeypadMainWindow, OpeningAnotherGameWithMovedKeysAsksFirst) {
  keypadOn(true);
  openGameInMainWindow(stack, "gameA");
  ASSERT_TRUE(waitUntil([&] { return s.running.isRunning("gameA"); }));
  settle();
  top()->keypad().enterArrangeMode();
  settle();
  drag(top(), {2, 1}, {3, 1});
  // The call opens nothing yet: moved keys haven't been saved, so a question comes first. After
  // staying, gameA is still on top and arranging, and gameB was never started.
  openGameInMainWindow(stack, "gameB");
  settle();
  ASSERT_TRUE(dialog());
  ASSERT_TRUE(clickButton(QStringLiteral("Ở Lại")));
  settle();
  EXPECT_EQ(top()->controller().gameId(), "gameA");
  EXPECT_TRUE(top()->keypad().controller().arranging());
  EXPECT_FALSE(s.running.isRunning("gameB"));
  // The first request was dropped by staying, so the game has to be asked for again, and the
  // question comes back with it.
  openGameInMainWindow(stack, "gameB");
  settle();
  ASSERT_TRUE(clickButton(QString::fromUtf16(kDiscardLayoutConfirm)));
  // top() is tested first because no play page may be on top while one game's page gives way to
  // the other's.
  ASSERT_TRUE(waitUntil([&] { return top() && top()->controller().gameId() == "gameB"; }));
}

}  // namespace
