// Real runner processes: the test application in a real window on an X display of its own,
// every channel method and event end to end, two processes handing a game file over, one main
// window per user, and every kind of bad start ending with one clear line and its status.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "runner_process.h"
#include "window_link.h"
#include "test_paths.h"

namespace {

const QString kShots = QStringLiteral(KV_RUNNER_SCREENSHOTS);

// Text that is no JSON object gives an empty one, whose values read as false, 0 or "". A State()
// that got no reply thus looks like "not yet" to the loops that wait for something to become true.
QJsonObject Json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

class RunnerProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    if (TestDisplay::Shared().Name().isEmpty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(games.isValid());
  }
  // A copy of a real MIDlet jar under `name` in a folder of its own.
  QString GameFile(const QString& name) {
    const QString path = games.filePath(name);
    // QFile::copy does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral(KV_FIXTURES "/midlet_hello.jar"), path));
    return path;
  }
  // A runner that is up: the application started and its window shown.
  void StartUp(RunnerProcess& r, const QStringList& args, const QMap<QString, QString>& env = {}) {
    r.Start(args, env);
    // A sanitizer build on a busy machine can take far longer than usual to start.
    ASSERT_TRUE(r.WaitLine(QStringLiteral("^started "), 60000));
    ASSERT_TRUE(QJsonDocument::fromJson(r.State().toUtf8()).isObject());
  }
  // Polls at most 100 times, 20 ms apart, and returns without a failure if the window never shows;
  // the checks after it then have to tell.
  static void WaitVisible(RunnerProcess& r) {
    for (int i = 0; i < 100 && !Json(r.State()).value(QStringLiteral("visible")).toBool(); ++i) QThread::msleep(20);
  }
  QTemporaryDir games;
};

