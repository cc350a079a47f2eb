// The real program under a real mouse and keyboard, as a user meets it: build/bin/kavrilo on an
// X server with a window manager, driven by xdotool (X input), its controls found through the
// screen probe (VQX_UI_PROBE), the effects read from prefs.json, the probe and screenshots.
// - the main window: every home tab, the theme tiles and switches of the settings page, the top
//   bar's menus, Alt+F4 without games;
// - the demo game in its own window with the keypad: the first frames fill the game area, keys
//   reach the game after keypad clicks; played in the main window: the close box asks first;
// - OpenTTY's command field: fast typing keeps every key and no key repeats; its soft key sends,
//   clicked and as F1 from inside the field;
// - a fixed 240 x 320 game: the main window made for it gives the picture its whole size;
// - the chips of a game's settings and keypad pages, the keypad's per-key toggles and its key
//   picker, stored in library.json;
// - the question of a jar handed over whose name the library has: each of its buttons;
// - signed in to the test service: the catalogue panel's buttons and its picker's rows;
// - the running-games tab: its grid/list toggle and a game's card;
// - the zoom menu: x 2 doubles the window and its content, and a restart keeps both.
// Skips when xdotool or a game is missing. Screenshots go to KV_HOME_SHOTS.
#include "user_path_support.h"

