// The play page's widgets offscreen against scripted sessions: the canvas in fit mode, mouse,
// keys and wheel through real Qt events, the built-in screens drawn and answered, the sleep
// cover and the open error. Screenshots go to KV_PLAY_SHOTS; the reference shots of the
// screens whose picture is the behaviour are compared pixel for pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "play/play_windows.h"
#include "play/ui/game_canvas.h"
#include "play/ui/game_route.h"
#include "play/ui/lcdui_command_menu.h"
#include "play/ui/lcdui_text_field.h"
#include "kit/app_scope.h"
#include "play/ui/native_screen_view.h"
#include "play/ui/play_page.h"
#include "play_test_support.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/overlay_host.h"
#include "kit/ui_zoom_view.h"

using namespace playtest;

namespace {

// Compares with the reference shot; a missing reference is written (and the test says so).
void expectLooksLike(const QImage& shot, const QString& name) {
  shot.save(shotPath(name));
  const QString reference = QStringLiteral(KV_PLAY_REFERENCES "/") + name + QStringLiteral(".png");
  QImage want(reference);
  if (want.isNull()) {
    QDir().mkpath(QStringLiteral(KV_PLAY_REFERENCES));
    shot.save(reference);
    ADD_FAILURE() << "reference written: " << reference.toStdString();
    return;
  }
  const QImage got = shot.convertToFormat(QImage::Format_RGB32);
  want = want.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(got.size(), want.size()) << name.toStdString();
  int differing = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (got.pixel(x, y) != want.pixel(x, y)) ++differing;
  // Text rasterising may move a few pixels between machines.
  EXPECT_LE(differing, got.width() * got.height() / 200) << name.toStdString();
}

class Page : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    setPlayWindows(&windows);
    host = std::make_unique<OverlayHost>();
    host->resize(480, 700);
  }
  void TearDown() override {
    host.reset();
    setPlayWindows(nullptr);
  }
  PlayPage* open(const QString& id, bool standalone = false) {
    PlayPlace place;
    place.popRoute = [this] { ++pops; };
    auto* page = new PlayPage(&s.services, id, standalone, place);
    host->setBase(page);
    host->show();
    settle();
    return page;
  }
  std::shared_ptr<ScriptedSession> running(PlayPage* page) {
    EXPECT_TRUE(waitUntil([&] { return page->controller().session() != nullptr; }));
    return s.core.sessions.empty() ? nullptr : s.core.sessions.back();
  }
  void showScreen(ScriptedSession& session, PlayPage* page, const std::string& json) {
    session.publishScreen(json);
    page->screenLayer()->model().poll();
    settle();
  }

  Services s;
  StandInPlayWindows windows;
  std::unique_ptr<OverlayHost> host;
  int pops = 0;
};

TEST_F(Page, FitModeDrawsTheFrameBetweenBlackBarsAndMapsTheMouse) {
  // A fixed 240 x 320 screen in a wider area: black bars left and right.
  s.settings->setScreenSize(ScreenSize{240, 320}, false);
  host->resize(560, 700);
  PlayPage* page = open("gameA");
  auto session = running(page);
  ASSERT_TRUE(session);
  session->showFrame(240, 320, 0xFF2060E0);  // R G B A in memory order
  ASSERT_TRUE(waitUntil([&] { return !page->canvas()->image().isNull(); }));
  settle();
  // The game area only: the page's chrome above it is not what this shows.
  const QImage shot = page->gameArea()->grab().toImage();
  expectLooksLike(shot, "fit-bars");
  const FrameRect r = page->canvas()->frameRect();
  EXPECT_GT(r.left, 1);
  EXPECT_EQ(shot.pixelColor(2, 300), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(280, 300), QColor(0xE0, 0x60, 0x20));
  EXPECT_EQ(shot.pixelColor(557, 300), QColor(Qt::black));
  session->calls.clear();
  QTest::mousePress(page->canvas(), Qt::LeftButton, {}, QPoint(2, 300));  // on the bar
  QTest::mouseRelease(page->canvas(), Qt::LeftButton, {}, QPoint(2, 300));
  QTest::mousePress(page->canvas(), Qt::LeftButton, {}, QPoint(int(r.left) + 1, 1));
  QTest::mouseMove(page->canvas(), QPoint(1, 699));
  QTest::mouseRelease(page->canvas(), Qt::LeftButton, {}, QPoint(559, 699));
  // The press on the bar (and its release) sent nothing; the release outside the picture
  // arrives at the nearest edge pixel.
  ASSERT_GE(session->calls.size(), 2u);
  EXPECT_EQ(session->calls.front(), "pointer 0 0 0");
  EXPECT_EQ(session->calls.back(), "pointer 2 239 319");
}