// Goes through the channel with one runner, in order: later checks build on the state left by
// earlier calls. Numbers in replies carry their type, so i64(5) and f64(5) are told apart.
TEST_F(RunnerProcessTest, EveryMethodAndEventWorksFromTheApplication) {
  RunnerProcess r;
  StartUp(r, {QStringLiteral("--title"), QStringLiteral("Kavrilo Thử"), QStringLiteral("--pos"), QStringLiteral("60,50")});
  WaitVisible(r);
  const qint64 pid = r.Pid();

  // The window handle handed out is the process id, the same number that focusWindow, closeWindow
  // and alivePids take.
  EXPECT_EQ(r.Call(QStringLiteral("hwnd")), QStringLiteral("ok i64(%1)").arg(pid));
  EXPECT_EQ(r.Call(QStringLiteral("setTitle"), QStringLiteral("\"Trò Chơi Thử\"")), QStringLiteral("ok null"));
  EXPECT_EQ(Json(r.State()).value(QStringLiteral("title")).toString(), QStringLiteral("Trò Chơi Thử"));
  // The window system shows exactly that title, nothing appended.
  EXPECT_FALSE(TestDisplay::Shared().WaitForWindow(QStringLiteral("^Trò Chơi Thử$"), 5000).isEmpty());
  EXPECT_EQ(r.Call(QStringLiteral("setSize"), QStringLiteral("[400, 300]")), QStringLiteral("error bad_args width / height"));

  EXPECT_EQ(r.Call(QStringLiteral("setSize"), QStringLiteral("{\"width\": 400.0, \"height\": 300.0}")),
            QStringLiteral("ok {\"height\":f64(300),\"maximized\":false,\"width\":f64(400)}"));
  const QJsonObject sized = Json(r.State());
  EXPECT_EQ(sized.value(QStringLiteral("width")).toInt(), 400);
  EXPECT_EQ(sized.value(QStringLiteral("height")).toInt(), 300);

  EXPECT_EQ(r.Call(QStringLiteral("setMinSize"), QStringLiteral("{\"width\": 400, \"height\": 300}")), QStringLiteral("ok null"));
  QJsonObject state = Json(r.State());
  EXPECT_EQ(state.value(QStringLiteral("minWidth")).toInt(), 400);
  EXPECT_EQ(state.value(QStringLiteral("minHeight")).toInt(), 300);

  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(QColor(0xd0, 0x40, 0x40));
  const QString iconPath = games.filePath(QStringLiteral("icon.png"));
  ASSERT_TRUE(icon.save(iconPath));
  EXPECT_EQ(r.Call(QStringLiteral("setIcon"), QStringLiteral("{\"$file\": \"%1\"}").arg(iconPath)), QStringLiteral("ok null"));
  EXPECT_EQ(Json(r.State()).value(QStringLiteral("iconWidth")).toInt(), 32);
  EXPECT_EQ(r.Call(QStringLiteral("resetIcon")), QStringLiteral("ok null"));
  EXPECT_EQ(Json(r.State()).value(QStringLiteral("iconSizes")).toInt(), 10);

  const QString stats = r.Call(QStringLiteral("processStats"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^ok \\{\"cpu\":f64\\(0\\),\"ram\":i64\\([1-9][0-9]+\\)\\}$")).match(stats).hasMatch()) << stats.toStdString();
  const QString info = r.Call(QStringLiteral("windowInfo"));
  // The window may stick out over the left or top edge, hence the optional minus sign there. The
  // work area must be the full 1280x800 screen that Xvfb was started with.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^ok \\{\"bottom\":i32\\(\\d+\\),\"left\":i32\\(-?\\d+\\),\"right\":i32\\(\\d+\\),"
                                                "\"scale\":f64\\(1\\),\"top\":i32\\(-?\\d+\\),\"workBottom\":i32\\(800\\),"
                                                "\"workLeft\":i32\\(0\\),\"workRight\":i32\\(1280\\),\"workTop\":i32\\(0\\)\\}$"))
                  .match(info)
                  .hasMatch())
      << info.toStdString();
  // Only the running process comes back: the number without a process and the string are dropped,
  // with no error for the mixed list.
  EXPECT_EQ(r.Call(QStringLiteral("alivePids"), QStringLiteral("[%1, 4194303, \"x\"]").arg(pid)),
            QStringLiteral("ok [i64(%1)]").arg(pid));
  EXPECT_EQ(r.Call(QStringLiteral("setAppId"), QStringLiteral("\"Kavrilo.Window.thu\"")), QStringLiteral("ok null"));
  EXPECT_EQ(Json(r.State()).value(QStringLiteral("appId")).toString(), QStringLiteral("Kavrilo.Window.thu"));
  EXPECT_EQ(r.Call(QStringLiteral("setTopmost"), QStringLiteral("true")), QStringLiteral("ok null"));
  EXPECT_TRUE(Json(r.State()).value(QStringLiteral("topmost")).toBool());
  // Only the boolean turns the setting on. The string "true" is accepted without an error yet
  // switches it off, which shows because it was on just before.
  EXPECT_EQ(r.Call(QStringLiteral("setTopmost"), QStringLiteral("\"true\"")), QStringLiteral("ok null"));
  EXPECT_FALSE(Json(r.State()).value(QStringLiteral("topmost")).toBool());
  EXPECT_EQ(r.Call(QStringLiteral("focusSelf")), QStringLiteral("ok null"));
  EXPECT_EQ(r.Call(QStringLiteral("markMain")), QStringLiteral("ok null"));
  EXPECT_EQ(r.Call(QStringLiteral("focusWindow"), QStringLiteral("0")), QStringLiteral("ok false"));
  EXPECT_EQ(r.Call(QStringLiteral("closeWindow"), QStringLiteral("4194303")), QStringLiteral("ok false"));
  EXPECT_EQ(r.Call(QStringLiteral("noSuchMethod")), QStringLiteral("notimpl"));
  // Sends the bytes as they stand: 0x0e is 14, the tag named in the reply. The id 99 is written by
  // hand and stays clear of those that Call counts up from 1.
  r.Send(QStringLiteral("raw 99 0e"));
  EXPECT_TRUE(r.WaitLine(QStringLiteral("^reply 99 error bad_envelope unknown value tag 14 at byte 0$")));

  r.Send(QStringLiteral("drop [\"/tmp/a.jar\", \"/tmp/Trò chơi.jar\"]"));
  EXPECT_TRUE(r.WaitLine(QStringLiteral("^event dropFiles \\[\"/tmp/a.jar\",\"/tmp/Trò chơi.jar\"\\]$")));

  // The file dialog: answered when it closes, with nothing when cancelled.
  r.Send(QStringLiteral("call 500 pickJar"));
  // pickJar goes out with Send and an id of its own, since Call would wait for a reply that comes
  // only once the dialog closes.
  const QString dialog = TestDisplay::Shared().WaitForWindow(QStringLiteral("^Chọn File Game Java \\(\\.jar\\)$"), 10000);
  ASSERT_FALSE(dialog.isEmpty());
  QThread::msleep(400);
  EXPECT_TRUE(TestDisplay::Shared().Screenshot(kShots + QStringLiteral("/jar-dialog.png")));
  EXPECT_FALSE(r.SawLine(QStringLiteral("^reply 500 ")));
  // --sync holds the key press back until the dialog has the focus, so that Escape does not go to
  // another window.
  TestDisplay::Shared().Run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog,
                                                         QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(r.WaitLine(QStringLiteral("^reply 500 ok \\[\\]$")));

  r.Send(QStringLiteral("grab ") + kShots + QStringLiteral("/window-grab.png"));
  EXPECT_TRUE(r.WaitLine(QStringLiteral("^grabbed ")));
  EXPECT_TRUE(TestDisplay::Shared().Screenshot(kShots + QStringLiteral("/window.png")));

  r.Send(QStringLiteral("exit 0"));
  // The end is awaited before looking for "stopped": WaitExit also reads the last output, in which
  // SawLine then finds the line without waiting.
  EXPECT_EQ(r.WaitExit(), 0);
  EXPECT_TRUE(r.SawLine(QStringLiteral("^stopped$")));
}

