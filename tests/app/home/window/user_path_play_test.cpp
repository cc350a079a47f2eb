// The play window's sizes and screens under a real mouse and keyboard, in the real program
// (build/bin/kavrilo) on an X server with a window manager:
// - "Xoay Dọc / Ngang" with the keypad shown: the window turns, the keypad stands beside the
//   landscape game and below the portrait one, and the game keeps a usable size;
// - the main window's size across games and back to the library: a size set by hand stays, a
//   keypad's growth and a fixed game's fit are given back, also in the emulator window;
// - the zoom menu: x 1,5 cut short by the screen, then x 1, gives the window its size back;
//   the "Màn Game" panel shows the size the game draws at; "Cỡ Màn Game" accepts what it proposes;
// - "Thêm" on the games tab imports the picked jars and starts none of them;
// - a long built-in List and a Form republished by the game keep their scroll position, the
//   chosen row in view;
// - every page at the smallest window: no text cut where its design does not elide it.
// Skips when xdotool or a game is missing. Screenshots go to KV_HOME_SHOTS; the windows' shots are
// kept as references (KV_HOME_REFERENCES, refreshed with KV_UPDATE_REFERENCES=1) whose size the
// shot must have.
#include "user_path_support.h"

namespace userpath {
namespace {

bool near(QSize a, QSize b, int slack = 2) {
  return std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
}

std::string text(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

class UserPathPlay : public UserPathFixture {
 protected:
  // The entries of a menu of the window's top bar, one after another.
  bool chooseMenu(qint64 pid, const QString& menu, const QStringList& entries) {
    const std::optional<Item> title = waitItem(pid, QStringLiteral("PaintedButton"), menu, 10000);
    if (!title) return false;
    click(title->centre());
    for (const QString& entry : entries) {
      const std::optional<Item> item = waitItem(pid, QStringLiteral("MenuPanel.item"), entry, 5000);
      if (!item) return false;
      click(item->centre());
    }
    return true;
  }
  // The window's client area on the screen, as the window manager placed it (xdotool's position
  // counts the frame twice under a reparenting window manager; xwininfo's does not).
  QRect windowRect(qint64 pid) {
    const QString out = runTool(tool("xwininfo"), {QStringLiteral("-id"), windowOf(pid)});
    const auto field = [&](const char* name) {
      return out.section(QString::fromLatin1(name), 1).section(u'\n', 0, 0).trimmed().toInt();
    };
    return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:"));
  }
  // The window's picture, kept as the reference of that name when KV_UPDATE_REFERENCES is set;
  // a reference there must have the window's size unless the size depends on where the window
  // manager placed the window (sized = false).
  void windowShot(qint64 pid, const QString& name, bool sized = true) {
    QThread::msleep(300);
    const QImage picture = shot(name, windowRect(pid));
    const QString reference = QStringLiteral(KV_HOME_REFERENCES "/") + name + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("KV_UPDATE_REFERENCES")) {
      QDir().mkpath(QStringLiteral(KV_HOME_REFERENCES));
      picture.save(reference);
    }
    const QImage want(reference);
    if (sized && !want.isNull()) {
      EXPECT_EQ(want.size(), picture.size()) << name.toStdString();
    }
  }
  bool waitSize(qint64 pid, QSize want, int ms = 10000) {
    return waitFor([&] { return near(windowSize(pid), want); }, ms);
  }
  void resizeWindow(qint64 pid, QSize size) {
    runTool(tool("xdotool"), {QStringLiteral("windowsize"), windowOf(pid), QString::number(size.width()),
                              QString::number(size.height())});
  }
  // The library: games playing the jars where they lie, in this order.
  void writeGames(const QList<QJsonObject>& games) {
    QDir().mkpath(data + QStringLiteral("/library"));
    QFile f(data + QStringLiteral("/library/library.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QJsonArray list;
    for (const QJsonObject& g : games) list.append(g);
    f.write(QJsonDocument(list).toJson());
  }
  static QJsonObject game(const QString& id, const QString& name, const QString& jar, const QJsonObject& settings = {}) {
    QJsonObject g{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("jarPath"), jar}};
    if (!settings.isEmpty()) g.insert(QStringLiteral("settings"), settings);
    return g;
  }
  int libraryCount() const {
    return int(QJsonDocument::fromJson(readAll(data + QStringLiteral("/library/library.json"))).array().size());
  }
  // Texts the window shows only in part, with their classes, but for those the design elides: a
  // setting row's subtitle after two lines, the game settings' navigation rows' subtitles after
  // one.
  QStringList cutTexts(qint64 pid) const {
    QStringList cut;
    const QJsonArray a =
        QJsonDocument::fromJson(readAll(dir.filePath(QStringLiteral("probe/%1.json").arg(pid)))).array();
    for (const QJsonValue& v : a) {
      const QJsonObject o = v.toObject();
      if (!o.value(QStringLiteral("cut")).toBool()) continue;
      const QString parent = o.value(QStringLiteral("p")).toString();
      if (parent == QLatin1String("SettingRow") || parent == QLatin1String("keypadRow") ||
          parent == QLatin1String("deleteDataRow"))
        continue;
      cut << o.value(QStringLiteral("c")).toString() + QStringLiteral(": ") + o.value(QStringLiteral("n")).toString();
    }
    return cut;
  }
  void wheel(QPoint at, int button, int notches) {
    runTool(tool("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches),
                              QStringLiteral("--delay"), QStringLiteral("30"), QString::number(button)});
    QThread::msleep(400);
  }
};

const QString demoJar() { return QStringLiteral(KV_FIXTURES "/midlet_demo.jar"); }

TEST_F(UserPathPlay, ATurnWithTheKeypadShownKeepsTheGameUsableBesideOrBelowIt) {
  if (!QFileInfo::exists(demoJar())) GTEST_SKIP() << "demo game missing";
  writePrefs(R"({"keypadOn": true})");
  QProcess* main = start({demoJar()});
  const std::optional<qint64> game = otherWindow(main->processId(), 40000);
  ASSERT_TRUE(game);
  std::optional<Item> canvas, key;
  const auto place = [&] {
    canvas = find(*game, QStringLiteral("GameCanvas"));
    key = find(*game, QStringLiteral("KeypadGrid.item"), QStringLiteral("5"));
    return canvas && key;
  };
  ASSERT_TRUE(waitFor(place, 40000));
  focusWindow(*game);
  // The window has grown for the keypad: below the game, or beside it where the screen has no
  // room below (the window manager may place the window low).
  QThread::msleep(1500);
  const QSize first = windowSize(*game);
  ASSERT_TRUE(waitFor(place, 5000));
  const QSize gameFirst = canvas->r.size();
  const auto besideGame = [&] { return key->r.left() > canvas->r.right(); };
  const auto belowGame = [&] { return key->r.top() > canvas->r.bottom(); };
  const bool firstBeside = besideGame();
  ASSERT_TRUE(firstBeside || belowGame());

  // Turned: the window swaps its sides and the keypad stands beside a landscape game, below a
  // portrait one; the game keeps a usable size.
  ASSERT_TRUE(chooseMenu(*game, QStringLiteral("Cấu Hình"), {QStringLiteral("Xoay Dọc / Ngang")}));
  const QSize turned = first.transposed();
  EXPECT_TRUE(waitSize(*game, turned)) << text(windowSize(*game));
  const bool landscape = turned.width() > turned.height();
  EXPECT_TRUE(waitFor([&] {
    return place() && (landscape ? besideGame() : belowGame()) && canvas->r.height() >= 200 && canvas->r.width() >= 240;
  }, 10000)) << (canvas ? text(canvas->r.size()) : std::string("no canvas")) << " in " << text(windowSize(*game));
  windowShot(*game, QString::fromLatin1(landscape ? "turned-landscape" : "turned-portrait"), false);

  // Turned back: the keypad where it stood, and the game at its size again.
  ASSERT_TRUE(chooseMenu(*game, QStringLiteral("Cấu Hình"), {QStringLiteral("Xoay Dọc / Ngang")}));
  EXPECT_TRUE(waitSize(*game, first)) << text(windowSize(*game));
  EXPECT_TRUE(waitFor([&] {
    return place() && (firstBeside ? besideGame() : belowGame()) && near(canvas->r.size(), gameFirst);
  }, 10000)) << (canvas ? text(canvas->r.size()) : std::string("no canvas")) << " against " << text(gameFirst);
  windowShot(*game, QString::fromLatin1(landscape ? "turned-portrait" : "turned-landscape"), false);
}

// The main window keeps the size the user gave it: a game with the keypad grows it and a game of
// its own fixed size fits it, and back at the library it has the user's size again. The
// emulator window gives back its keypad's growth when its game is closed.
TEST_F(UserPathPlay, WindowsKeepTheSizeTheUserGaveThemAcrossGames) {
  if (!QFileInfo::exists(demoJar())) GTEST_SKIP() << "demo game missing";
  // The second game: the same jar elsewhere, at a fixed size of its own.
  const QString stars = dir.filePath(QStringLiteral("stars.jar"));
  ASSERT_TRUE(QFile::copy(demoJar(), stars));
  writePrefs(R"({"keypadOn": true})");
  const QJsonObject fixed{{QStringLiteral("autoSize"), false}, {QStringLiteral("width"), 240}, {QStringLiteral("height"), 320}};
  QJsonObject played = game(QStringLiteral("demo1"), QStringLiteral("Demo"), demoJar());
  played.insert(QStringLiteral("lastPlayedAt"), QStringLiteral("2026-01-01T10:00:00.000Z"));
  // The emulator window's game: one the main window does not run.
  QJsonObject lists = game(QStringLiteral("lists1"), QStringLiteral("Lists"), QStringLiteral(KV_FIXTURES "/midlet_lists.jar"));
  lists.insert(QStringLiteral("lastPlayedAt"), QStringLiteral("2026-01-01T09:00:00.000Z"));
  writeGames({played, game(QStringLiteral("stars1"), QStringLiteral("Stars"), stars, fixed), lists});
  QProcess* main = start({});
  const qint64 pid = main->processId();
  ASSERT_TRUE(waitItem(pid, QStringLiteral("GameTileList.item"), QStringLiteral("Stars")));
  focusWindow(pid);
  const QSize byHand(910, 880);
  resizeWindow(pid, byHand);
  ASSERT_TRUE(waitSize(pid, byHand)) << text(windowSize(pid));
  QThread::msleep(800);

  for (const char* name : {"Demo", "Stars", "Demo"}) {
    SCOPED_TRACE(name);
    const std::optional<Item> tile = waitItem(pid, QStringLiteral("GameTileList.item"), QString::fromLatin1(name), 10000);
    ASSERT_TRUE(tile);
    click(QPoint(tile->r.left() + 200, tile->r.center().y()));
    ASSERT_TRUE(waitItem(pid, QStringLiteral("GameCanvas"), QString(), 20000)) << "the game did not open";
    QThread::msleep(2000);
    const QSize playing = windowSize(pid);
    shot(QStringLiteral("sizes-playing-") + QString::fromLatin1(name));
    const std::optional<Item> back = waitItem(pid, QStringLiteral("ToolIconButton"), QStringLiteral("Quay Lại"), 5000);
    ASSERT_TRUE(back);
    click(back->centre());
    ASSERT_TRUE(waitFor([&] { return !shows(pid, QStringLiteral("GameCanvas")); }, 10000));
    EXPECT_TRUE(waitSize(pid, byHand)) << text(windowSize(pid)) << " after " << text(playing);
  }
  windowShot(pid, QStringLiteral("sizes-back-home"));

  // The emulator window: a game from its recent files (one the main window is not running) grows
  // it for the keypad; "Đóng File" gives the growth back.
  QProcess* emulator = start({QStringLiteral("--emulator")});
  const qint64 epid = emulator->processId();
  ASSERT_TRUE(waitItem(epid, QStringLiteral("PaintedButton"), QStringLiteral("File"), 40000));
  focusWindow(epid);
  QThread::msleep(800);
  const QSize drop = windowSize(epid);
  ASSERT_TRUE(chooseMenu(epid, QStringLiteral("File"), {QStringLiteral("File Mở Gần Đây"), QStringLiteral("Lists")}));
  ASSERT_TRUE(waitItem(epid, QStringLiteral("KeypadGrid.item"), QStringLiteral("5"), 20000)) << "no game with its keypad";
  QThread::msleep(1500);
  EXPECT_FALSE(near(windowSize(epid), drop)) << "the keypad did not grow the window";
  ASSERT_TRUE(chooseMenu(epid, QStringLiteral("File"), {QStringLiteral("Đóng File")}));
  ASSERT_TRUE(waitFor([&] { return !shows(epid, QStringLiteral("KeypadGrid")); }, 10000));
  EXPECT_TRUE(waitSize(epid, drop)) << text(windowSize(epid)) << " against " << text(drop);
}

// x 1,5 on a window the screen cannot hold at that zoom, then x 1: the window is as it was. The
// size panel shows the size the game draws at, which a game without sizeChanged keeps; the size
// dialog accepts the size it is filled with.
TEST_F(UserPathPlay, ZoomBackGivesTheSizeBackAndTheSizeControlsShowWhatTheyCheck) {
  if (!QFileInfo::exists(demoJar())) GTEST_SKIP() << "demo game missing";
  QProcess* main = start({demoJar()});
  const std::optional<qint64> game = otherWindow(main->processId(), 40000);
  ASSERT_TRUE(game);
  ASSERT_TRUE(waitItem(*game, QStringLiteral("GameCanvas"), QString(), 40000));
  focusWindow(*game);
  const QSize start(550, 738);
  resizeWindow(*game, start);
  ASSERT_TRUE(waitSize(*game, start)) << text(windowSize(*game));
  QThread::msleep(1500);

  // The panel's two fields (the lowest fields of the window) hold the game's size.
  const auto panel = [&] {
    QList<Item> fields;
    for (const Item& i : probe(*game))
      if (i.c == QLatin1String("QLineEdit")) fields << i;
    std::sort(fields.begin(), fields.end(), [](const Item& a, const Item& b) { return a.r.left() < b.r.left(); });
    return fields.size() >= 2 ? QSize(fields[0].n.toInt(), fields[1].n.toInt()) : QSize();
  };
  const QSize drawn = panel();
  ASSERT_GT(drawn.width(), 0);
  // The demo keeps the size it was made with when the window changes: so does the panel.
  resizeWindow(*game, QSize(700, 738));
  ASSERT_TRUE(waitSize(*game, QSize(700, 738)));
  QThread::msleep(1500);
  EXPECT_EQ(panel(), drawn) << text(panel());
  resizeWindow(*game, start);
  ASSERT_TRUE(waitSize(*game, start));
  QThread::msleep(800);

  ASSERT_TRUE(chooseMenu(*game, QStringLiteral("Cấu Hình"), {QStringLiteral("Phóng To"), QStringLiteral("x 1,5")}));
  ASSERT_TRUE(waitFor([&] { return prefs().value(QStringLiteral("uiZoom")).toDouble() == 1.5; }, 5000));
  ASSERT_TRUE(waitFor([&] { return windowSize(*game).width() > 800; }, 10000)) << text(windowSize(*game));
  QThread::msleep(1000);
  EXPECT_LT(windowSize(*game).height(), 1107) << "the screen is 1024 high";
  ASSERT_TRUE(chooseMenu(*game, QStringLiteral("Cấu Hình"), {QStringLiteral("Phóng To"), QStringLiteral("x 1")}));
  EXPECT_TRUE(waitSize(*game, start)) << text(windowSize(*game));
  QThread::msleep(1000);

  // "Cỡ Màn Game": the dialog is filled with sizes it accepts, and applies them.
  ASSERT_TRUE(chooseMenu(*game, QStringLiteral("Cấu Hình"), {QStringLiteral("Cỡ Màn Game"), QStringLiteral("Nhập Rộng x Cao…")}));
  const std::optional<Item> apply = waitItem(*game, QStringLiteral("GradientButton"), QStringLiteral("Áp Dụng"), 5000);
  ASSERT_TRUE(apply) << "no dialog";
  QList<Item> fields;
  for (const Item& i : probe(*game))
    if (i.c == QLatin1String("QLineEdit") && i.r.bottom() < apply->r.top()) fields << i;
  ASSERT_EQ(fields.size(), 2);
  std::sort(fields.begin(), fields.end(), [](const Item& a, const Item& b) { return a.r.left() < b.r.left(); });
  const QSize proposed(fields[0].n.toInt(), fields[1].n.toInt());
  EXPECT_GE(proposed.width(), 400);
  EXPECT_GE(proposed.height(), 300);
  windowShot(*game, QStringLiteral("size-dialog"));
  click(apply->centre());
  EXPECT_TRUE(waitFor([&] { return !shows(*game, QStringLiteral("DialogLayer")); }, 5000))
      << "the dialog refused what it proposed";
  EXPECT_FALSE(find(*game, QStringLiteral("TextBlock"), QStringLiteral("Rộng Tối Thiểu 400, Cao Tối Thiểu 300")));
  const QJsonValue stored = prefs().value(QStringLiteral("screenSize"));
  EXPECT_TRUE(waitFor([&] {
    const QJsonValue s = prefs().value(QStringLiteral("screenSize"));
    return s.isObject() || s.isArray();
  }, 5000)) << QJsonDocument(prefs()).toJson().toStdString();
}

// "Thêm" on the games tab imports the jars picked in its dialog: the library has them, and
// no game starts, here or in a window of its own.
TEST_F(UserPathPlay, AddOnTheGamesTabImportsWithoutStartingAGame) {
  const QString lists = QStringLiteral(KV_FIXTURES "/midlet_lists.jar");
  if (!QFileInfo::exists(demoJar()) || !QFileInfo::exists(lists)) GTEST_SKIP() << "game missing";
  const QString stars = dir.filePath(QStringLiteral("stars.jar"));
  ASSERT_TRUE(QFile::copy(demoJar(), stars));
  writeGames({game(QStringLiteral("stars1"), QStringLiteral("Stars"), stars)});
  QProcess* main = start({});
  const qint64 pid = main->processId();
  const std::optional<Item> add = waitItem(pid, QStringLiteral("AppButton"), QStringLiteral("Thêm"));
  ASSERT_TRUE(add) << "no games tab";
  focusWindow(pid);
  click(add->centre());
  // The file dialog: into the fixtures' folder, then both jars.
  QThread::msleep(1500);
  runTool(tool("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral(KV_FIXTURES "/")});
  keys({QStringLiteral("Return")});
  QThread::msleep(500);
  runTool(tool("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
                            QStringLiteral("\"midlet_demo.jar\" \"midlet_lists.jar\"")});
  keys({QStringLiteral("Return")});
  ASSERT_TRUE(waitFor([&] { return libraryCount() == 3; }, 20000)) << libraryCount();
  // Nothing starts: no play page here, no game window.
  QThread::msleep(3000);
  EXPECT_FALSE(shows(pid, QStringLiteral("GameCanvas")));
  EXPECT_FALSE(shows(pid, QStringLiteral("PlayPage")));
  EXPECT_TRUE(shows(pid, QStringLiteral("LibraryHomePage")));
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("probe"))).entryList({QStringLiteral("*.json")}).size(), 1);
  windowShot(pid, QStringLiteral("add-imported"));
}

// A long List: the player scrolls down and chooses a row, which the game renames; the list comes
// back where it stood with the row in view. A long Form whose gauge the game moves all the time
// stays where the player scrolled it.
TEST_F(UserPathPlay, ARepublishedLongListAndFormKeepTheirPlace) {
  const QString lists = QStringLiteral(KV_FIXTURES "/midlet_lists.jar");
  if (!QFileInfo::exists(lists)) GTEST_SKIP() << "game missing";
  QProcess* main = start({lists});
  const std::optional<qint64> game = otherWindow(main->processId(), 40000);
  ASSERT_TRUE(game);
  ASSERT_TRUE(waitItem(*game, QStringLiteral("PaintedButton"), QStringLiteral("Mục 1"), 40000)) << "no list";
  focusWindow(*game);
  const std::optional<Item> layer = waitItem(*game, QStringLiteral("NativeScreenLayer"));
  ASSERT_TRUE(layer);
  const auto inView = [&](const Item& i) { return i.r.top() >= layer->r.top() && i.r.bottom() <= layer->r.bottom() - 40; };
  // Down the list with the wheel until row 30 shows.
  std::optional<Item> row;
  for (int i = 0; i < 12; ++i) {
    row = find(*game, QStringLiteral("PaintedButton"), QStringLiteral("Mục 30"));
    if (row && inView(*row)) break;
    wheel(layer->r.center(), 5, 5);
  }
  ASSERT_TRUE(row && inView(*row)) << "row 30 did not come into view";
  const std::optional<Item> above = find(*game, QStringLiteral("PaintedButton"), QStringLiteral("Mục 28"));
  ASSERT_TRUE(above);
  click(row->centre());
  std::optional<Item> chosen;
  ASSERT_TRUE(waitFor([&] { return (chosen = find(*game, QStringLiteral("PaintedButton"), QStringLiteral("Đã Chọn 30"))).has_value(); }, 10000));
  QThread::msleep(800);
  chosen = find(*game, QStringLiteral("PaintedButton"), QStringLiteral("Đã Chọn 30"));
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(inView(*chosen)) << "the chosen row is at " << chosen->r.top() << " outside " << layer->r.top() << ".."
                               << layer->r.bottom();
  const std::optional<Item> aboveAfter = find(*game, QStringLiteral("PaintedButton"), QStringLiteral("Mục 28"));
  ASSERT_TRUE(aboveAfter);
  EXPECT_LE(std::abs(aboveAfter->r.top() - above->r.top()), 2) << "the list moved";
  windowShot(*game, QStringLiteral("long-list-chosen"));

  // The form: down to its gauge, which the game keeps moving.
  const std::optional<Item> toForm = waitItem(*game, QStringLiteral("AppButton"), QStringLiteral("Biểu Mẫu"), 5000);
  ASSERT_TRUE(toForm);
  click(toForm->centre());
  ASSERT_TRUE(waitItem(*game, QStringLiteral("QLabel"), QStringLiteral("Dòng 1"), 10000)) << "no form";
  std::optional<Item> gauge;
  for (int i = 0; i < 12; ++i) {
    gauge = find(*game, QStringLiteral("QLabel"), QStringLiteral("Tiến Độ"));
    if (gauge && inView(*gauge)) break;
    wheel(layer->r.center(), 5, 5);
  }
  ASSERT_TRUE(gauge && inView(*gauge)) << "the gauge did not come into view";
  const int at = gauge->r.top();
  // Several of the game's updates later the form still stands there.
  for (int i = 0; i < 4; ++i) {
    QThread::msleep(450);
    gauge = find(*game, QStringLiteral("QLabel"), QStringLiteral("Tiến Độ"));
    ASSERT_TRUE(gauge);
    EXPECT_LE(std::abs(gauge->r.top() - at), 2) << "the form moved to " << gauge->r.top() << " from " << at;
  }
  windowShot(*game, QStringLiteral("long-form-gauge"));
}

// Every page at the smallest main window and game window: each text it shows is whole, but for
// the texts its design elides (see cutTexts).
TEST_F(UserPathPlay, AtTheSmallestWindowNoTextIsCut) {
  if (!QFileInfo::exists(demoJar())) GTEST_SKIP() << "demo game missing";
  writePrefs(R"({"keypadOn": true, "showStats": true})");
  writeGames({game(QStringLiteral("demo1"), QStringLiteral("Demo"), demoJar())});
  QProcess* main = start({});
  const qint64 pid = main->processId();
  ASSERT_TRUE(waitItem(pid, QStringLiteral("GameTileList.item"), QStringLiteral("Demo")));
  focusWindow(pid);
  resizeWindow(pid, QSize(400, 400));
  ASSERT_TRUE(waitFor([&] { return windowSize(pid).width() <= 402; }, 5000));
  QThread::msleep(800);
  const auto check = [&](qint64 window, const QString& page) {
    QThread::msleep(900);
    const QStringList cut = cutTexts(window);
    EXPECT_TRUE(cut.isEmpty()) << page.toStdString() << ": " << cut.join(QStringLiteral(" | ")).toStdString();
    shot(QStringLiteral("smallest-") + page);
  };
  // The game in the main window: its toolbar, tabs, keypad and bars.
  {
    const std::optional<Item> tile = waitItem(pid, QStringLiteral("GameTileList.item"), QStringLiteral("Demo"), 5000);
    ASSERT_TRUE(tile);
    click(QPoint(tile->r.left() + 150, tile->r.center().y()));
    ASSERT_TRUE(waitItem(pid, QStringLiteral("GameCanvas"), QString(), 20000));
    QThread::msleep(1500);
    check(pid, QStringLiteral("main-playing"));
    const std::optional<Item> back = waitItem(pid, QStringLiteral("ToolIconButton"), QStringLiteral("Quay Lại"), 5000);
    ASSERT_TRUE(back);
    click(back->centre());
    ASSERT_TRUE(waitFor([&] { return !shows(pid, QStringLiteral("GameCanvas")); }, 10000));
    resizeWindow(pid, QSize(400, 400));
    QThread::msleep(800);
  }
  for (const char* tab : {"Kho Game", "Đang Chạy", "Treo 24/7", "Tài Khoản", "Cài Đặt"}) {
    SCOPED_TRACE(tab);
    const std::optional<Item> item = waitItem(pid, QStringLiteral("HomeTabBar.item"), QString::fromUtf8(tab), 5000);
    ASSERT_TRUE(item);
    click(item->centre());
    check(pid, QStringLiteral("tab-") + QString::number(qHash(QString::fromUtf8(tab)) % 1000));
  }
  // The sign-in page of the account tab.
  if (const std::optional<Item> signIn = find(pid, QStringLiteral("PaintedButton"), QStringLiteral("Đăng Nhập"))) {
    click(signIn->centre());
    ASSERT_TRUE(waitItem(pid, QStringLiteral("QLineEdit"), QString(), 5000));
    check(pid, QStringLiteral("sign-in"));
  }
  // The key-mapping page.
  click(waitItem(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"), 5000)->centre());
  ASSERT_TRUE(chooseMenu(pid, QStringLiteral("Cấu Hình"), {QStringLiteral("Gán Phím…")}));
  ASSERT_TRUE(waitItem(pid, QStringLiteral("KeyMappingRow"), QString(), 5000));
  check(pid, QStringLiteral("key-mapping"));
  keys({QStringLiteral("Escape")});
  if (const std::optional<Item> back = find(pid, QStringLiteral("BackArrowButton"))) click(back->centre());
  // The game's settings and keypad pages, from the tile's menu.
  const std::optional<Item> tile = waitItem(pid, QStringLiteral("GameTileList.item"), QStringLiteral("Demo"), 10000);
  ASSERT_TRUE(tile);
  click(QPoint(tile->r.left() + 100, tile->r.center().y()), 3);
  const std::optional<Item> settings = waitItem(pid, QStringLiteral("MenuPanel.item"), QStringLiteral("Cài Đặt Game"), 5000);
  ASSERT_TRUE(settings);
  click(settings->centre());
  ASSERT_TRUE(waitItem(pid, QStringLiteral("OptionSelector.item"), QStringLiteral("Tự Động"), 5000));
  check(pid, QStringLiteral("game-settings"));
  // Down the page to its keypad row.
  const QRect shown = windowRect(pid);
  std::optional<Item> keypadRow;
  for (int i = 0; i < 10; ++i) {
    keypadRow = find(pid, QStringLiteral("TextBlock"), QStringLiteral("Cài Đặt Bàn Phím"));
    if (keypadRow && keypadRow->r.bottom() < shown.bottom() - 60) break;
    wheel(shown.center(), 5, 3);
  }
  check(pid, QStringLiteral("game-settings-lower"));
  // Where the row stands once the scrolling has settled (the check above waited).
  const bool opened = [&] {
    for (int attempt = 0; attempt < 3; ++attempt) {
      keypadRow = find(pid, QStringLiteral("TextBlock"), QStringLiteral("Cài Đặt Bàn Phím"));
      if (!keypadRow) return false;
      click(keypadRow->centre());
      if (waitItem(pid, QStringLiteral("OptionSelector.item"), QStringLiteral("Nhỏ"), 4000)) return true;
    }
    return false;
  }();
  ASSERT_TRUE(opened) << "no keypad settings page";
  check(pid, QStringLiteral("keypad-settings"));

  // A game in its own window at its smallest (one the main window is not running): its bars,
  // keypad, list and panel.
  QProcess* second = start({QStringLiteral(KV_FIXTURES "/midlet_lists.jar")});
  EXPECT_TRUE(second->waitForFinished(30000));
  const std::optional<qint64> game = otherWindow(pid, 40000);
  ASSERT_TRUE(game);
  ASSERT_TRUE(waitItem(*game, QStringLiteral("PaintedButton"), QStringLiteral("Mục 1"), 40000));
  focusWindow(*game);
  resizeWindow(*game, QSize(400, 358));
  QThread::msleep(1500);
  check(*game, QStringLiteral("game-window"));
  // Its menu with the size submenu open: whole labels, and the submenu beside its menu (the two
  // do not fit side by side in 400 px: the menu moves to the window's left edge and the submenu
  // covers no more than the end of its entries, whose labels show).
  ASSERT_TRUE(chooseMenu(*game, QStringLiteral("Cấu Hình"), {QStringLiteral("Cỡ Màn Game")}));
  ASSERT_TRUE(waitItem(*game, QStringLiteral("MenuPanel.item"), QStringLiteral("Tự Động (Theo Cửa Sổ)"), 5000));
  check(*game, QStringLiteral("game-window-menu"));
  const std::optional<Item> keyMapping = find(*game, QStringLiteral("MenuPanel.item"), QStringLiteral("Gán Phím…"));
  const std::optional<Item> automatic = find(*game, QStringLiteral("MenuPanel.item"), QStringLiteral("Tự Động (Theo Cửa Sổ)"));
  ASSERT_TRUE(keyMapping && automatic);
  EXPECT_GE(automatic->r.left() - keyMapping->r.left(), 130) << "the submenu covers its menu's labels";
  keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
}

}  // namespace
}  // namespace userpath