TEST_F(Page, KeysAndWheelReachTheGameThroughQtEvents) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  page->setFocus();
  session->calls.clear();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 111, 0, 0);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, 111, 0, 0);
  QApplication::sendEvent(page, &down);
  QApplication::sendEvent(page, &up);
  QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(page->gameArea(), &wheel);
  EXPECT_EQ(session->calls[0], "down -1");
  EXPECT_EQ(session->calls[1], "up -1");
  EXPECT_EQ(session->calls[2], "down -1");  // Qt's y > 0 is up
  ASSERT_TRUE(waitUntil([&] { return session->calls.size() == 4; }));
  EXPECT_EQ(session->calls[3], "up -1");
}

TEST_F(Page, BackslashSleepsTheGameBehindACoverAndAnyKeyWakesIt) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  page->setFocus();
  QKeyEvent backslash(QEvent::KeyPress, Qt::Key_Backslash, Qt::NoModifier, 59, 0, 0, QStringLiteral("\\"));
  QApplication::sendEvent(page, &backslash);
  settle();
  ASSERT_TRUE(page->sleepCover());
  EXPECT_FALSE(session->visible);
  expectLooksLike(page->gameArea()->grab().toImage(), "asleep");
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, QStringLiteral("a"));
  QApplication::sendEvent(page, &a);
  settle();
  EXPECT_FALSE(page->sleepCover());
  EXPECT_TRUE(session->visible);
}

TEST_F(Page, AMissingJarShowsTheOpenErrorAndItsRetry) {
  s.core.failWith = QStringLiteral("Lõi Gặp Lỗi Khi Mở Game");
  PlayPage* page = open("gameA");
  ASSERT_TRUE(waitUntil([&] { return page->stateView() != nullptr; }));
  settle();
  expectLooksLike(page->gameArea()->grab().toImage(), "open-error");
  s.core.failWith.reset();
  ASSERT_TRUE(clickButton(page, QStringLiteral("Thử Lại")));
  ASSERT_TRUE(waitUntil([&] { return page->controller().view() == PlayController::View::Running; }));
  settle();
  EXPECT_FALSE(page->stateView());
}

TEST_F(Page, AListIsDrawnAndItsRowsAndSoftKeysAnswer) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  showScreen(*session, page,
             R"({"kind":"list","title":"Menu","ticker":"Chào mừng","type":3,"focus":1,
                 "items":[{"t":"new game"},{"t":"continue"},{"t":"high scores"},{"t":"exit"}],
                 "soft":{"left":"Chọn","right":"Thoát"}})");
  ASSERT_EQ(page->screenLayer()->shownKind(), "list");
  expectLooksLike(page->gameArea()->grab().toImage(), "list");
  ASSERT_TRUE(clickButton(page->screenLayer(), QStringLiteral("Chọn")));
  ASSERT_TRUE(clickButton(page->screenLayer(), QStringLiteral("Thoát")));
  EXPECT_EQ(session->actions, (std::vector<std::string>{"action 1 0 0", "action 1 1 0"}));
}

TEST_F(Page, AnEmptyListSaysSoAndAMenuAnswersItsRowsAndTheBackdrop) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  showScreen(*session, page,
             R"({"kind":"list","items":[],"soft":{"left":"Chọn","right":"Đóng"},
                 "menu":{"focus":0,"items":[{"t":"Next level","ct":1},{"t":"Undo","ct":1},{"t":"Exit","ct":7}]}})");
  auto* menu = page->screenLayer()->findChild<LcduiCommandMenu*>();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->entryCount(), 3);
  expectLooksLike(page->gameArea()->grab().toImage(), "menu");
  QTest::mousePress(menu, Qt::LeftButton, {}, QPoint(menu->width() - 5, 5));
  EXPECT_EQ(session->actions.back(), "action 3 -1 0");
}