// The application's own setSize calls must stay silent while the user's changes give events, so
// the expected events are taken out as they come and whatever remains at the end is a stray.
TEST_F(RunnerProcessTest, UserResizesAreReportedAndTheApplicationsOwnAreNot) {
  RunnerProcess r;
  StartUp(r, {QStringLiteral("--pos"), QStringLiteral("60,50")});
  WaitVisible(r);
  EXPECT_EQ(r.Call(QStringLiteral("setSize"), QStringLiteral("{\"width\": 400.0, \"height\": 300.0}")),
            QStringLiteral("ok {\"height\":f64(300),\"maximized\":false,\"width\":f64(400)}"));
  // The user maximises and restores: each a "userResized"; the resizes the application asked
  // for never are.
  if (TestDisplay::Shared().HasWindowManager()) {
    // As a user would: each step once the window manager has carried out the one before.
    auto waitMaximized = [&r](bool want) {
      // Gives up after 200 polls 20 ms apart; the extra 100 ms lets the window settle before the
      // next command.
      for (int i = 0; i < 200 && Json(r.State()).value(QStringLiteral("maximized")).toBool() != want; ++i) QThread::msleep(20);
      QThread::msleep(100);
    };
    r.Send(QStringLiteral("maximize"));
    EXPECT_TRUE(r.WaitLine(QStringLiteral("^event userResized true$")));
    waitMaximized(true);
    EXPECT_EQ(r.Call(QStringLiteral("filled")), QStringLiteral("ok true"));
    r.Send(QStringLiteral("restore"));
    EXPECT_TRUE(r.WaitLine(QStringLiteral("^event userResized false$")));
    waitMaximized(false);
    EXPECT_EQ(r.Call(QStringLiteral("filled")), QStringLiteral("ok false"));
    // Maximised once more so that the setSize below has to leave that state by itself.
    r.Send(QStringLiteral("maximize"));
    EXPECT_TRUE(r.WaitLine(QStringLiteral("^event userResized true$")));
    waitMaximized(true);
    // A window manager may move a window through more than one size on the way; what counts is
    // that nothing follows the application's own resize.
    while (r.WaitLine(QStringLiteral("^event userResized"), 300)) {
    }
    // Asked for while maximised, the size must still come out as 450 x 320, in the reply at once
    // and in the state after the pause.
    EXPECT_EQ(r.Call(QStringLiteral("setSize"), QStringLiteral("{\"width\": 450, \"height\": 320, \"onScreen\": true}")),
              QStringLiteral("ok {\"height\":f64(320),\"maximized\":false,\"width\":f64(450)}"));
    QThread::msleep(1200);
    const QJsonObject restored = Json(r.State());
    EXPECT_FALSE(restored.value(QStringLiteral("maximized")).toBool());
    EXPECT_EQ(restored.value(QStringLiteral("width")).toInt(), 450);
    EXPECT_EQ(restored.value(QStringLiteral("height")).toInt(), 320);
  }
  // With 0 ms only lines already read are searched. The call or state request before this has
  // brought in what was written ahead of its reply.
  const auto stray = r.WaitLine(QStringLiteral("^event userResized"), 0);
  EXPECT_FALSE(stray) << stray.value_or(QString()).toStdString() << "\n" << r.Lines().join(QLatin1Char('\n')).toStdString();

  r.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(r.WaitExit(), 0);
}

TEST_F(RunnerProcessTest, FocusAndCloseReachTheWindowOfAnotherProcess) {
  RunnerProcess a;
  RunnerProcess b;
  StartUp(a, {});
  StartUp(b, {QStringLiteral("--window"), QStringLiteral("g1"), QStringLiteral("--title"), QStringLiteral("Game")});
  WaitVisible(a);
  WaitVisible(b);
  EXPECT_EQ(a.Call(QStringLiteral("alivePids"), QStringLiteral("[%1, %2]").arg(b.Pid()).arg(a.Pid())),
            QStringLiteral("ok [i64(%1),i64(%2)]").arg(b.Pid()).arg(a.Pid()));
  EXPECT_EQ(a.Call(QStringLiteral("focusWindow"), QString::number(b.Pid())), QStringLiteral("ok true"));
  if (TestDisplay::Shared().HasWindowManager()) {
    bool active = false;
    // The window manager moves the focus in its own time, after the reply above may already have
    // come, so the state is polled.
    for (int i = 0; i < 100 && !active; ++i) {
      active = Json(b.State()).value(QStringLiteral("active")).toBool();
      if (!active) QThread::msleep(20);
    }
    EXPECT_TRUE(active);
  }
  EXPECT_EQ(a.Call(QStringLiteral("closeWindow"), QString::number(b.Pid())), QStringLiteral("ok true"));
  EXPECT_EQ(b.WaitExit(), 0);
  EXPECT_TRUE(b.SawLine(QStringLiteral("^stopped$")));
  // b has been waited for by now, so its id belongs to no process and both calls must notice.
  EXPECT_EQ(a.Call(QStringLiteral("alivePids"), QStringLiteral("[%1]").arg(b.Pid())), QStringLiteral("ok []"));
  EXPECT_EQ(a.Call(QStringLiteral("focusWindow"), QString::number(b.Pid())), QStringLiteral("ok false"));
  a.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(a.WaitExit(), 0);
}

