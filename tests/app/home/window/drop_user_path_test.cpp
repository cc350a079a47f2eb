// Files dragged from another program, as a file manager drags them: a small drag source
// (kv_drag_source, a process of its own) pressed and moved by xdotool, the drag crossing to the
// real program (build/bin/kavrilo) through XDND under a window manager. One row per drop target:
// the main window's library, its play page and its top bar, the standalone player window's pick
// area; each dropped .jar is imported into library.json and played where it was dropped (the
// heartbeat lists the game). Bad drops (a folder, a file that is no .jar, a .jar gone before
// the drop, a web address, several files at once) each give their toast, import nothing wrong
// and leave the window working. Screenshots go to KV_HOME_SHOTS.
#include "user_path_support.h"

#include <QRegularExpression>

namespace userpath {
namespace {

using homeprocess::readAll;
using homeprocess::waitFor;

QString sharedGame(const char* name) { return QStringLiteral(KV_SHARED_GAMES "/") + QString::fromLatin1(name); }
QString fixtureJar(const char* name) { return QStringLiteral(KV_FIXTURES "/") + QString::fromLatin1(name); }

class UserPathDrops : public UserPathFixture {
 protected:
  // One drag from a fresh drag source onto the screen point `to`; `beforeRelease` runs while
  // the drag hovers over the target. The source's answer: whether the drop was accepted.
  std::optional<bool> drag(const QStringList& items, QPoint to, const std::function<void()>& beforeRelease = {}) {
    // Kept running after its answer: the drop's data is read from it after that.
    auto* sourceProcess = new QProcess();
    started.append(sourceProcess);
    QProcess& source = *sourceProcess;
    source.setProcessEnvironment(env);
    source.setProgram(QStringLiteral(KV_DRAG_SOURCE_PROGRAM));
    source.setArguments(items);
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source.start();
    if (!source.waitForStarted(5000)) return std::nullopt;
    QString out;
    const QRegularExpression ready(QStringLiteral("ready (-?\\d+) (-?\\d+)"));
    QRegularExpressionMatch m;
    waitFor([&] {
      source.waitForReadyRead(50);
      out += QString::fromUtf8(source.readAllStandardOutput());
      return (m = ready.match(out)).hasMatch();
    }, 10000);
    if (!m.hasMatch()) {
      source.kill();
      source.waitForFinished(3000);
      return std::nullopt;
    }
    const QPoint from(m.captured(1).toInt(), m.captured(2).toInt());
    const QString xdotool = tool("xdotool");
    auto move = [&](QPoint p) {
      runTool(xdotool, {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
      QThread::msleep(60);
    };
    move(from);
    runTool(xdotool, {QStringLiteral("mousedown"), QStringLiteral("1")});
    QThread::msleep(150);
    // Past the drag distance inside the source, then over to the target in steps, as a hand moves.
    move(from + QPoint(12, -12));
    QThread::msleep(300);
    for (int i = 1; i <= 8; ++i) move(from + (to - from) * i / 8);
    move(to + QPoint(2, 1));
    move(to);
    QThread::msleep(400);
    if (beforeRelease) beforeRelease();
    runTool(xdotool, {QStringLiteral("mouseup"), QStringLiteral("1")});
    std::optional<bool> accepted;
    waitFor([&] {
      source.waitForReadyRead(50);
      out += QString::fromUtf8(source.readAllStandardOutput());
      if (out.contains(QLatin1String("result accepted"))) accepted = true;
      else if (out.contains(QLatin1String("result ignored"))) accepted = false;
      return accepted.has_value();
    }, 15000);
    return accepted;
  }

  QJsonArray library() const {
    return QJsonDocument::fromJson(readAll(data + QStringLiteral("/library/library.json"))).array();
  }
  std::optional<QString> idOf(const QString& fileName) const {
    for (const QJsonValue& v : library())
      if (v.toObject().value(QStringLiteral("fileName")).toString() == fileName)
        return v.toObject().value(QStringLiteral("id")).toString();
    return std::nullopt;
  }
  QJsonObject heartbeat(qint64 pid) const {
    return QJsonDocument::fromJson(readAll(data + QStringLiteral("/procs/%1.json").arg(pid))).object();
  }
  bool runs(qint64 pid, const QString& id) const {
    return heartbeat(pid).value(QStringLiteral("games")).toArray().contains(QJsonValue(id));
  }
  // The text of the toast shown now, or nothing.
  QString toast(qint64 pid) const {
    const std::optional<Item> card = find(pid, QStringLiteral("ToastView"));
    return card ? card->n : QString();
  }
  bool waitToast(qint64 pid, const QString& text, QString* seen) {
    return waitFor([&] { return (*seen = toast(pid)) == text; }, 20000);
  }
  // Waits for the toast of one drop to go, so that the next row reads its own.
  void waitNoToast(qint64 pid) { waitFor([&] { return !shows(pid, QStringLiteral("ToastView")); }, 15000); }
};

TEST_F(UserPathDrops, JarsDraggedOntoTheMainWindowAreImportedAndPlayedBadDropsAreNamed) {
  const QString stars = sharedGame("Stars.jar"), sokoban = sharedGame("Sokoban-preverified.jar"),
                tty = sharedGame("OpenTTY-1.0.jar"), demo = fixtureJar("midlet_demo.jar");
  for (const QString& jar : {stars, sokoban, tty, demo})
    if (!QFileInfo::exists(jar)) GTEST_SKIP() << "missing " << jar.toStdString();
  // Files of the user's own to drag.
  const QString files = dir.filePath(QStringLiteral("files"));
  QDir().mkpath(files + QStringLiteral("/Ảnh Chụp"));
  QDir().mkpath(files + QStringLiteral("/trò chơi.jar"));
  const QString notes = files + QStringLiteral("/ghi chú.txt");
  {
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("không phải game");
  }
  const QString gone = files + QStringLiteral("/sắp mất.jar");
  ASSERT_TRUE(QFile::copy(demo, gone));

  QProcess* main = start({});
  const qint64 pid = main->processId();
  ASSERT_TRUE(waitItem(pid, QStringLiteral("LibraryHomePage"))) << "no home";
  focusWindow(pid);
  QThread::msleep(500);
  shot(QStringLiteral("drops-home"));

  // Bad drops on the library: each named, nothing imported, the window goes on.
  const struct {
    const char* row;
    QStringList items;
    std::function<void()> beforeRelease;
    QString toast;
  } bad[] = {
      {"folder", {files + QStringLiteral("/Ảnh Chụp")}, {},
       QStringLiteral("Không Mở Được Ảnh Chụp — Là Thư Mục, Không Phải File .jar")},
      {"folder-named-jar", {files + QStringLiteral("/trò chơi.jar")}, {},
       QStringLiteral("Không Mở Được trò chơi.jar — Là Thư Mục, Không Phải File .jar")},
      {"not-a-jar", {notes}, {}, QStringLiteral("Không Mở Được ghi chú.txt — Không Phải File .jar")},
      {"gone-before-drop", {gone}, [&] { QFile::remove(gone); }, QStringLiteral("Không Tìm Thấy File: sắp mất.jar")},
      {"web-address", {QStringLiteral("https://example.invalid/games/Space.jar")}, {},
       QStringLiteral("Không Mở Được Space.jar — Không Phải File Trên Máy")},
  };
  for (const auto& row : bad) {
    SCOPED_TRACE(row.row);
    const std::optional<Item> target = find(pid, QStringLiteral("LibraryHomePage"));
    ASSERT_TRUE(target);
    EXPECT_EQ(drag(row.items, target->centre(), row.beforeRelease), std::optional<bool>(true));
    QString seen;
    EXPECT_TRUE(waitToast(pid, row.toast, &seen)) << seen.toStdString();
    shot(QStringLiteral("drops-bad-") + QString::fromLatin1(row.row));
    EXPECT_TRUE(library().isEmpty()) << QJsonDocument(library()).toJson().toStdString();
    EXPECT_EQ(main->state(), QProcess::Running);
    waitNoToast(pid);
  }
  // Still working: a tab answers a click, and back.
  click(find(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Cài Đặt"))->centre());
  EXPECT_TRUE(waitFor([&] { return shows(pid, QStringLiteral("SettingsPage")); }, 5000));
  click(find(pid, QStringLiteral("HomeTabBar.item"), QStringLiteral("Kho Game"))->centre());
  ASSERT_TRUE(waitFor([&] { return shows(pid, QStringLiteral("LibraryHomePage")); }, 5000));

  // One jar on each target: imported, and played in the main window's play page.
  const struct {
    const char* row;
    QString jar;
    const char* target;  // the class dropped on
  } good[] = {{"library", stars, "LibraryHomePage"}, {"play-page", sokoban, "PlayPage"}, {"top-bar", tty, "TopBar"}};
  for (const auto& row : good) {
    SCOPED_TRACE(row.row);
    std::optional<Item> target = waitItem(pid, QString::fromLatin1(row.target), QString(), 20000);
    ASSERT_TRUE(target);
    if (QLatin1String(row.target) == QLatin1String("TopBar")) target->r.setLeft(target->r.left() + target->r.width() / 3);
    const qsizetype before = library().size();
    EXPECT_EQ(drag({row.jar}, target->centre()), std::optional<bool>(true));
    const QString name = QFileInfo(row.jar).fileName();
    ASSERT_TRUE(waitFor([&] { return idOf(name).has_value(); }, 30000)) << QJsonDocument(library()).toJson().toStdString();
    EXPECT_EQ(library().size(), before + 1);
    EXPECT_TRUE(waitFor([&] { return runs(pid, *idOf(name)); }, 40000))
        << QJsonDocument(heartbeat(pid)).toJson().toStdString();
    EXPECT_TRUE(waitFor([&] { return shows(pid, QStringLiteral("PlayPage")); }, 10000));
    QThread::msleep(1200);
    shot(QStringLiteral("drops-") + QString::fromLatin1(row.row));
    waitNoToast(pid);
  }

  // Several files at once on the play page: the jar is imported and played, the others are
  // named in one toast after it.
  {
    const std::optional<Item> page = find(pid, QStringLiteral("PlayPage"));
    ASSERT_TRUE(page);
    EXPECT_EQ(drag({notes, demo, files + QStringLiteral("/Ảnh Chụp"), QStringLiteral("https://example.invalid/x.jar")},
                   page->centre()),
              std::optional<bool>(true));
    ASSERT_TRUE(waitFor([&] { return idOf(QStringLiteral("midlet_demo.jar")).has_value(); }, 30000));
    EXPECT_TRUE(waitFor([&] { return runs(pid, *idOf(QStringLiteral("midlet_demo.jar"))); }, 40000));
    QString seen;
    EXPECT_TRUE(waitToast(pid,
                          QStringLiteral("Không Mở Được 3 File — ghi chú.txt: Không Phải File .jar · Ảnh Chụp: Là Thư Mục, "
                                         "Không Phải File .jar · x.jar: Không Phải File Trên Máy"),
                          &seen))
        << seen.toStdString();
    shot(QStringLiteral("drops-several"));
    EXPECT_EQ(library().size(), 4);
  }
  EXPECT_EQ(main->state(), QProcess::Running);
}

TEST_F(UserPathDrops, AJarDraggedOntoThePickAreaOfThePlayerWindowIsImportedAndPlayedThere) {
  const QString lists = fixtureJar("midlet_lists.jar");
  if (!QFileInfo::exists(lists)) GTEST_SKIP() << "missing " << lists.toStdString();
  const QString notes = dir.filePath(QStringLiteral("readme.md"));
  {
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# notes");
  }
  QProcess* player = start({QStringLiteral("--emulator")});
  const qint64 pid = player->processId();
  // The pick area that reads "Kéo File .Jar Vào Đây".
  std::optional<Item> area = waitItem(pid, QStringLiteral("QWidget"), QStringLiteral("pickArea"));
  ASSERT_TRUE(area) << "no drop screen";
  focusWindow(pid);
  QThread::msleep(500);
  shot(QStringLiteral("drops-player-empty"));

  // A file that is no jar: its toast, and the drop screen stays.
  EXPECT_EQ(drag({notes}, area->centre()), std::optional<bool>(true));
  QString seen;
  EXPECT_TRUE(waitToast(pid, QStringLiteral("Không Mở Được readme.md — Không Phải File .jar"), &seen)) << seen.toStdString();
  shot(QStringLiteral("drops-player-not-a-jar"));
  EXPECT_TRUE(library().isEmpty());
  EXPECT_TRUE(find(pid, QStringLiteral("QWidget"), QStringLiteral("pickArea")));
  waitNoToast(pid);

  // The jar: imported, and played in this window (its heartbeat names the game as its own).
  area = find(pid, QStringLiteral("QWidget"), QStringLiteral("pickArea"));
  ASSERT_TRUE(area);
  EXPECT_EQ(drag({lists}, area->centre()), std::optional<bool>(true));
  ASSERT_TRUE(waitFor([&] { return idOf(QStringLiteral("midlet_lists.jar")).has_value(); }, 30000));
  const QString id = *idOf(QStringLiteral("midlet_lists.jar"));
  EXPECT_TRUE(waitFor([&] { return heartbeat(pid).value(QStringLiteral("window")).toString() == id && runs(pid, id); }, 40000))
      << QJsonDocument(heartbeat(pid)).toJson().toStdString();
  EXPECT_TRUE(waitFor([&] { return shows(pid, QStringLiteral("PlayPage")); }, 10000));
  QThread::msleep(1200);
  shot(QStringLiteral("drops-player-playing"));
  EXPECT_EQ(player->state(), QProcess::Running);
}

}  // namespace
}  // namespace userpath