TEST_F(Page, FormFieldsSendEveryEditAndKeepTheTypingOverARepublish) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  const std::string form = R"({"kind":"form","title":"OpenTTY","focusItem":0,
      "items":[{"k":"string","label":"Version","text":"1.0"},{"k":"text","label":"Command","text":"","max":0,"cons":0},
               {"k":"text","label":"Port","text":"7","cons":2},{"k":"gauge","label":"Vol","value":3,"max":10}],
      "soft":{"left":"Send","right":"Back"}})";
  showScreen(*session, page, form);
  auto fields = page->screenLayer()->findChildren<LcduiTextField*>();
  ASSERT_EQ(fields.size(), 2);
  expectLooksLike(page->gameArea()->grab().toImage(), "form");
  QWidget* command = fields[0]->editor();
  command->setFocus();
  settle();
  QTest::keyClicks(command, "ls");
  EXPECT_EQ(session->actions, (std::vector<std::string>{"action 7 1 -1", "action 4 1 0 l", "action 4 1 0 ls"}));
  // The game answers each edit with the same form: the field keeps its text and focus.
  showScreen(*session, page, form);
  EXPECT_EQ(fields[0]->text(), "ls");
  EXPECT_TRUE(fields[0]->hasEditFocus());
  // Another item changes while an answer is behind the typing: the screen shows the change and
  // the field built anew keeps what was typed, with the keyboard.
  const auto withOutput = [&](const char* output, const char* command) {
    std::string f = form;
    f.replace(f.find("\"1.0\""), 5, std::string("\"") + output + "\"");
    f.replace(f.find("\"text\":\"\",\"max\""), 9, std::string("\"text\":\"") + command + "\"");
    return f;
  };
  const auto shows = [&](const QString& text) {
    const auto labels = page->screenLayer()->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) { return l->isVisible() && l->text() == text; });
  };
  // The fields of the screen shown (the replaced ones go later).
  const auto shownFields = [&] {
    QList<LcduiTextField*> shown;
    for (LcduiTextField* f : page->screenLayer()->findChildren<LcduiTextField*>())
      if (f->isVisible()) shown << f;
    return shown;
  };
  showScreen(*session, page, withOutput("busy", "l"));
  EXPECT_TRUE(shows(QStringLiteral("busy")));
  fields = shownFields();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0]->text(), "ls");
  EXPECT_TRUE(fields[0]->hasEditFocus());
  // The command's answer clears the field: the output shows and the field, still focused, is empty.
  showScreen(*session, page, withOutput("file.txt", ""));
  EXPECT_TRUE(shows(QStringLiteral("file.txt")));
  fields = shownFields();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0]->text(), "");
  EXPECT_TRUE(fields[0]->hasEditFocus());
  // The numeric field drops letters.
  QWidget* port = fields[1]->editor();
  port->setFocus();
  settle();
  session->actions.clear();
  QTest::keyClicks(port, "8x");
  EXPECT_EQ(fields[1]->text(), "78");
  EXPECT_EQ(session->actions.back(), "action 4 2 0 78");
  // A key typed into the field is not a key press of the game.
  EXPECT_TRUE(std::none_of(session->calls.begin(), session->calls.end(),
                           [](const std::string& c) { return c.rfind("down", 0) == 0; }));
  // "\" is the sleep key even there, and is not typed.
  QTest::keyClick(port, Qt::Key_Backslash, Qt::NoModifier);
  EXPECT_TRUE(page->controller().isAsleep());
  EXPECT_EQ(fields[1]->text(), "78");
}

// Enter in a form's field and a click beside it give the keyboard back to the page, so the
// game's keys work again without a click on the game first.
TEST_F(Page, EnterInAFieldAndAClickElsewhereGiveTheKeysBackToTheGame) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  const std::string form = R"({"kind":"form","title":"Login","focusItem":0,
      "items":[{"k":"text","label":"Name","text":"","max":0,"cons":0},{"k":"string","label":"","text":"Ready"}],
      "soft":{"left":"OK","right":"Back"}})";
  showScreen(*session, page, form);
  auto fields = page->screenLayer()->findChildren<LcduiTextField*>();
  ASSERT_EQ(fields.size(), 1);
  page->setFocus();
  settle();
  QWidget* name = fields[0]->editor();
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  settle();
  ASSERT_TRUE(fields[0]->hasEditFocus());
  QTest::keyClicks(QApplication::focusWidget(), "an");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(fields[0]->hasEditFocus());
  EXPECT_EQ(QApplication::focusWidget(), page);
  session->calls.clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_NE(std::find(session->calls.begin(), session->calls.end(), "down -1"), session->calls.end());

  // Back into the field, then a click on the screen beside it: the field lets the keyboard go.
  fields = page->screenLayer()->findChildren<LcduiTextField*>();
  ASSERT_EQ(fields.size(), 1);
  name = fields[0]->editor();
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  settle();
  ASSERT_TRUE(fields[0]->hasEditFocus());
  QWidget* area = page->gameArea();
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() - 8));
  settle();
  fields = page->screenLayer()->findChildren<LcduiTextField*>();
  ASSERT_EQ(fields.size(), 1);
  EXPECT_FALSE(fields[0]->hasEditFocus());
  session->calls.clear();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Down);
  EXPECT_NE(std::find(session->calls.begin(), session->calls.end(), "down -2"), session->calls.end());
  EXPECT_EQ(fields[0]->text(), "an");
}