// A launch that finds a marked main window passes its file on and ends with status 0, without
// starting the application.
TEST_F(RunnerProcessTest, SecondLaunchHandsItsJarToTheMainWindowAndEnds) {
  RunnerProcess main;
  StartUp(main, {});
  // Has to be done before the second launch: without a marked window a launch opens its file
  // itself.
  EXPECT_EQ(main.Call(QStringLiteral("markMain")), QStringLiteral("ok null"));
  const QString game = GameFile(QStringLiteral("Trò chơi Ắ.jar"));

  RunnerProcess second;
  second.Start({game});
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_FALSE(second.SawLine(QStringLiteral("^started ")));
  EXPECT_TRUE(main.WaitLine(QStringLiteral("^event openWith \"%1\"$").arg(QRegularExpression::escape(game))));

  // A relative path is handed over whole; "--open" first wins over a later bare .jar.
  const QString other = GameFile(QStringLiteral("b.JAR"));
  RunnerProcess third;
  // The working folder is where both files lie, so "b.JAR" has to arrive as the full path in
  // `other`. Its capitals show that the ending is compared without regard to case.
  third.Start({QStringLiteral("--open"), QStringLiteral("b.JAR"), QStringLiteral("Trò chơi Ắ.jar")}, {}, {}, games.path());
  EXPECT_EQ(third.WaitExit(), 0);
  EXPECT_TRUE(main.WaitLine(QStringLiteral("^event openWith \"%1\"$").arg(QRegularExpression::escape(other))));
  main.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(main.WaitExit(), 0);
}

TEST_F(RunnerProcessTest, WithoutAMarkedMainWindowTheLaunchOpensTheFileItself) {
  const QString a = GameFile(QStringLiteral("a.jar"));
  GameFile(QStringLiteral("b.jar"));
  RunnerProcess r;
  // The application reads the file argument by the same rule as the runner.
  r.Start({QStringLiteral("a.jar"), QStringLiteral("--open"), QStringLiteral("b.jar")}, {}, {}, games.path());
  ASSERT_TRUE(r.WaitLine(QStringLiteral("^started 3 \\[\"a.jar\",\"--open\",\"b.jar\"\\]$")));
  // The first argument that names a file wins in either form: the bare a.jar stands before --open
  // b.jar. The file b.jar exists, so it was not passed over for being missing.
  EXPECT_TRUE(r.WaitLine(QStringLiteral("^file a.jar$")));
  r.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(r.WaitExit(), 0);
}

TEST_F(RunnerProcessTest, PlainSecondLaunchBringsTheMainWindowForward) {
  RunnerProcess main;
  StartUp(main, {});
  WaitVisible(main);
  main.Call(QStringLiteral("markMain"));
  if (TestDisplay::Shared().HasWindowManager()) {
    // Minimising comes first so that coming forward is a visible change, and the poll below keeps
    // the second launch from overtaking it.
    main.Send(QStringLiteral("minimize"));
    for (int i = 0; i < 100 && !Json(main.State()).value(QStringLiteral("minimized")).toBool(); ++i) QThread::msleep(20);
  }
  RunnerProcess second;
  second.Start({});
  EXPECT_EQ(second.WaitExit(15000), 0);
  EXPECT_FALSE(second.SawLine(QStringLiteral("^started ")));
  if (TestDisplay::Shared().HasWindowManager()) {
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
      const QJsonObject s = Json(main.State());
      back = !s.value(QStringLiteral("minimized")).toBool() && s.value(QStringLiteral("active")).toBool();
      if (!back) QThread::msleep(20);
    }
    EXPECT_TRUE(back);
  }
  main.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(main.WaitExit(), 0);
}