namespace userpath {
namespace {

using homeprocess::readAll;
using homeprocess::waitFor;

class UserPath : public UserPathFixture {};

TEST_F(UserPath, TheMainWindowsTabsSettingsAndMenusAnswerRealClicks) {
  QProcess* main = start({});
  const qint64 pid = main->processId();
  ASSERT_TRUE(waitItem(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"))) << "no home";
  focusWindow(pid);
  runTool(tool("xdotool"), {QStringLiteral("windowsize"), windowOf(pid), QStringLiteral("900"), QStringLiteral("960")});
  QThread::msleep(800);
  shot(QStringLiteral("home"));

  // Every tab shows its page (the "Treo 24/7" one included).
  const struct {
    const char* tab;
    const char* page;  // a class only that page shows, or none
  } tabs[] = {{"Treo 24/7", nullptr}, {"Đang Chạy", "RunningGamesPage"}, {"Tài Khoản", nullptr},
              {"Cài Đặt", "SettingsPage"}, {"Kho Game", "LibraryHomePage"}};
  for (const auto& t : tabs) {
    SCOPED_TRACE(t.tab);
    const std::optional<Item> item = find(pid, QStringLiteral("HomeTabBar.item"), QString::fromUtf8(t.tab));
    ASSERT_TRUE(item);
    click(item->centre());
    if (t.page) EXPECT_TRUE(waitFor([&] { return shows(pid, QString::fromLatin1(t.page)); }, 5000));
    else EXPECT_TRUE(waitFor([&] { return !shows(pid, QStringLiteral("LibraryHomePage")) && !shows(pid, QStringLiteral("SettingsPage")); }, 5000));
    shot(QStringLiteral("tab-") + QString::number(&t - tabs));
  }

  // The settings page: each theme tile and each switch is stored.
  click(find(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Cài Đặt"))->centre());
  ASSERT_TRUE(waitFor([&] { return shows(pid, QStringLiteral("SettingsPage")); }, 5000));
  const struct {
    const char* tile;
    const char* mode;
  } themes[] = {{"Tối", "dark"}, {"Sáng", "light"}, {"Tự Động", "system"}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.tile);
    const std::optional<Item> tile = find(pid, QStringLiteral("QWidget"), QString::fromUtf8(t.tile));
    ASSERT_TRUE(tile);
    click(tile->centre());
    EXPECT_TRUE(waitFor([&] { return prefs().value(QStringLiteral("themeMode")).toString() == QLatin1String(t.mode); }, 5000))
        << QJsonDocument(prefs()).toJson().toStdString();
    if (t.mode == QLatin1String("dark")) shot(QStringLiteral("settings-dark"));
  }
  QList<Item> switches;
  for (const Item& i : probe(pid))
    if (i.c == QLatin1String("SwitchRow")) switches.append(i);
  ASSERT_GE(switches.size(), 3);
  for (const Item& row : switches) {
    const QJsonObject before = prefs();
    click(QPoint(row.r.left() + 60, row.r.center().y()));
    EXPECT_TRUE(waitFor([&] { return prefs() != before; }, 5000)) << "switch at " << row.r.y();
  }
  shot(QStringLiteral("settings-switched"));

  // The top bar's menus open under a click and list their entries; Escape closes them.
  for (const char* title : {"File", "Cấu Hình"}) {
    SCOPED_TRACE(title);
    const std::optional<Item> menu = find(pid, QStringLiteral("PaintedButton"), QString::fromUtf8(title));
    ASSERT_TRUE(menu);
    click(menu->centre());
    EXPECT_TRUE(waitFor([&] { return shows(pid, QStringLiteral("MenuPanel.item")); }, 5000));
    shot(QStringLiteral("menu-") + QString::fromUtf8(title).left(4));
    keys({QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([&] { return !shows(pid, QStringLiteral("MenuPanel.item")); }, 5000));
  }
  EXPECT_TRUE(find(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game")));

  // With no game running, Alt+F4 closes the window at once.
  focusWindow(pid);
  keys({QStringLiteral("alt+F4")});
  ASSERT_TRUE(main->waitForFinished(15000));
  EXPECT_EQ(main->exitCode(), 0);
}

TEST_F(UserPath, TheDemoGameFillsItsAreaKeysFollowKeypadClicksAndTheCloseBoxAsks) {
  const QString demo = QStringLiteral(KV_FIXTURES "/midlet_demo.jar");
  if (!QFileInfo::exists(demo)) GTEST_SKIP() << "demo game missing";
  writePrefs(R"({"keypadOn": true})");
  QProcess* main = start({demo});
  // The jar opens in a game window of its own, which grows for the keypad before it starts.
  const std::optional<qint64> game = otherWindow(main->processId(), 40000);
  ASSERT_TRUE(game);
  std::optional<Item> canvas;
  ASSERT_TRUE(waitFor([&] {
    canvas = find(*game, QStringLiteral("GameCanvas"));
    return canvas && find(*game, QStringLiteral("KeypadGrid.item"), QStringLiteral("5"));
  }, 40000));
  QThread::msleep(2500);
  canvas = find(*game, QStringLiteral("GameCanvas"));
  ASSERT_TRUE(canvas);
  // The first frames fill the game area by the automatic size: no black band above or below.
  QImage picture = shot(QStringLiteral("demo-window"), canvas->r);
  ASSERT_FALSE(picture.isNull());
  for (const double y : {0.03, 0.5, 0.97}) {
    const QRgb px = picture.pixel(picture.width() / 3, int(picture.height() * y));
    EXPECT_GT(qRed(px) + qGreen(px) + qBlue(px), 60) << "black at " << y << " of the game area " << canvas->r.width()
                                                     << "x" << canvas->r.height();
  }

  // A click on a keypad key keeps the keyboard with the game: arrow keys move the demo's sprite.
  focusWindow(*game);
  click(find(*game, QStringLiteral("KeypadGrid.item"), QStringLiteral("5"))->centre());
  EXPECT_TRUE(focusChain(*game).contains(QStringLiteral("PlayPage"))) << focusChain(*game).toStdString();
  const QImage before = shot(QStringLiteral("demo-before-keys"), canvas->r);
  keys({QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down")});
  QThread::msleep(800);
  const QImage after = shot(QStringLiteral("demo-after-keys"), canvas->r);
  EXPECT_NE(before, after) << "the keys did not reach the game";

  // The game window goes; the game then plays in the main window, whose close box asks first.
  focusWindow(*game);
  keys({QStringLiteral("alt+F4")});
  EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(data + QStringLiteral("/procs/%1.json").arg(*game)); }, 15000));
  const qint64 pid = main->processId();
  focusWindow(pid);
  // The games tab's first tile (its text, away from the menu button at its end).
  const std::optional<Item> tiles = waitItem(pid, QStringLiteral("GameTileList"), QString(), 10000);
  ASSERT_TRUE(tiles);
  click(QPoint(tiles->r.left() + 200, tiles->r.top() + 52));
  ASSERT_TRUE(waitFor([&] { return shows(pid, QStringLiteral("GameCanvas")); }, 20000));
  QThread::msleep(1500);
  shot(QStringLiteral("demo-main-window"));
  keys({QStringLiteral("alt+F4")});
  std::optional<Item> stay = waitItem(pid, QStringLiteral("AppButton"), QStringLiteral("Ở Lại"), 5000);
  ASSERT_TRUE(stay) << "no question";
  EXPECT_TRUE(find(pid, QStringLiteral("TextBlock"), QStringLiteral("Thoát App?")) ||
              find(pid, QStringLiteral("QLabel"), QStringLiteral("Thoát App?")));
  shot(QStringLiteral("close-asks"));
  click(stay->centre());
  EXPECT_FALSE(main->waitForFinished(1500)) << "the window closed without being asked";
  keys({QStringLiteral("alt+F4")});
  const std::optional<Item> quit = waitItem(pid, QStringLiteral("GradientButton"), QStringLiteral("Thoát"), 5000);
  ASSERT_TRUE(quit);
  click(quit->centre());
  ASSERT_TRUE(main->waitForFinished(15000));
  EXPECT_EQ(main->exitCode(), 0);
}

TEST_F(UserPath, TypingIntoOpenTTYsFieldKeepsEveryKeyAndItsSoftKeySendsIt) {
  const QString jar = QStringLiteral(KV_SHARED_GAMES "/OpenTTY-1.0.jar");
  if (!QFileInfo::exists(jar)) GTEST_SKIP() << "game missing";
  QProcess* main = start({jar});
  const std::optional<qint64> game = otherWindow(main->processId(), 40000);
  ASSERT_TRUE(game);
  // The form's command field: the widest text field of the window.
  std::optional<Item> field;
  ASSERT_TRUE(waitFor([&] {
    field.reset();
    for (const Item& i : probe(*game))
      if (i.c == QLatin1String("QLineEdit") && i.r.width() > 200) field = i;
    return field.has_value();
  }, 40000));
  focusWindow(*game);
  click(field->centre());
  runTool(tool("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), QStringLiteral("echo hello world")});
  const auto fieldText = [&] {
    for (const Item& i : probe(*game))
      if (i.c == QLatin1String("QLineEdit") && i.r.width() > 200) return i.n;
    return QString();
  };
  EXPECT_TRUE(waitFor([&] { return fieldText() == QLatin1String("echo hello world"); }, 5000)) << fieldText().toStdString();
  // No key goes on repeating after its release.
  QThread::msleep(1500);
  EXPECT_EQ(fieldText(), QStringLiteral("echo hello world"));
  shot(QStringLiteral("openTTY-typed"));
  // The "Send" soft key sends what was typed.
  const std::optional<Item> send = find(*game, QStringLiteral("AppButton"), QStringLiteral("Send"));
  ASSERT_TRUE(send);
  click(send->centre());
  EXPECT_TRUE(waitFor([&] {
    for (const Item& i : probe(*game))
      if (i.n.contains(QStringLiteral("hello world")) && i.c != QLatin1String("QLineEdit")) return true;
    return false;
  }, 10000));
  shot(QStringLiteral("openTTY-sent"));
  // F1, the left soft key, sends from inside the field too: the answer shows at once, the field
  // is emptied by the game and keeps the keyboard.
  for (const Item& i : probe(*game))
    if (i.c == QLatin1String("QLineEdit") && i.r.width() > 200) field = i;
  click(field->centre());
  ASSERT_TRUE(waitFor([&] { return focusChain(*game).startsWith(QStringLiteral("QLineEdit<LcduiTextField")); }, 5000));
  runTool(tool("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), QStringLiteral("echo soft key")});
  ASSERT_TRUE(waitFor([&] { return fieldText() == QLatin1String("echo soft key"); }, 5000)) << fieldText().toStdString();
  keys({QStringLiteral("F1")});
  EXPECT_TRUE(waitFor([&] {
    for (const Item& i : probe(*game))
      if (i.n.contains(QStringLiteral("\nsoft key")) && i.c != QLatin1String("QLineEdit")) return true;
    return false;
  }, 10000));
  EXPECT_TRUE(waitFor([&] { return fieldText().isEmpty(); }, 5000)) << fieldText().toStdString();
  EXPECT_TRUE(focusChain(*game).startsWith(QStringLiteral("QLineEdit<LcduiTextField"))) << focusChain(*game).toStdString();
  shot(QStringLiteral("openTTY-soft-key"));
}

// The main window takes the size that gives a fixed 240 x 320 game its whole size with whole
// pixels, however high its bars and the game's soft keys are.
TEST_F(UserPath, AFixedSizeGameIsDrawnWholeInTheWindowSizedForIt) {
  const QString jar = QStringLiteral(KV_SHARED_GAMES "/Stars.jar");
  if (!QFileInfo::exists(jar)) GTEST_SKIP() << "game missing";
  writeLibrary(QStringLiteral("stars1"), jar,
               QJsonObject{{QStringLiteral("autoSize"), false}, {QStringLiteral("width"), 240},
                           {QStringLiteral("height"), 320}, {QStringLiteral("scale"), QStringLiteral("integer")}});
  QProcess* main = start({});
  const qint64 pid = main->processId();
  const std::optional<Item> tiles = waitItem(pid, QStringLiteral("GameTileList"));
  ASSERT_TRUE(tiles) << "no games tab";
  focusWindow(pid);
  shot(QStringLiteral("fixed-size-home"));
  click(QPoint(tiles->r.left() + 200, tiles->r.top() + 52));
  ASSERT_TRUE(waitItem(pid, QStringLiteral("GameCanvas"), QString(), 20000)) << "the game did not open";
  // The game's soft keys come under the picture after its first frames.
  ASSERT_TRUE(waitItem(pid, QStringLiteral("AppButton"), QStringLiteral("Exit"), 20000)) << "no soft keys";
  // The probe's rectangles may be a pixel larger than the widget.
  std::optional<Item> canvas;
  EXPECT_TRUE(waitFor([&] {
    canvas = find(pid, QStringLiteral("GameCanvas"));
    return canvas && canvas->r.height() >= 320 && canvas->r.height() <= 322 && canvas->r.width() >= 240;
  }, 20000)) << (canvas ? canvas->r.width() : -1) << "x" << (canvas ? canvas->r.height() : -1);
  shot(QStringLiteral("fixed-size-game"));
}

// A jar handed to the running program whose MIDlet-Name the library already has asks first:
// every button of both views of the question answers a real click, and the answer shows in
// library.json. Before: one game named like the demo, two named like Stars and two like Sokoban,
// their jars elsewhere.
TEST_F(UserPath, TheImportQuestionsButtonsAnswerRealClicks) {
  const QString demo = QStringLiteral(KV_FIXTURES "/midlet_demo.jar");
  const QString stars = QStringLiteral(KV_SHARED_GAMES "/Stars.jar");
  const QString sokoban = QStringLiteral(KV_SHARED_GAMES "/Sokoban-preverified.jar");
  for (const QString& jar : {demo, stars, sokoban})
    if (!QFileInfo::exists(jar)) GTEST_SKIP() << "game missing";
  QDir().mkpath(data + QStringLiteral("/library"));
  {
    QJsonArray games;
    for (const auto& [id, midlet] : {std::pair{"old1", "Kavrilo Demo"}, {"s1", "Stars"}, {"s2", "Stars"},
                                      {"k1", "Sokoban"}, {"k2", "Sokoban"}})
      games.append(QJsonObject{{QStringLiteral("id"), QLatin1String(id)}, {QStringLiteral("name"), QLatin1String(midlet)},
                               {QStringLiteral("midletName"), QLatin1String(midlet)},
                               {QStringLiteral("jarPath"), dir.filePath(QStringLiteral("gone/%1.jar").arg(QLatin1String(id)))}});
    QFile f(data + QStringLiteral("/library/library.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(games).toJson());
  }
  const auto library = [&] {
    QHash<QString, QString> fileById;
    for (const QJsonValue& g : QJsonDocument::fromJson(readAll(data + QStringLiteral("/library/library.json"))).array())
      fileById.insert(g[QStringLiteral("id")].toString(), g[QStringLiteral("fileName")].toString());
    return fileById;
  };
  QProcess* main = start({});
  const qint64 pid = main->processId();
  ASSERT_TRUE(waitItem(pid, QStringLiteral("GameTileList"))) << "no games tab";
  // The jar through a second start of the program, which hands it to this one and ends; the
  // question then shows in the main window (over any game window an earlier answer opened).
  const auto handOver = [&](const QString& jar) {
    QProcess* second = start({jar});
    EXPECT_TRUE(second->waitForFinished(30000));
    const bool asked = waitItem(pid, QStringLiteral("TextBlock"), QStringLiteral("Tên Này Đã Tồn Tại"), 20000).has_value();
    focusWindow(pid);
    return asked;
  };
  const auto press = [&](const char* cls, const char* label) {
    const std::optional<Item> b = waitItem(pid, QLatin1String(cls), QString::fromUtf8(label), 5000);
    focusWindow(pid);
    if (b) click(b->centre());
    return b.has_value();
  };
  // An answer that adds or replaces opens the game in a window of its own: the next question
  // waits for it, so that the window does not come up over the main window under a click.
  const auto windowsShown = [&](int n) {
    return waitFor([&] { return QDir(dir.filePath(QStringLiteral("probe"))).entryList({QStringLiteral("*.json")}).size() >= n; }, 30000);
  };
  const auto questionGone = [&] {
    return waitFor([&] { return !find(pid, QStringLiteral("TextBlock"), QStringLiteral("Tên Này Đã Tồn Tại")); }, 5000);
  };

  // One game of that name: "Hủy" leaves the library as it was, "Ghi Đè" puts the jar in its place.
  ASSERT_TRUE(handOver(demo)) << "no question";
  shot(QStringLiteral("import-one"));
  ASSERT_TRUE(press("AppButton", "Hủy"));
  EXPECT_TRUE(questionGone());
  EXPECT_EQ(library().size(), 5);
  EXPECT_EQ(library().value(QStringLiteral("old1")), QString());
  ASSERT_TRUE(handOver(demo));
  ASSERT_TRUE(press("GradientButton", "Ghi Đè"));
  EXPECT_TRUE(waitFor([&] { return library().value(QStringLiteral("old1")) == QLatin1String("midlet_demo.jar"); }, 10000));
  EXPECT_EQ(library().size(), 5);
  EXPECT_TRUE(windowsShown(2));

  // Two of that name: "Chọn Bản Ghi Đè" shows them, "Quay Lại" goes back, "Tạo Mới" adds a game.
  ASSERT_TRUE(handOver(stars));
  ASSERT_TRUE(press("GradientButton", "Chọn Bản Ghi Đè"));
  const bool listed = waitItem(pid, QStringLiteral("QWidget"), QStringLiteral("candidate1"), 5000).has_value();
  shot(QStringLiteral("import-candidates"));
  ASSERT_TRUE(listed) << "no candidates";
  ASSERT_TRUE(press("AppButton", "Quay Lại"));
  ASSERT_TRUE(press("AppButton", "Tạo Mới"));
  EXPECT_TRUE(questionGone());
  EXPECT_TRUE(waitFor([&] { return library().size() == 6 && library().values().contains(QStringLiteral("Stars.jar")); }, 10000));
  EXPECT_TRUE(windowsShown(3));

  // A candidate clicked, then "Ghi Đè": that one game gets the jar.
  ASSERT_TRUE(handOver(sokoban));
  ASSERT_TRUE(press("GradientButton", "Chọn Bản Ghi Đè"));
  const std::optional<Item> second = waitItem(pid, QStringLiteral("QWidget"), QStringLiteral("candidate1"), 5000);
  ASSERT_TRUE(second);
  focusWindow(pid);
  click(second->centre());
  shot(QStringLiteral("import-candidate-chosen"));
  ASSERT_TRUE(press("GradientButton", "Ghi Đè"));
  EXPECT_TRUE(waitFor([&] {
    const QHash<QString, QString> l = library();
    return (l.value(QStringLiteral("k1")) == QLatin1String("Sokoban-preverified.jar")) !=
           (l.value(QStringLiteral("k2")) == QLatin1String("Sokoban-preverified.jar"));
  }, 10000)) << QJsonDocument::fromJson(readAll(data + QStringLiteral("/library/library.json"))).toJson().toStdString();
  EXPECT_EQ(library().size(), 6);
}

// The catalogue of the signed-in account's plan (the test service as a program): signed in by
// real typing, the games tab's "Tải Game" opens the picker, whose "Hủy" closes it; a row's click
// toggles its game and the confirm button counts them; "Tải 1 Game" adds the game. A library game
// of the plan whose new file the service lacks leaves "Cập Nhật", which brings the file once the
// service has it.
TEST_F(UserPath, TheCataloguePanelAndItsPickerAnswerRealClicks) {
  const QString demo = QStringLiteral(KV_FIXTURES "/midlet_demo.jar");
  if (!QFileInfo::exists(demo)) GTEST_SKIP() << "demo game missing";
  const QString later = dir.filePath(QStringLiteral("later.jar"));
  QProcess service;
  service.start(QStringLiteral(KV_TEST_SERVICE_PROGRAM),
                {QStringLiteral("--game"), QStringLiteral("a"), QStringLiteral("Kavrilo Demo"), demo,
                 QStringLiteral("--game"), QStringLiteral("c"), QStringLiteral("Bản Mới"), later});
  const auto endService = qScopeGuard([&] {
    service.kill();
    service.waitForFinished(5000);
  });
  QByteArray lines;
  ASSERT_TRUE(waitFor([&] {
    service.waitForReadyRead(100);
    lines += service.readAllStandardOutput();
    return lines.count('\n') >= 2;
  }, 20000)) << "the test service did not start";
  for (const QByteArray& line : lines.split('\n')) {
    if (line.startsWith("base ")) env.insert(QStringLiteral("VQX_API_BASE_URL"), QString::fromUtf8(line.mid(5)));
    if (line.startsWith("ca ")) env.insert(QStringLiteral("VQX_API_CA_FILE"), QString::fromUtf8(line.mid(3)));
  }
  QDir().mkpath(data + QStringLiteral("/library"));
  {
    QFile f(data + QStringLiteral("/library/library.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("old")}, {QStringLiteral("name"), QStringLiteral("Bản Cũ")},
                                                 {QStringLiteral("jarPath"), demo}, {QStringLiteral("planGameId"), QStringLiteral("c")},
                                                 {QStringLiteral("fileSha256"), QStringLiteral("00")}}})
                .toJson());
  }
  const auto game = [&](const QString& key, const QString& value) {
    for (const QJsonValue& g : QJsonDocument::fromJson(readAll(data + QStringLiteral("/library/library.json"))).array())
      if (g[key].toString() == value) return g.toObject();
    return QJsonObject();
  };
  QProcess* main = start({});
  const qint64 pid = main->processId();
  ASSERT_TRUE(waitItem(pid, QStringLiteral("GameTileList"))) << "no games tab";
  focusWindow(pid);
  runTool(tool("xdotool"), {QStringLiteral("windowsize"), windowOf(pid), QStringLiteral("900"), QStringLiteral("900")});
  QThread::msleep(800);
  const auto press = [&](const char* cls, const char* label) {
    const std::optional<Item> b = waitItem(pid, QLatin1String(cls), QString::fromUtf8(label), 20000);
    if (b) click(b->centre());
    return b.has_value();
  };
  ASSERT_TRUE(press("PaintedButton", "Đăng Nhập"));
  ASSERT_TRUE(press("QLineEdit", "Tài Khoản")) << "no sign-in page";
  runTool(tool("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("an")});
  ASSERT_TRUE(press("QLineEdit", "Mật Khẩu"));
  runTool(tool("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("matkhau123")});
  keys({QStringLiteral("Return")});
  ASSERT_TRUE(waitFor([&] { return !shows(pid, QStringLiteral("SignInPage")); }, 20000)) << "not signed in";
  ASSERT_TRUE(press("HomeTabBar.item", "Kho Game"));

  // The picker: "Hủy" closes it; rows toggle; the chosen game is downloaded.
  ASSERT_TRUE(press("AppButton", "Tải Game")) << "no catalogue";
  ASSERT_TRUE(press("AppButton", "Hủy")) << "no picker";
  EXPECT_TRUE(waitFor([&] { return !find(pid, QStringLiteral("GradientButton"), QStringLiteral("Tải")); }, 5000));
  ASSERT_TRUE(press("AppButton", "Tải Game"));
  ASSERT_TRUE(press("TextBlock", "Kavrilo Demo"));
  EXPECT_TRUE(waitItem(pid, QStringLiteral("GradientButton"), QStringLiteral("Tải 1 Game"), 5000)) << "the row did not toggle";
  ASSERT_TRUE(press("TextBlock", "Kavrilo Demo"));
  EXPECT_TRUE(waitItem(pid, QStringLiteral("GradientButton"), QStringLiteral("Tải"), 5000)) << "the row did not toggle back";
  ASSERT_TRUE(press("TextBlock", "Kavrilo Demo"));
  shot(QStringLiteral("catalogue-picker"));
  ASSERT_TRUE(press("GradientButton", "Tải 1 Game"));
  EXPECT_TRUE(waitFor([&] { return !game(QStringLiteral("planGameId"), QStringLiteral("a")).isEmpty(); }, 20000));

  // "Cập Nhật" once the service has the new file of the library's game.
  ASSERT_TRUE(waitItem(pid, QStringLiteral("AppButton"), QStringLiteral("Cập Nhật"), 20000)) << "no update offered";
  ASSERT_TRUE(QFile::copy(demo, later));
  // The download's toast lies over the button until it goes.
  EXPECT_TRUE(waitFor([&] { return !shows(pid, QStringLiteral("ToastView")); }, 20000));
  shot(QStringLiteral("catalogue-update"));
  ASSERT_TRUE(press("AppButton", "Cập Nhật"));
  EXPECT_TRUE(waitFor([&] { return game(QStringLiteral("id"), QStringLiteral("old"))[QStringLiteral("fileSha256")].toString() != QLatin1String("00"); }, 20000))
      << QJsonDocument::fromJson(readAll(data + QStringLiteral("/library/library.json"))).toJson().toStdString();
}

// The running-games tab with the demo playing in its own window: the grid/list toggle switches
// between the card with its hint and the row, and a click on the card brings the game's window
// forward.
TEST_F(UserPath, TheRunningGamesToggleAndCardsAnswerRealClicks) {
  const QString demo = QStringLiteral(KV_FIXTURES "/midlet_demo.jar");
  if (!QFileInfo::exists(demo)) GTEST_SKIP() << "demo game missing";
  QProcess* main = start({demo});
  const qint64 pid = main->processId();
  const std::optional<qint64> game = otherWindow(pid, 40000);
  ASSERT_TRUE(game);
  ASSERT_TRUE(waitItem(*game, QStringLiteral("GameCanvas")));
  ASSERT_TRUE(waitItem(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Đang Chạy")));
  focusWindow(pid);
  click(find(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Đang Chạy"))->centre());
  ASSERT_TRUE(waitItem(pid, QStringLiteral("RunningGamesPage"), QString(), 5000));
  const QString hint = QStringLiteral("Bấm Để Mở Cửa Sổ");
  EXPECT_TRUE(waitItem(pid, QStringLiteral("TextBlock"), hint, 20000)) << "no card in the grid";
  const std::optional<Item> list = waitItem(pid, QStringLiteral("RunningViewToggle.item"), QStringLiteral("list"), 5000);
  ASSERT_TRUE(list);
  click(list->centre());
  EXPECT_TRUE(waitFor([&] { return !find(pid, QStringLiteral("TextBlock"), hint); }, 5000)) << "still the grid";
  shot(QStringLiteral("running-list"));
  click(find(pid, QStringLiteral("RunningViewToggle.item"), QStringLiteral("grid"))->centre());
  const std::optional<Item> card = waitItem(pid, QStringLiteral("TextBlock"), hint, 10000);
  shot(QStringLiteral("running-grid"));
  ASSERT_TRUE(card) << "not the grid again";
  click(card->centre());
  const QString gameWindow = windowOf(*game);
  EXPECT_TRUE(waitFor([&] { return runTool(tool("xdotool"), {QStringLiteral("getactivewindow")}) == gameWindow; }, 10000))
      << "the game's window did not come forward";
}

TEST_F(UserPath, TheChipsOfAGamesSettingsAndKeypadPagesAreStored) {
  const QString demo = QStringLiteral(KV_FIXTURES "/midlet_demo.jar");
  if (!QFileInfo::exists(demo)) GTEST_SKIP() << "demo game missing";
  writeLibrary(QStringLiteral("demo1"), demo);
  QProcess* main = start({});
  const qint64 pid = main->processId();
  const std::optional<Item> tiles = waitItem(pid, QStringLiteral("GameTileList"));
  ASSERT_TRUE(tiles) << "no games tab";
  focusWindow(pid);
  runTool(tool("xdotool"), {QStringLiteral("windowsize"), windowOf(pid), QStringLiteral("900"), QStringLiteral("1000")});
  QThread::msleep(800);
  // Where the list is once the window has its size and the tiles their heights.
  const std::optional<Item> list = waitItem(pid, QStringLiteral("GameTileList"));
  ASSERT_TRUE(list);
  // The tile's menu (a right click) leads to the game's settings.
  click(QPoint(list->r.left() + 200, list->r.top() + 40), 3);
  const std::optional<Item> entry = waitItem(pid, QStringLiteral("MenuPanel.item"), QStringLiteral("Cài Đặt Game"), 5000);
  if (!entry) shot(QStringLiteral("game-tile-no-menu"));
  ASSERT_TRUE(entry) << "no tile menu";
  click(entry->centre());
  ASSERT_TRUE(waitItem(pid, QStringLiteral("OptionSelector.item"), QStringLiteral("Tự Động"), 5000)) << "no settings page";
  shot(QStringLiteral("game-settings"));

  // In this order: the resolution row shows only with the automatic size, the scale row only
  // with a fixed one.
  const struct {
    const char* chip;
    const char* key;
    QJsonValue want;
  } chips[] = {{"320", "autoBase", 320},   {"30", "fps", 30},     {"240 × 320", "width", 240},
               {"240 × 320", "autoSize", false}, {"Số Nguyên", "scale", QStringLiteral("integer")},
               {"Kéo Giãn", "scale", QStringLiteral("stretch")}, {"Tự Động", "autoSize", true}};
  for (const auto& c : chips) {
    SCOPED_TRACE(c.chip);
    const std::optional<Item> chip = waitItem(pid, QStringLiteral("OptionSelector.item"), QString::fromUtf8(c.chip), 5000);
    ASSERT_TRUE(chip);
    click(chip->centre());
    EXPECT_TRUE(waitFor([&] { return gameSettings(QStringLiteral("demo1")).value(QLatin1String(c.key)) == c.want; }, 5000))
        << QJsonDocument(gameSettings(QStringLiteral("demo1"))).toJson().toStdString();
  }
  shot(QStringLiteral("game-settings-chosen"));

  // The keypad's page: the key size chips.
  std::optional<Item> keypadRow;
  for (const Item& i : probe(pid))
    if (i.n == QLatin1String("keypadRow")) keypadRow = i;
  ASSERT_TRUE(keypadRow);
  click(keypadRow->centre());
  const struct {
    const char* chip;
    const char* want;
  } sizes[] = {{"To", "large"}, {"Nhỏ", "small"}};
  for (const auto& k : sizes) {
    SCOPED_TRACE(k.chip);
    const std::optional<Item> item = waitItem(pid, QStringLiteral("OptionSelector.item"), QString::fromUtf8(k.chip), 5000);
    ASSERT_TRUE(item) << "no keypad page";
    click(item->centre());
    EXPECT_TRUE(waitFor([&] { return gameSettings(QStringLiteral("demo1")).value(QStringLiteral("keySize")).toString() == QLatin1String(k.want); }, 5000))
        << QJsonDocument(gameSettings(QStringLiteral("demo1"))).toJson().toStdString();
  }
  shot(QStringLiteral("keypad-settings-chosen"));

  // The keypad's keys: a click on a key hides it; the key picker's chips and its "Xong" answer.
  const auto hiddenKeys = [&] { return gameSettings(QStringLiteral("demo1")).value(QStringLiteral("hiddenKeys")).toArray(); };
  const std::optional<Item> one = waitItem(pid, QStringLiteral("KeyToggleChip"), QStringLiteral("Phím 1 · Đang Hiện"), 5000);
  ASSERT_TRUE(one);
  click(one->centre());
  EXPECT_TRUE(waitFor([&] { return hiddenKeys().contains(QStringLiteral("1")); }, 5000));
  EXPECT_TRUE(waitItem(pid, QStringLiteral("KeyToggleChip"), QStringLiteral("Phím 1 · Đang Ẩn"), 5000));
  const std::optional<Item> add = waitItem(pid, QStringLiteral("AppButton"), QStringLiteral("Phím"), 5000);
  ASSERT_TRUE(add);
  click(add->centre());
  ASSERT_TRUE(waitItem(pid, QStringLiteral("TextBlock"), QStringLiteral("Thêm Phím"), 5000)) << "no key picker";
  const QJsonArray before = hiddenKeys();
  const std::optional<Item> chip = waitItem(pid, QStringLiteral("KeyPickerChip"), QString(), 5000);
  ASSERT_TRUE(chip);
  click(chip->centre());
  EXPECT_TRUE(waitFor([&] { return hiddenKeys() != before; }, 5000));
  shot(QStringLiteral("key-picker"));
  const std::optional<Item> done = waitItem(pid, QStringLiteral("GradientButton"), QStringLiteral("Xong"), 5000);
  ASSERT_TRUE(done);
  click(done->centre());
  EXPECT_TRUE(waitFor([&] { return !find(pid, QStringLiteral("TextBlock"), QStringLiteral("Thêm Phím")); }, 5000));
}

TEST_F(UserPath, ZoomTwoFromTheMenuDoublesTheWindowAndItsContentAndARestartKeepsBoth) {
  QProcess* main = start({});
  const qint64 pid = main->processId();
  ASSERT_TRUE(waitItem(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"))) << "no home";
  focusWindow(pid);
  runTool(tool("xdotool"), {QStringLiteral("windowsize"), windowOf(pid), QStringLiteral("560"), QStringLiteral("440")});
  ASSERT_TRUE(waitFor([&] { return windowSize(pid) == QSize(560, 440); }, 5000)) << windowSize(pid).width();
  QThread::msleep(800);
  const QRect tabAtOne = find(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"))->r;

  const std::optional<Item> config = find(pid, QStringLiteral("PaintedButton"), QStringLiteral("Cấu Hình"));
  ASSERT_TRUE(config);
  click(config->centre());
  const std::optional<Item> zoom = waitItem(pid, QStringLiteral("MenuPanel.item"), QStringLiteral("Phóng To"), 5000);
  ASSERT_TRUE(zoom);
  click(zoom->centre());
  const std::optional<Item> two = waitItem(pid, QStringLiteral("MenuPanel.item"), QStringLiteral("x 2"), 5000);
  ASSERT_TRUE(two);
  click(two->centre());
  EXPECT_TRUE(waitFor([&] { return prefs().value(QStringLiteral("uiZoom")).toDouble() == 2.0; }, 5000));
  // The window asks for twice its size (the screen has room for it) and the content is drawn
  // twice as large, with no scroll bar.
  EXPECT_TRUE(waitFor([&] { return windowSize(pid) == QSize(1120, 880); }, 5000)) << windowSize(pid).width() << "x" << windowSize(pid).height();
  std::optional<Item> tab;
  EXPECT_TRUE(waitFor([&] {
    tab = find(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"));
    return tab && std::abs(tab->r.height() - 2 * tabAtOne.height()) <= 2;
  }, 5000)) << (tab ? tab->r.height() : -1) << " against " << tabAtOne.height();
  EXPECT_FALSE(shows(pid, QStringLiteral("QScrollBar")));
  shot(QStringLiteral("zoom-two"));

  // Closed and started again: drawn at x 2 from the start.
  focusWindow(pid);
  keys({QStringLiteral("alt+F4")});
  ASSERT_TRUE(main->waitForFinished(15000));
  QProcess* again = start({});
  const qint64 pid2 = again->processId();
  ASSERT_TRUE(waitFor([&] {
    tab = find(pid2, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"));
    return tab.has_value();
  }, 40000));
  EXPECT_TRUE(waitFor([&] {
    tab = find(pid2, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"));
    return tab && std::abs(tab->r.height() - 2 * tabAtOne.height()) <= 2;
  }, 5000)) << (tab ? tab->r.height() : -1) << " against " << tabAtOne.height();
  shot(QStringLiteral("zoom-two-restarted"));
}

}  // namespace
}  // namespace userpath