// Keys typed as a user types them, to the window that holds the zoom view: Enter in a form's
// field ends the editing and is the game's fire key at once (no second Enter), F2 works from the
// field too, and every key-down is followed by its key-up, also when the form is rebuilt while
// the key is held.
TEST_F(Page, EnterAndTheSoftKeysReachTheGameFromAFieldWithTheirKeyUps) {
  host.reset();
  auto* content = new OverlayHost();
  UiZoomView view(content);
  view.setZoom(1.5);
  view.resize(720, 1050);
  PlayPlace place;
  auto* page = new PlayPage(&s.services, QStringLiteral("gameA"), false, place);
  content->setBase(page);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.activateWindow();
  settle();
  auto session = running(page);
  ASSERT_TRUE(session);
  const std::string form = R"({"kind":"form","title":"Login","focusItem":0,
      "items":[{"k":"text","label":"Name","text":"","max":0,"cons":0},{"k":"string","label":"","text":"Ready"}],
      "soft":{"left":"OK","right":"Back"}})";
  showScreen(*session, page, form);
  auto fields = page->screenLayer()->findChildren<LcduiTextField*>();
  ASSERT_EQ(fields.size(), 1);
  // A click on the field, through the view's viewport.
  QWidget* name = fields[0]->editor();
  const QPoint at = view.mapFromScene(name->mapTo(content, name->rect().center()));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  settle();
  ASSERT_TRUE(fields[0]->hasEditFocus());
  QWindow* window = view.windowHandle();
  for (const char c : {'a', 'n'}) QTest::keyClick(window, c);
  EXPECT_EQ(fields[0]->text(), "an");
  const auto keyCalls = [&] {
    std::vector<std::string> keys;
    for (const std::string& c : session->calls)
      if (c.rfind("down", 0) == 0 || c.rfind("up", 0) == 0) keys.push_back(c);
    return keys;
  };
  session->calls.clear();
  QTest::keyClick(window, Qt::Key_Return);
  settle();
  EXPECT_EQ(keyCalls(), (std::vector<std::string>{"down -5", "up -5"}));
  EXPECT_FALSE(fields[0]->hasEditFocus());

  // Back in the field: F2 is the right soft key; a rebuild of the form while it is held still
  // gives the game its key-up.
  fields = page->screenLayer()->findChildren<LcduiTextField*>();
  name = fields[0]->editor();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(name->mapTo(content, name->rect().center())));
  settle();
  ASSERT_TRUE(fields[0]->hasEditFocus());
  session->calls.clear();
  QTest::keyPress(window, Qt::Key_F2);
  showScreen(*session, page, R"({"kind":"list","items":[{"t":"one"}],"soft":{"left":"Chọn"}})");
  QTest::keyRelease(window, Qt::Key_F2);
  settle();
  EXPECT_EQ(keyCalls(), (std::vector<std::string>{"down -7", "up -7"}));
}

TEST_F(Page, AnAlertOverTheListTakesTheTapsAndTheListBeneathDoesNot) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  showScreen(*session, page, R"({"kind":"list","items":[{"t":"one"}],"soft":{"left":"Chọn"}})");
  showScreen(*session, page,
             R"({"kind":"alert","over":"screen","atype":"error","title":"lỗi kết nối","text":"Không kết nối được máy chủ.",
                 "buttons":["Thử lại","Hủy"]})");
  expectLooksLike(page->gameArea()->grab().toImage(), "alert");
  ASSERT_TRUE(clickButton(page->screenLayer(), QStringLiteral("Hủy")));
  EXPECT_EQ(session->actions, std::vector<std::string>{"action 9 1 0"});
  showScreen(*session, page, R"({"kind":"alert","over":"canvas","text":"Saved"})");
  ASSERT_TRUE(clickButton(page->screenLayer(), QStringLiteral("OK")));
  EXPECT_EQ(session->actions.back(), "action 9 -1 0");
}