// VQX_TIMING turns the hand-over off: the second launch runs although a main window is marked.
// Both processes get the same TMPDIR and so write to one log.
TEST_F(RunnerProcessTest, WithTimingBothRunAndTheLogShowsTheirMarks) {
  QTemporaryDir tmp;
  const QMap<QString, QString> env{{QStringLiteral("VQX_TIMING"), QStringLiteral("1")}, {QStringLiteral("TMPDIR"), tmp.path()}};
  RunnerProcess first;
  RunnerProcess second;
  StartUp(first, {}, env);
  first.Call(QStringLiteral("markMain"));
  // StartUp itself is the check here, as it fails without the "started" line of the second
  // process.
  StartUp(second, {}, env);
  QFile log(tmp.filePath(QStringLiteral("vqx-timing.log")));
  // Reopens the log for each count so that it is read from the start, and gives 0 while there is
  // no file yet. (?m) lets ^ and $ match at each line, which must be 13 digits, " native " and the
  // mark.
  auto marks = [&log](const char* mark) {
    log.close();
    if (!log.open(QIODevice::ReadOnly)) return qsizetype(0);
    return QString::fromUtf8(log.readAll()).count(QRegularExpression(QStringLiteral("(?m)^\\d{13} native %1$").arg(QLatin1String(mark))));
  };
  // Both windows run and get drawn: neither waited for the other.
  for (int i = 0; i < 250 && marks("first-frame-shown") < 2; ++i) QThread::msleep(20);
  first.Send(QStringLiteral("exit 0"));
  second.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(first.WaitExit(), 0);
  EXPECT_EQ(second.WaitExit(), 0);
  log.close();
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  for (const char* mark : {"start", "before-window", "engine-ready", "first-frame-shown"}) {
    SCOPED_TRACE(mark);
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("(?m)^\\d{13} native %1$").arg(QLatin1String(mark)))), 2);
  }
  // Each process writes its marks in order.
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The lines of the two processes may be mixed, so only the first line is certain: whichever
  // process came first, it began with its start mark.
  EXPECT_TRUE(lines.first().endsWith(QLatin1String(" native start")));
}