TEST_F(Page, AnAlertsButtonsWrapIntoCentredRowsInsideItsCard) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  showScreen(*session, page,
             R"({"kind":"alert","title":"lưu game","text":"Chọn một ô lưu.",
                 "buttons":["Ô lưu thứ nhất","Ô lưu thứ hai","Ô lưu thứ ba","Không lưu nữa"]})");
  QList<QWidget*> buttons;
  for (const QString& label : {QStringLiteral("Ô Lưu Thứ Nhất"), QStringLiteral("Ô Lưu Thứ Hai"), QStringLiteral("Ô Lưu Thứ Ba"),
                               QStringLiteral("Không Lưu Nữa")}) {
    QWidget* b = nullptr;
    for (AppButton* a : page->screenLayer()->findChildren<AppButton*>())
      if (a->isVisible() && a->label() == label) b = a;
    for (GradientButton* g : page->screenLayer()->findChildren<GradientButton*>())
      if (g->isVisible() && g->label() == label) b = g;
    ASSERT_NE(b, nullptr) << label.toStdString();
    buttons << b;
  }
  page->gameArea()->grab().toImage().save(shotPath("alert-wrapped"));
  QWidget* row = buttons[0]->parentWidget();
  QSet<int> tops;
  for (QWidget* b : buttons) {
    tops.insert(b->y());
    // Each button whole inside the card's row, none cut off or squeezed below its own width.
    EXPECT_GE(b->x(), 0);
    EXPECT_LE(b->geometry().right(), row->width() - 1);
    EXPECT_EQ(b->width(), std::min(b->sizeHint().width(), row->width()));
  }
  EXPECT_GE(tops.size(), 2);
  // Rows 8 px apart; each row centred.
  const QList<int> sorted = [&] { QList<int> t(tops.begin(), tops.end()); std::sort(t.begin(), t.end()); return t; }();
  EXPECT_EQ(sorted[1] - sorted[0], buttons[0]->height() + 8);
  for (const int top : sorted) {
    int left = row->width(), right = 0;
    for (QWidget* b : buttons)
      if (b->y() == top) left = std::min(left, b->x()), right = std::max(right, b->geometry().right() + 1);
    EXPECT_LE(std::abs(left - (row->width() - right)), 1);
  }
  ASSERT_TRUE(clickButton(page->screenLayer(), QStringLiteral("Không Lưu Nữa")));
  EXPECT_EQ(session->actions.back(), "action 9 3 0");
}

TEST_F(Page, APasswordFieldShowsABulletForEveryCharacter) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  // In a form and in a text box alike; the text box's field is one line then.
  for (const std::string& screen :
       {std::string(R"({"kind":"form","title":"Đăng nhập","items":[{"k":"text","label":"Mật khẩu","text":"abc","cons":65536}]})"),
        std::string(R"({"kind":"textbox","title":"Mật khẩu","text":"abc","max":20,"cons":65536})")}) {
    SCOPED_TRACE(screen);
    showScreen(*session, page, screen);
    QList<LcduiTextField*> fields;
    for (LcduiTextField* f : page->screenLayer()->findChildren<LcduiTextField*>())
      if (f->isVisible()) fields << f;
    ASSERT_EQ(fields.size(), 1);
    auto* line = qobject_cast<QLineEdit*>(fields[0]->editor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->displayText(), QStringLiteral("•••"));
    EXPECT_EQ(fields[0]->text(), QStringLiteral("abc"));
  }
  page->gameArea()->grab().toImage().save(shotPath("password-field"));
}