TEST_F(RunnerProcessTest, HandOverThatIsNeverAnsweredLeavesTheFileToTheApplication) {
  // A main window that hangs: this test process marks a socket of its own and never answers.
  const QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/kavrilo");
  QDir().mkpath(folder);
  chmod(QFile::encodeName(folder).constData(), 0700);
  const qint64 self = qint64(getpid());
  // A window listens at window-<pid>.sock, and main-<pid>.sock marks it as the main one. Using
  // this process's id makes the test itself look like a running window.
  const QByteArray sock = QFile::encodeName(folder + QStringLiteral("/window-%1.sock").arg(self));
  const QByteArray marker = QFile::encodeName(folder + QStringLiteral("/main-%1.sock").arg(self));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, sock.constData(), size_t(sock.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind fails when the name exists, so a leftover of an earlier run with the same id has to go.
  unlink(sock.constData());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections to a listening socket by itself. With no accept here the
  // runner can connect and send, and then waits in vain for an answer.
  ASSERT_EQ(listen(fd, 4), 0);
  unlink(marker.constData());
  // The marker is a link whose target is a bare file name, so it is resolved inside the same
  // folder.
  ASSERT_EQ(symlink(QFile::encodeName(QStringLiteral("window-%1.sock").arg(self)).constData(), marker.constData()), 0);

  const QString game = GameFile(QStringLiteral("hang.jar"));
  RunnerProcess r;
  r.Start({game}, {}, QStringLiteral("offscreen"));
  // After 5 s the file is not dropped: the application gets it (and leaves the main window a
  // request for it).
  ASSERT_TRUE(r.WaitLine(QStringLiteral("^started "), 60000));
  EXPECT_TRUE(r.WaitLine(QStringLiteral("^file %1$").arg(QRegularExpression::escape(game))));
  r.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(r.WaitExit(), 0);
  // Closing the socket leaves its file in place; the marker and the socket file are removed so
  // that later launches do not find them.
  close(fd);
  unlink(marker.constData());
  unlink(sock.constData());
}

// Sends the payloads straight to the window's socket with SendToWindow, without a second runner
// and its own checks, so that the receiving side is what gets tested.
TEST_F(RunnerProcessTest, AHandedOverPathMustBeOneTheCommandLineWouldTake) {
  RunnerProcess main;
  StartUp(main, {});
  EXPECT_EQ(main.Call(QStringLiteral("markMain")), QStringLiteral("ok null"));
  const QString game = GameFile(QStringLiteral("real.jar"));
  const QString other = GameFile(QStringLiteral("other.jar"));
  const QString text = games.filePath(QStringLiteral("text.jar"));
  {
    // The block closes the file, so its text is on disk before the runner looks at it.
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
  }
  struct Case {
    const char* name;
    QByteArray payload;
  };
  // The "relative" payload names a file that does exist in the games folder, so being relative is
  // what rules it out. In "bad UTF-8" the byte C3 opens a two-byte sequence and 28 cannot continue
  // one.
  const QList<Case> refused = {
      // The file system would see real.jar, the name shown and stored would be other.jar's.
      {"embedded NUL", game.toUtf8() + QByteArray(1, '\0') + other.toUtf8()},
      {"line feed", game.toUtf8() + "\n.jar"},
      {"relative", QByteArrayLiteral("real.jar")},
      {"missing", games.filePath(QStringLiteral("gone.jar")).toUtf8()},
      {"not a zip", text.toUtf8()},
      {"not named .jar", games.path().toUtf8()},
      {"bad UTF-8", games.path().toUtf8() + "/\xC3\x28.jar"},
      {"empty", QByteArray()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const LinkAnswer answer = SendToWindow(main.Pid(), LinkRequest::HandOver, c.payload, 5000);
    // A refusal is an answer with value 0, told apart from a window that gave no answer at all.
    EXPECT_EQ(answer.result, LinkResult::Answered);
    EXPECT_EQ(answer.value, 0);
  }
  EXPECT_FALSE(main.SawLine(QStringLiteral("^event openWith "), 300));
  // The same link with a good path gives 1 and one event, so the refusals above came from the
  // payloads.
  const LinkAnswer taken = SendToWindow(main.Pid(), LinkRequest::HandOver, game.toUtf8(), 5000);
  EXPECT_EQ(taken.value, 1);
  EXPECT_TRUE(main.WaitLine(QStringLiteral("^event openWith \"%1\"$").arg(QRegularExpression::escape(game))));
  EXPECT_FALSE(main.SawLine(QStringLiteral("^event openWith "), 300));
  main.Send(QStringLiteral("exit 0"));
  EXPECT_EQ(main.WaitExit(), 0);
}

// One start that has to fail: `layout` picks the runner copy, an empty value in `env` unsets a
// variable, and `line` is the message without the "kavrilo: " in front and the line feed after it.
struct BadStart {
  const char* name;
  QString layout;
  QStringList args;
  QMap<QString, QString> env;
  int status;
  QString line;
};

void ExpectBadStarts(const QList<BadStart>& cases) {
  for (const BadStart& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerProcess r(c.layout);
    // The offscreen platform keeps these starts off the shared display. A case can still change
    // that, as Start applies `env` after the platform.
    r.Start(c.args, c.env, QStringLiteral("offscreen"));
    EXPECT_EQ(r.WaitExit(), c.status);
    // Compares the whole of standard error, so a second line or a warning from a library fails
    // too.
    EXPECT_EQ(r.StandardError(), QStringLiteral("kavrilo: ") + c.line + QLatin1Char('\n'));
    EXPECT_FALSE(r.SawLine(QStringLiteral("^stopped")));
  }
}

TEST(RunnerProcessStart, BadCommandLinesEndWithOneLineAndStatusTwo) {
  QTemporaryDir dir;
  const QString game = dir.filePath(QStringLiteral("game.jar"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KV_FIXTURES "/midlet_hello.jar"), game));
  const QString text = dir.filePath(QStringLiteral("notes.jar"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a zip archive");
  }
  const QString txt = dir.filePath(QStringLiteral("notes.txt"));
  // A good jar under a wrong ending, so that only the name can be the ground for refusing it.
  QFile::copy(game, txt);
  const QString folder = dir.filePath(QStringLiteral("folder.jar"));
  QDir().mkpath(folder);
  const QString missing = dir.filePath(QStringLiteral("không có.jar"));

  ExpectBadStarts({
      {"unknown option", QStringLiteral("kavrilo-test"), {QStringLiteral("--fullscreen")}, {}, 2,
       QStringLiteral("Tùy Chọn Không Hợp Lệ: --fullscreen")},
      {"missing file", QStringLiteral("kavrilo-test"), {missing}, {}, 2, QStringLiteral("Không Tìm Thấy File: ") + missing},
      {"missing file in the emulator", QStringLiteral("kavrilo-test"), {QStringLiteral("--emulator"), missing}, {}, 2,
       QStringLiteral("Không Tìm Thấy File: ") + missing},
      {"not a zip", QStringLiteral("kavrilo-test"), {text}, {}, 2, QStringLiteral("File Không Phải Game Java (.jar): ") + text},
      {"not named .jar", QStringLiteral("kavrilo-test"), {QStringLiteral("--open"), txt}, {}, 2,
       QStringLiteral("File Không Phải Game Java (.jar): ") + txt},
      {"a folder", QStringLiteral("kavrilo-test"), {folder}, {}, 2, QStringLiteral("File Không Phải Game Java (.jar): ") + folder},
  });
}

// Status 1 is for trouble with the application or the display, against 2 for a bad command line.
// The "no display" case unsets even QT_QPA_PLATFORM, because the offscreen platform set by
// ExpectBadStarts needs no display.
TEST(RunnerProcessStart, ApplicationImageProblemsEndWithOneLineAndStatusOne) {
  ExpectBadStarts({
      {"no application image", QStringLiteral("kavrilo-noapp"), {}, {}, 1,
       QStringLiteral("Không Tìm Thấy Ứng Dụng: ") + QStringLiteral(KV_RUNNER_LAYOUTS "/kavrilo-noapp/data/libapp.so")},
      {"another interface version", QStringLiteral("kavrilo-badversion"), {}, {}, 1,
       QStringLiteral("Ứng Dụng Khác Phiên Bản Giao Diện (Có 99, Cần 1): ") +
           QStringLiteral(KV_RUNNER_LAYOUTS "/kavrilo-badversion/data/libapp.so")},
      {"no entry", QStringLiteral("kavrilo-noentry"), {}, {}, 1,
       QStringLiteral("Ứng Dụng Thiếu Điểm Vào kv_app_entry: ") + QStringLiteral(KV_RUNNER_LAYOUTS "/kavrilo-noentry/data/libapp.so")},
      {"application fails to start", QStringLiteral("kavrilo-test"), {}, {{QStringLiteral("KV_TEST_APP_START_STATUS"), QStringLiteral("5")}},
       1, QStringLiteral("Ứng Dụng Không Khởi Động Được (Mã 5)")},
      {"no display", QStringLiteral("kavrilo-test"), {},
       {{QStringLiteral("QT_QPA_PLATFORM"), QString()}, {QStringLiteral("DISPLAY"), QString()}, {QStringLiteral("WAYLAND_DISPLAY"), QString()}},
       1, QStringLiteral("Không Có Màn Hình (Chưa Đặt DISPLAY Hoặc WAYLAND_DISPLAY)")},
  });
}

TEST(RunnerProcessStart, AFileNameThatIsNotUtf8IsLookedAtByItsBytes) {
  // The name reaches the runner as the bytes given (through the shell's printf): "g", 0xFF,
  // 0xFE, ".jar". As text it becomes "g\uFFFD\uFFFD.jar", a name no file has.
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  // The bytes FF and FE never occur in UTF-8, so each turns into U+FFFD when the name is read as
  // text; `shown` is that text, used for the message only.
  const QByteArray native = folder + "/g\xff\xfe.jar";
  const QString shown = dir.path() + QStringLiteral("/g\uFFFD\uFFFD.jar");
  // QProcess takes its arguments as QString, which cannot carry these raw bytes. The name
  // therefore travels as escapes in plain ASCII and is put together again by the shell.
  auto start = [&](const QByteArray& name) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("HOME"), dir.path());
    p->setProcessEnvironment(e);
    QString escaped;
    // Each byte becomes \0 and three octal digits: "g" is 103, giving \0147, and 0xFF is 255,
    // giving \0377.
    for (const char c : name) escaped += QStringLiteral("\\0%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    // The shell gets the runner as $0 and the escapes as $1. exec puts the runner in the shell's
    // place, so the exit code and standard error read from the process are the runner's.
    p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral(R"sh(exec "$0" "$(printf '%b' "$1")")sh"),
                                         RunnerProcess().Program(), escaped});
    return p;
  };
  struct Case {
    const char* name;
    bool make;
    QString line;
  };
  // The order matters: the first case needs the file to be absent, the second creates it.
  const Case cases[] = {
      {"missing", false, QStringLiteral("Không Tìm Thấy File: ") + shown},
      {"there", true, QStringLiteral("Tên File Không Hợp Lệ (Không Phải UTF-8), Hãy Đổi Tên File: ") + shown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.make) {
      // Opened through a path made of the raw bytes. The stream closes at the end of the block, so
      // the jar is complete before the runner starts.
      std::ofstream out(std::filesystem::path(native.toStdString()), std::ios::binary);
      QFile jar(QStringLiteral(KV_FIXTURES "/midlet_hello.jar"));
      ASSERT_TRUE(jar.open(QIODevice::ReadOnly));
      const QByteArray bytes = jar.readAll();
      out.write(bytes.constData(), bytes.size());
    }
    std::unique_ptr<QProcess> p = start(native);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 2);
    // Takes the last line only. The text ends with a line feed, so "a\nb\n" splits into "a", "b"
    // and "", and section -2 is "b".
    EXPECT_EQ(QString::fromUtf8(p->readAllStandardError()).section(QLatin1Char('\n'), -2, -2), QStringLiteral("kavrilo: ") + c.line);
  }
}