// A field's keyboard follows its input constraint, an editable field has its pencil, and a
// interactive gauge the game focuses is framed while an unfocused one is not.
TEST_F(Page, FieldsAskForTheirKeyboardAndShowTheirPencilAndAFocusedGaugeIsFramed) {
  const struct {
    int cons;
    Qt::InputMethodHints hints;
    bool editable;
  } cases[] = {
      {0, Qt::ImhNone, true},
      {1, Qt::ImhEmailCharactersOnly, true},
      {2, Qt::ImhDigitsOnly, true},
      {3, Qt::ImhDialableCharactersOnly, true},
      {4, Qt::ImhUrlCharactersOnly, true},
      {5, Qt::ImhFormattedNumbersOnly, true},
      {0x10000, Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText, true},
      {0x20000, Qt::ImhNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cons);
    LcduiTextField field(QString(), 20, c.cons, false, false);
    EXPECT_EQ(field.editor()->inputMethodHints(), c.hints);
    EXPECT_EQ(field.isEditable(), c.editable);
  }
  PlayPage* page = open("gameA");
  auto session = running(page);
  // The focus shows once the game moves it.
  for (const int focus : {1, 0, 1}) {
    SCOPED_TRACE(focus);
    showScreen(*session, page, R"({"kind":"form","title":"Âm","focusItem":)" + std::to_string(focus) + R"(,
      "items":[{"k":"gauge","label":"Vol","interactive":true,"max":10,"value":4},{"k":"text","label":"Tên","text":""}]})");
    bool framed = false;
    for (QWidget* w : page->screenLayer()->findChildren<QWidget*>())
      if (w->property("kvFocused").isValid()) framed = w->property("kvFocused").toBool();
    EXPECT_EQ(framed, focus == 0);
    if (focus == 0) page->gameArea()->grab().toImage().save(shotPath("form-gauge-focused"));
  }
}

// The command menu is as wide as its widest label + 68 px, within 150 ... 360.
TEST_F(Page, TheCommandMenuIsItsWidestLabelWide) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  showScreen(*session, page,
             R"({"kind":"list","items":[],"soft":{"left":"Chọn","right":"Đóng"},
                 "menu":{"focus":0,"items":[{"t":"Lưu Rồi Thoát Về Màn Hình Chính","ct":1},{"t":"Exit","ct":7}]}})");
  auto* menu = page->screenLayer()->findChild<LcduiCommandMenu*>();
  ASSERT_TRUE(menu);
  const double widest = QFontMetricsF(appFont(15, 700)).horizontalAdvance(QStringLiteral("Lưu Rồi Thoát Về Màn Hình Chính"));
  EXPECT_NEAR(menu->cardWidth(), std::ceil(widest) + kMenuWidthExtra, 2);
  EXPECT_EQ(menu->card()->width(), menu->cardWidth());
}

TEST_F(Page, TheGameStartsWithTheSizeOfItsSettledAreaAndIsNotResizedAfterwards) {
  // The bars above and below the game arrive with the page's first build; a game that reads its
  // size once would keep a blank band if it were started on the bare page's size.
  // A page left in the main window keeps its game running: each case has its own game.
  for (const auto& [id, standalone] : {std::pair{"gameA", false}, std::pair{"gameB", true}}) {
    SCOPED_TRACE(id);
    PlayPage* page = open(id, standalone);
    auto session = running(page);
    ASSERT_TRUE(session);
    settle();
    const GameEntry game = *s.library->findById(id);
    const QSize area = page->gameArea()->size();
    const QSize want = autoScreenSize(game.settings.autoBase, area.width(), area.height());
    EXPECT_EQ(QSize(s.core.starts.back().width, s.core.starts.back().height), want);
    page->controller().resizeSession();
    EXPECT_TRUE(std::none_of(session->calls.begin(), session->calls.end(),
                             [](const std::string& c) { return c.rfind("resize", 0) == 0; }));
    host->setBase(new QWidget());
    settle();
  }
}

TEST_F(Page, ACanvasWithCommandsShowsItsSoftKeysUnderTheGame) {
  PlayPage* page = open("gameA");
  auto session = running(page);
  session->showFrame(360, 480, 0xFF30A030);
  ASSERT_TRUE(waitUntil([&] { return !page->canvas()->image().isNull(); }));
  showScreen(*session, page, R"({"kind":"canvas","title":"","soft":{"left":"Menu","right":"Exit","center":null}})");
  ASSERT_EQ(page->screenLayer()->shownKind(), "canvas");
  EXPECT_LT(page->screenLayer()->height(), page->gameArea()->height() / 2);  // the game stays reachable
  // The bar stands under the picture, and the game keeps the size it started with: a game that
  // read its size once would otherwise leave a blank band.
  EXPECT_EQ(page->canvas()->height(), page->gameArea()->height() - kCanvasBarHeight);
  // What the page's fit timer runs after a layout change.
  page->controller().resizeSession();
  EXPECT_TRUE(std::none_of(session->calls.begin(), session->calls.end(),
                           [](const std::string& c) { return c.rfind("resize", 0) == 0; }));
  expectLooksLike(page->gameArea()->grab().toImage(), "canvas-soft-keys");
  ASSERT_TRUE(clickButton(page->screenLayer(), QStringLiteral("Menu")));
  EXPECT_EQ(session->actions.back(), "action 1 0 0");
  // The game's pointer input still works above the bar.
  session->calls.clear();
  QTest::mousePress(page->canvas(), Qt::LeftButton, {}, QPoint(240, 100));
  EXPECT_EQ(session->calls.size(), 1u);
}

}  // namespace

namespace {

class MainWindowRoute : public Page {
 protected:
  void SetUp() override {
    Page::SetUp();
    AppScope::attach(host.get(), &s.services);
    stack = new PageStack();
    stack->push(new QWidget());  // the home
    host->setBase(stack);
    host->show();
  }
  QList<PlayPage*> pages() const { return stack->findChildren<PlayPage*>(); }
  PageStack* stack = nullptr;
};

TEST_F(MainWindowRoute, TwoQuickRequestsGiveOnePageOfTheSecondGame) {
  openGameInMainWindow(stack, "gameA");
  openGameInMainWindow(stack, "gameB");
  settle();
  ASSERT_TRUE(waitUntil([&] { return !s.core.starts.empty(); }));
  settle();
  ASSERT_EQ(stack->depth(), 2);
  auto* top = qobject_cast<PlayPage*>(stack->top());
  ASSERT_TRUE(top);
  EXPECT_EQ(top->controller().gameId(), "gameB");
  EXPECT_EQ(s.core.starts.size(), 1u);
}

// The play route fades: in over 120 ms when pushed, out over 140 ms when left; the page takes
// input at once (the fading picture takes none) and the picture goes when its time is up.
TEST_F(MainWindowRoute, ThePlayRouteFadesInAndOut) {
  // The fading picture of each change of the stack, as the change is announced.
  QList<QPointer<QWidget>> fades;
  QObject::connect(stack, &PageStack::changed, stack, [&] { fades.append(stack->findChild<QWidget*>(QStringLiteral("pageFade"))); });
  openGameInMainWindow(stack, "gameA");
  ASSERT_EQ(fades.size(), 1);
  ASSERT_TRUE(fades[0]);
  EXPECT_EQ(fades[0]->property("fadeMs").toInt(), 120);
  EXPECT_TRUE(fades[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(waitUntil([&] { return fades[0].isNull(); }, 10000));
  ASSERT_TRUE(waitUntil([&] { return !s.core.starts.empty(); }));
  auto* page = qobject_cast<PlayPage*>(stack->top());
  ASSERT_TRUE(page);
  page->controller().leavePage();
  ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }, 10000));
  ASSERT_EQ(fades.size(), 2);
  ASSERT_TRUE(fades[1]);
  EXPECT_EQ(fades[1]->property("fadeMs").toInt(), 140);
  EXPECT_TRUE(waitUntil([&] { return fades[1].isNull(); }, 10000));
  // Other pages change at once.
  stack->push(new QWidget());
  ASSERT_EQ(fades.size(), 3);
  EXPECT_FALSE(fades[2]);
}

TEST_F(MainWindowRoute, TheShownGameIsNotRestartedAndAnotherOneSwitchesThePage) {
  openGameInMainWindow(stack, "gameA");
  ASSERT_TRUE(waitUntil([&] { return s.running.isRunning("gameA"); }));
  openGameInMainWindow(stack, "gameA");
  settle();
  EXPECT_EQ(s.core.starts.size(), 1u);
  openGameInMainWindow(stack, "gameB");
  ASSERT_TRUE(waitUntil([&] { return s.running.isRunning("gameB"); }));
  settle();
  EXPECT_EQ(stack->depth(), 2);
  EXPECT_TRUE(s.running.isRunning("gameA"));  // parked, still running unseen
  EXPECT_FALSE(s.core.sessions[0]->visible);
  // Back to A: taken over, no third start.
  openGameInMainWindow(stack, "gameA");
  ASSERT_TRUE(waitUntil([&] {
    auto* top = qobject_cast<PlayPage*>(stack->top());
    return top && top->controller().gameId() == "gameA" && top->controller().session();
  }));
  EXPECT_EQ(s.core.starts.size(), 2u);
  EXPECT_TRUE(s.core.sessions[0]->visible);
}

}  // namespace