TEST(RunnerProcessStart, UnreadableFileIsSaidSo) {
  // Under /tmp, not the run's private temporary folder, so that another user can reach it.
  QTemporaryDir dir(QStringLiteral("/tmp/kv-unreadable-XXXXXX"));
  const QString game = dir.filePath(QStringLiteral("locked.jar"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KV_FIXTURES "/midlet_hello.jar"), game));
  // Mode 0 takes the read right even from the owner, leaving root as the exception handled below.
  chmod(QFile::encodeName(game).constData(), 0);
  RunnerProcess r;
  QStringList args{game};
  if (geteuid() == 0) {
    // Root reads every file: run the runner as nobody for this case.
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) GTEST_SKIP() << "no setpriv";
    // QTemporaryDir makes its folder for the owner alone; nobody has to get in to find the jar.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    QProcess probe;
    // Tries as nobody whether the runner can be executed at all. A folder above it may be closed
    // to that user, and a failure would then say nothing about the jar.
    probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QStringLiteral("test"), QStringLiteral("-x"), r.Program()});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) GTEST_SKIP() << "nobody cannot run the runner from this folder";
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("HOME"), dir.path());
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                        r.Program(), game});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).section(QLatin1Char('\n'), -2, -2),
              QStringLiteral("kavrilo: Không Đọc Được File: ") + game);
    return;
  }
  r.Start(args, {}, QStringLiteral("offscreen"));
  EXPECT_EQ(r.WaitExit(), 2);
  EXPECT_EQ(r.StandardError(), QStringLiteral("kavrilo: Không Đọc Được File: ") + game + QLatin1Char('\n'));
}

TEST_F(RunnerProcessTest, BadStartOnADisplayShowsTheReasonInADialog) {
  RunnerProcess r;
  // With no platform given the runner opens on the shared display, where the error can be shown as
  // a window.
  r.Start({QStringLiteral("--bogus")});
  const QString dialog = TestDisplay::Shared().WaitForWindow(QStringLiteral("^Kavrilo$"), 10000);
  ASSERT_FALSE(dialog.isEmpty());
  QThread::msleep(300);
  EXPECT_TRUE(TestDisplay::Shared().Screenshot(kShots + QStringLiteral("/error-dialog.png")));
  // No exit within 200 ms is the wanted result: WaitExit gives nothing while the process runs.
  EXPECT_FALSE(r.WaitExit(200)) << "the dialog waits for the user";
  TestDisplay::Shared().Run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog,
                                                         QStringLiteral("key"), QStringLiteral("Return")});
  EXPECT_EQ(r.WaitExit(), 2);
  EXPECT_EQ(r.StandardError(), QStringLiteral("kavrilo: Tùy Chọn Không Hợp Lệ: --bogus\n"));
}

// A game file that is no jar: the application's own error (its Vietnamese text and "Đóng"
// button in a window of its own, painted), answered by Enter.
TEST_F(RunnerProcessTest, BrokenJarShowsTheApplicationsErrorDialog) {
  QTemporaryDir dir;
  const QString broken = dir.filePath(QStringLiteral("broken.jar"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a zip");
  file.close();
  RunnerProcess r;
  r.Start({broken});
  const QString dialog = TestDisplay::Shared().WaitForWindow(QStringLiteral("^Kavrilo$"), 10000);
  ASSERT_FALSE(dialog.isEmpty());
  QThread::msleep(300);
  const QString shot = kShots + QStringLiteral("/broken-jar-dialog.png");
  ASSERT_TRUE(TestDisplay::Shared().Screenshot(shot));
  // The card's light surface and the error mark's red are on the screen.
  const QImage screen(shot);
  bool red = false, light = false;
  for (int y = 0; y < screen.height() && !(red && light); y += 2)
    for (int x = 0; x < screen.width(); x += 2) {
      const QColor c = screen.pixelColor(x, y);
      red = red || (c.red() > 200 && c.green() < 80 && c.blue() < 80);
      // Green has to exceed red, so plain white (255, 255, 255) does not count, while (240, 250,
      // 240) does.
      light = light || (c.red() > 235 && c.green() > 245 && c.blue() > 235 && c.green() > c.red());
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(light);
  EXPECT_FALSE(r.WaitExit(200)) << "the dialog waits for the user";
  TestDisplay::Shared().Run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog,
                                                         QStringLiteral("key"), QStringLiteral("Return")});
  EXPECT_EQ(r.WaitExit(), 2);
  EXPECT_EQ(r.StandardError(), QStringLiteral("kavrilo: File Không Phải Game Java (.jar): ") + broken + u'\n');
}

TEST_F(RunnerProcessTest, UnreachableDisplayIsOneLineNotACrash) {
  RunnerProcess r;
  // Replaces the shared display, which Start has put in first; the platform stays xcb, so the
  // runner really tries to connect.
  r.Start({}, {{QStringLiteral("DISPLAY"), QStringLiteral(":4093")}});
  EXPECT_EQ(r.WaitExit(), 1);
  const QString err = r.StandardError();
  EXPECT_TRUE(err.startsWith(QStringLiteral("kavrilo: Không Mở Được Màn Hình :4093 ("))) << err.toStdString();
  EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
}

TEST_F(RunnerProcessTest, ApplicationMayEndTheProcessBeforeItsWindowShows) {
  RunnerProcess r;
  // The variable makes the test application end the process with status 7 while it is still
  // starting.
  r.Start({}, {{QStringLiteral("KV_TEST_APP_EXIT_IN_START"), QStringLiteral("7")}});
  EXPECT_EQ(r.WaitExit(), 7);
  EXPECT_TRUE(r.SawLine(QStringLiteral("^stopped$")));
  EXPECT_TRUE(TestDisplay::Shared().WaitForWindow(QStringLiteral("^Kavrilo$"), 200).isEmpty());
}

}  // namespace
