// The instance registry's files and the window coordinator in one process, against a fake
// runner: heartbeats, the scan of the other windows, request files, the open queue, the claim
// and priority rules, the locks and the start-up's hand-over decisions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app_test_support.h"
#include "fake_window_channel.h"
#include "startup/instance_registry.h"
#include "startup/registry_decisions.h"
#include "startup/registry_system.h"
#include "startup/window_coordinator.h"
#include "app/common/test_files.h"

namespace {

using apptest::readAll;
using apptest::writeFile;

using apptest::FakeWindowChannel;
using apptest::waitFinished;
using apptest::waitFor;

// The base of the fake clock, in milliseconds. Every test starts with `now` at this value and
// writes ages as offsets from it, so limits can be hit to the millisecond without real waiting.
constexpr qint64 kNow = 1'700'000'000'000;
// Ids far above the system's usual process numbers, so that no running process has them.
constexpr qint64 kPidA = 3'900'001;
constexpr qint64 kPidB = 3'900'002;
constexpr qint64 kPidC = 3'900'003;

// The coordinators under test run inside this process and write their heartbeats under its id,
// while records with other ids play the part of other windows.
qint64 ownPid() { return QCoreApplication::applicationPid(); }

// Builds a heartbeat record as another window would write it. No window id means a main window, an
// empty text the emulator without a game, and other text a game window. The default `since` lies 5
// s before kNow, so such a window counts as started earlier than a coordinator created at kNow.
InstanceRecord record(qint64 pid, std::optional<QString> window, qint64 at, QStringList games = {}, QStringList reserved = {},
                      qint64 since = kNow - 5000) {
  InstanceRecord r;
  r.pid = pid;
  // The handle equals the pid, so a test can tell from the argument of a focus or close call which
  // window was addressed.
  r.hwnd = pid;
  r.window = std::move(window);
  r.games = std::move(games);
  r.at = at;
  r.reserved = std::move(reserved);
  r.since = since;
  return r;
}

// Each test gets an empty procs folder, a clock it moves by hand and a fake channel to the runner.
// Clock, launcher, waits and main lock are state of the whole process, so the constructor sets up
// what it needs and the destructor puts all of it back.
struct Instances : testing::Test {
  Instances() {
    // The clock reads the member at each call, so a test moves time for every coordinator and
    // every wait at once by changing `now`.
    setRegistryClockForTesting([this] { return now; });
    procs = dir.filePath(QStringLiteral("procs"));
    QDir().mkpath(procs);
    RegistryWaits& w = registryWaits();
    // Starts from the default waits and shortens only the polling steps. The steps pass in real
    // time and would slow the tests down; the overall limits are measured on the fake clock, which
    // is why tests end a wait by adding, for example, 3001 to `now`.
    w = RegistryWaits{};
    w.handOverStepMs = w.mainLockStepMs = w.closeStepMs = 5;
    w.openLockStepMs = 2;
  }
  // The clock function holds a pointer to this fixture, so it has to be removed before the fixture
  // is gone.
  ~Instances() override {
    setRegistryClockForTesting(nullptr);
    setProcessLauncherForTesting(nullptr);
    // A main lock taken by holdMainLock is kept by the process, not by the test, so without this
    // the next test would start with it already held.
    releaseMainLockForTesting();
    registryWaits() = RegistryWaits{};
  }
  // Writes the record straight to its place under its pid, so a second call for the same pid
  // replaces the first: this is how tests let another window change its state.
  void put(const InstanceRecord& r) { writeFile(QDir(procs).filePath(QStringLiteral("%1.json").arg(r.pid)), encodeHeartbeat(r)); }
  QString file(const QString& name) const { return QDir(procs).filePath(name); }
  // Returns the contents of the waiting request files in the order of their names. Tests that
  // compare the order of several requests move the clock between writing them.
  QStringList requests() const {
    QStringList out;
    for (const QString& n : QDir(procs).entryList({QStringLiteral("*.req")}, QDir::Files, QDir::Name)) out << QString::fromUtf8(readAll(file(n)));
    return out;
  }

  QTemporaryDir dir;
  QString procs;
  qint64 now = kNow;
  FakeWindowChannel channel;
};

TEST_F(Instances, AHeartbeatIsCompactJsonWithItsKeysInOrder) {
  InstanceRecord r = record(42, QStringLiteral("g1"), 1000, {QStringLiteral("g1"), QStringLiteral("g2")}, {QStringLiteral("g3")}, 900);
  // The handle and the window id are both optional and both written as null when absent. Here only
  // the handle is missing; the round trip below turns it around, with a handle of 7 and no window
  // id.
  r.hwnd.reset();
  EXPECT_EQ(encodeHeartbeat(r),
            QByteArray(R"({"pid":42,"hwnd":null,"window":"g1","games":["g1","g2"],"at":1000,"reserved":["g3"],"since":900})"));
  r.window.reset();
  r.hwnd = 7;
  const std::optional<InstanceRecord> back = parseHeartbeat(encodeHeartbeat(r));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->sameAs(r));
  // A null window id has to survive the round trip as absent, not as an empty text, because that
  // difference separates the main window from an emulator without a game.
  EXPECT_TRUE(back->isMainWindow());
}

// The table covers which damage makes a heartbeat unreadable and which is tolerated. The pid must
// be there and be a usable number, and a window id must be a string or null; loose values in the
// lists are converted instead of rejecting the file.
TEST_F(Instances, HeartbeatsAreReadByTheirRules) {
  struct Case {
    const char* text;
    bool reads;
    const char* why;
  };
  const Case cases[] = {
      {R"({"pid":1.9,"at":5,"window":"","games":["a",3,true,null],"reserved":null})", true, ""},
      {R"({"pid":1})", true, ""},  // no "at": not live
      {R"({"hwnd":1,"at":5})", false, "thiếu \"pid\""},
      {R"({"pid":"12","at":5})", false, "\"pid\" không phải số"},
      {R"({"pid":12,"window":4})", false, "\"window\" không phải chuỗi"},
      {R"([1,2])", false, "không phải đối tượng JSON"},
      {R"({"pid":12,"hwnd":null,"window":"g","ga)", false, "không phải JSON (hỏng hoặc ghi dở)"},  // half-written
      {"\x89PNG\r\n\x1a\n\0\0", false, "không phải JSON (hỏng hoặc ghi dở)"},
      {R"({"pid":1e300})", false, "\"pid\" không phải số"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString why;
    // Built from a plain C string, the byte array ends at the first zero byte, so the PNG case is
    // parsed as its eight signature bytes only.
    const std::optional<InstanceRecord> r = parseHeartbeat(QByteArray(c.text), &why);
    EXPECT_EQ(r.has_value(), c.reads);
    if (!c.reads) {
      EXPECT_EQ(why, QString::fromUtf8(c.why));
    }
  }
  // The tolerant case in detail: pid 1.9 is cut to 1, the list entries 3, true and null become
  // their texts, and a null list of claims reads as empty.
  const InstanceRecord first = *parseHeartbeat(R"({"pid":1.9,"at":5,"window":"","games":["a",3,true,null],"reserved":null})");
  EXPECT_EQ(first.pid, 1);
  // An empty text is a value here: a missing window id would not compare equal to QString().
  EXPECT_EQ(first.window, QString());
  EXPECT_EQ(first.games, (QStringList{QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("true"), QStringLiteral("null")}));
  EXPECT_TRUE(first.reserved.isEmpty());
  // Without "at" the time is 0, which is far older than any limit, so the record can be read but
  // never counts as a live window.
  EXPECT_EQ(parseHeartbeat(R"({"pid":1})")->at, 0);
}

TEST_F(Instances, TheHeartbeatIsRenamedIntoPlaceAndListsGamesAndClaims) {
  WindowCoordinator c(procs, QStringLiteral("g1"), false);
  c.setGamesSupplier([] { return QStringList{QStringLiteral("g1")}; });
  // Claiming the same game twice leaves one entry, and the single unreserve further down removes
  // it: claims are not counted.
  c.reserve(QStringLiteral("g2"));
  c.reserve(QStringLiteral("g2"));
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  const std::optional<InstanceRecord> r = parseHeartbeat(readAll(c.heartbeatFile()));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->pid, ownPid());
  EXPECT_EQ(r->hwnd, ownPid());
  EXPECT_EQ(r->window, QStringLiteral("g1"));
  EXPECT_EQ(r->games, QStringList{QStringLiteral("g1")});
  EXPECT_EQ(r->reserved, QStringList{QStringLiteral("g2")});
  EXPECT_EQ(r->at, kNow);
  EXPECT_EQ(r->since, kNow);
  // The heartbeat is written to a .tmp file first and then renamed, so other windows scanning the
  // folder don't meet a half-written one. A leftover .tmp would mean that the rename did not
  // happen.
  EXPECT_FALSE(QFile::exists(c.heartbeatFile() + QStringLiteral(".tmp")));
  // since stays; the emulator without a game writes the empty text; the main window null.
  now += 2000;
  c.unreserve(QStringLiteral("g2"));
  c.setWindowId(std::nullopt);
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  const InstanceRecord second = *parseHeartbeat(readAll(c.heartbeatFile()));
  EXPECT_EQ(second.since, kNow);
  EXPECT_EQ(second.at, kNow + 2000);
  EXPECT_FALSE(second.window.has_value());
  EXPECT_TRUE(second.reserved.isEmpty());
  // The third argument marks the emulator. It decides how a missing window id is written: as an
  // empty text here, as null for the main window above.
  WindowCoordinator emu(procs, std::nullopt, true);
  ASSERT_TRUE(waitFinished(emu.heartbeat()));
  EXPECT_EQ(parseHeartbeat(readAll(emu.heartbeatFile()))->window, QString());
  // After shutdown nothing is written any more, and the file is gone.
  c.shutdown();
  EXPECT_FALSE(QFile::exists(c.heartbeatFile()));
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  EXPECT_FALSE(QFile::exists(c.heartbeatFile()));
}

TEST_F(Instances, TheScanKeepsLiveWindowsSortedAndCleansUpTheDead) {
  // kPidC is left out, so the runner reports its process as ended although its heartbeat is only
  // 100 ms old.
  channel.alive = {kPidA, kPidB};
  put(record(kPidB, std::nullopt, kNow - 100));
  // Exactly 6000 ms old is still live; the record with 6001 ms below is not. This one is also
  // written after kPidB but expected before it, since the result is sorted by pid.
  put(record(kPidA, QStringLiteral("g1"), kNow - 6000, {QStringLiteral("g1")}));
  put(record(kPidC, QStringLiteral("g2"), kNow - 100));                  // its process ended
  put(record(3'900'010, QStringLiteral("g3"), kNow - 6001));             // not live, file kept
  put(record(3'900'011, QStringLiteral("g4"), kNow - 60001));            // stale: deleted
  WindowCoordinator c(procs, std::nullopt, false);
  QSignalSpy changes(&c, &WindowCoordinator::changed);
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  ASSERT_EQ(c.liveWindows().size(), 2);
  EXPECT_EQ(c.liveWindows()[0].pid, kPidA);
  EXPECT_EQ(c.liveWindows()[1].pid, kPidB);
  // One scan that finds two new windows sends one signal, not one for each window.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("%1.json").arg(kPidC))));
  // This pid is missing from channel.alive too, yet its file stays. Being too old to be live is
  // not enough for deletion: that needs a fresh heartbeat whose process has ended, or an age above
  // 60000 ms.
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("3900010.json"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("3900011.json"))));
  EXPECT_EQ(c.windowRunningGame(QStringLiteral("g1"))->pid, kPidA);
  EXPECT_EQ(c.windowForGame(QStringLiteral("g1"))->pid, kPidA);
  // kPidB is a main window and doesn't count as a game window, so only kPidA is left.
  EXPECT_EQ(c.gameWindows().size(), 1);

  // Newer "at" values alone notify nobody; a changed game list does.
  now += 2000;
  // Both windows beat again with the same content. If the comparison included "at", every beat of
  // every window would send a signal and have its listeners refresh for nothing.
  put(record(kPidA, QStringLiteral("g1"), now, {QStringLiteral("g1")}));
  put(record(kPidB, std::nullopt, now));
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  EXPECT_EQ(changes.count(), 1);
  put(record(kPidB, std::nullopt, now, {QStringLiteral("g9")}));
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  EXPECT_EQ(changes.count(), 2);
  // The record passed here differs from the stored one in "at" and in its games, and the window is
  // still removed. The second call finds nothing left to remove and so sends no signal.
  c.forgetWindow(record(kPidB, std::nullopt, 0));
  EXPECT_EQ(c.liveWindows().size(), 1);
  EXPECT_EQ(changes.count(), 3);
  c.forgetWindow(record(kPidB, std::nullopt, 0));
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(Instances, AFailedLivenessQueryKeepsEveryFreshWindowButStaleFilesStillGo) {
  // The runner's query for running processes fails. With no answer nobody may be declared dead, so
  // the age of the heartbeat decides alone: 10 ms stays, 70000 ms is over the limit of 60000 and
  // is deleted.
  channel.failing = {QStringLiteral("alivePids")};
  put(record(kPidA, std::nullopt, kNow - 10));
  put(record(kPidB, std::nullopt, kNow - 70000));
  WindowCoordinator c(procs, QStringLiteral("g"), false);
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  ASSERT_EQ(c.liveWindows().size(), 1);
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("%1.json").arg(kPidA))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("%1.json").arg(kPidB))));
}

TEST_F(Instances, DamagedFilesAreSkippedAloneAndSweptWhenOld) {
  channel.alive = {kPidA};
  put(record(kPidA, std::nullopt, kNow));
  // Cut off in the middle of null, as a write that has not finished would look.
  writeFile(file(QStringLiteral("77.json")), R"({"pid":77,"hwnd":nul)");
  writeFile(file(QStringLiteral("78.json")), QByteArray(100, '\xff'));
  writeFile(file(QStringLiteral("79.json.tmp")), "{");
  // The old ones are as old as a stale heartbeat.
  for (const char* name : {"78.json", "79.json.tmp"}) {
    QFile f(file(QString::fromLatin1(name)));
    // QFile can only change the time of a file that is open.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A damaged file has no readable "at", so its age comes from the modification time: 61000 ms
    // is past the stale limit. 77.json keeps the real time of its writing, which is later than
    // kNow, and so counts as young.
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(kNow - 61000), QFileDevice::FileModificationTime);
  }
  WindowCoordinator c(procs, std::nullopt, false);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  // The second heartbeat is there for the log: it meets 77.json again and must not name it again.
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(c.liveWindows().size(), 1);
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("77.json"))));  // young: may still be finished
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("78.json"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("79.json.tmp"))));
  // Each damaged file is named once, not at every heartbeat.
  const QString text = QString::fromStdString(log);
  EXPECT_EQ(text.count(QStringLiteral("Bỏ qua nhịp tim hỏng (không phải JSON (hỏng hoặc ghi dở)): ") + file(QStringLiteral("77.json"))), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("Xoá file sót lại trong procs: ") + file(QStringLiteral("78.json"))));
}

TEST_F(Instances, AHeartbeatThatStaysTooLargeIsNamedOnceWhateverItsWriterDoes) {
  // A writer with a 100 KB window id rewrites its heartbeat at every beat: each version is as
  // bad as the last, and the log names the file once. Gone and back, it is named again.
  channel.alive = {kPidA, kPidB};
  put(record(kPidA, std::nullopt, kNow));
  const QString big = file(QStringLiteral("%1.json").arg(kPidB));
  WindowCoordinator c(procs, std::nullopt, false);
  testing::internal::CaptureStderr();
  for (int beat = 0; beat < 4; ++beat) {
    // Every round writes a different "at", so the content is never the same twice. The log still
    // has to recognise the file as the one it has already named.
    put(record(kPidB, QString(100 * 1024, QLatin1Char('w')), kNow + beat));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Files written within one fast loop could share a modification time. Setting it a second
    // further each round makes sure that a new time doesn't bring a new log line either.
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(kNow + 1000 * beat), QFileDevice::FileModificationTime);
    f.close();
    ASSERT_TRUE(waitFinished(c.heartbeat()));
  }
  QFile::remove(big);
  // This beat runs while the file is missing, which is how the coordinator learns that it is gone.
  // Without it the file would look as if it had stayed, and the second log line would not come.
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  put(record(kPidB, QString(100 * 1024, QLatin1Char('w')), kNow));
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  const QString text = QString::fromStdString(testing::internal::GetCapturedStderr());
  // Five oversized versions give two lines: one for the first of the four rounds, one for the
  // return after the file was gone.
  EXPECT_EQ(text.count(QStringLiteral("Bỏ qua nhịp tim hỏng (quá lớn): ") + big), 2) << text.toStdString();
  EXPECT_EQ(c.liveWindows().size(), 1);
}

TEST_F(Instances, AHeartbeatOfAReusedProcessIdIsDropped) {
  // A process that started now holds an id whose heartbeat was first written an hour ago.
  QProcess child;
  child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  // The process id is only valid once the child has started.
  ASSERT_TRUE(child.waitForStarted());
  const qint64 reused = child.processId();
  // This test needs the real clock, because the start times of the processes it compares with are
  // real.
  setRegistryClockForTesting([] { return QDateTime::currentMSecsSinceEpoch(); });
  const qint64 t = QDateTime::currentMSecsSinceEpoch();
  // The heartbeat claims to have begun an hour ago, but the process with this id has only just
  // started, so another program must have written it. Its "at" is fresh and the pid is alive, so
  // neither of those checks would catch it.
  put(record(reused, std::nullopt, t, {}, {}, t - 3600 * 1000));
  // The parent of this test started before its heartbeat: it is its writer.
  put(record(getppid(), QStringLiteral("g"), t, {}, {}, t));
  channel.alive = {reused, getppid()};
  WindowCoordinator c(procs, QStringLiteral("x"), false);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  ASSERT_EQ(c.liveWindows().size(), 1);
  EXPECT_EQ(c.liveWindows()[0].pid, getppid());
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("%1.json").arg(reused))));
  EXPECT_TRUE(log.contains(QStringLiteral("mã tiến trình đã thuộc chương trình khác")));
  // The dropped record had no window id, so while its file existed it would have passed for a main
  // window. The one that remains is a game window.
  EXPECT_FALSE(liveMainExists(procs));
  // Ends the sleep of 30 s now, and waits so that the QProcess isn't destroyed while its child
  // still runs.
  child.kill();
  child.waitForFinished();
}

TEST_F(Instances, RequestsWaitForTheOpenerAndAreHandledEachAlone) {
  WindowCoordinator c(procs, std::nullopt, false);
  std::vector<std::pair<QString, bool>> opened;
  QStringList shown;
  int logins = 0;
  // writeRequestFile returns something that is true only on failure, so false means the request
  // was written.
  ASSERT_FALSE(writeRequestFile(procs, QStringLiteral("show:g7")));
  // Each request gets its own millisecond, so the order expected below doesn't depend on how two
  // requests of the same time are sorted.
  now += 1;
  ASSERT_FALSE(writeRequestFile(procs, QStringLiteral("  login \n")));
  now += 1;
  ASSERT_FALSE(writeRequestFile(procs, QStringLiteral("window:/games/a.jar")));
  now += 1;
  ASSERT_FALSE(writeRequestFile(procs, QStringLiteral("/games/b.jar")));
  writeFile(file(QStringLiteral("open-1-2.req")), "");
  // 0xC3 opens a two-byte UTF-8 character, but 0x28 cannot continue one.
  writeFile(file(QStringLiteral("open-2-2.req")), "\xc3\x28 bad utf-8");
  // The length is given because the text contains a zero byte; without it the array would end
  // after "/x.jar" and the request would look valid.
  writeFile(file(QStringLiteral("open-3-2.req")), QByteArray("/x.jar\0y", 8));
  writeFile(file(QStringLiteral("open-4-2.req")), QByteArray(kMaxRequestBytes + 1, 'a'));
  // A prefix with no path behind it. Together with the empty file it must be dropped without
  // reaching the opener.
  writeFile(file(QStringLiteral("open-5-2.req")), "window:");
  c.processRequests();  // no opener yet: nothing is read
  // Four valid requests and five damaged ones. All of them must still be there, because a request
  // read before the opener exists would be lost.
  EXPECT_EQ(QDir(procs).entryList({QStringLiteral("*.req")}).size(), 9);

  c.setShowGameHandler([&](const QString& id) { shown << id; });
  c.setLoginHandler([&] { ++logins; });
  c.setOpener([&](const QString& path, bool own) {
    opened.emplace_back(path, own);
    return readyFuture();
  });
  testing::internal::CaptureStderr();
  c.processRequests();
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_EQ(shown, QStringList{QStringLiteral("g7")});
  EXPECT_EQ(logins, 1);
  // The "window:" prefix is removed from the path and becomes the flag for a window of its own; a
  // bare path opens without it.
  EXPECT_EQ(opened, (std::vector<std::pair<QString, bool>>{{QStringLiteral("/games/a.jar"), true}, {QStringLiteral("/games/b.jar"), false}}));
  // The wider pattern would also find a request that was renamed for reading and then left behind.
  // The damaged requests must be gone as well, or each later pass would meet them again.
  EXPECT_TRUE(QDir(procs).entryList({QStringLiteral("*.req*")}).isEmpty());
  EXPECT_TRUE(log.contains(QStringLiteral("Bỏ yêu cầu hỏng (không phải UTF-8)")));
  EXPECT_TRUE(log.contains(QStringLiteral("Bỏ yêu cầu hỏng (có byte 0)")));
  EXPECT_TRUE(log.contains(QStringLiteral("Bỏ yêu cầu hỏng (quá lớn)")));
}

TEST_F(Instances, OnlyTheMainWindowReadsRequests) {
  ASSERT_FALSE(writeRequestFile(procs, QStringLiteral("/a.jar")));
  // A game window and an emulator without a game. The second has no window id either, like the
  // main window, so the missing id alone must not make it read requests.
  for (auto [id, emulator] : {std::pair{std::optional<QString>(QStringLiteral("g")), false}, std::pair{std::optional<QString>(), true}}) {
    WindowCoordinator c(procs, id, emulator);
    int calls = 0;
    c.setOpener([&](const QString&, bool) {
      ++calls;
      return readyFuture();
    });
    c.processRequests();
    EXPECT_EQ(calls, 0);
  }
  // The request has to stay in the folder for the main window to find it.
  EXPECT_EQ(requests(), QStringList{QStringLiteral("/a.jar")});
}

TEST_F(Instances, FilesAreOpenedOneAfterAnotherAndNeverDroppedBeforeTheHome) {
  WindowCoordinator c(procs, std::nullopt, false);
  c.setPendingFirstFile(WindowCoordinator::PendingFile{QStringLiteral("/first.jar"), true});
  // Only the jar is kept, whatever the case of its ending. The text file is left out, and so is
  // the 5, which is not even a string.
  c.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{QStringLiteral("/a.JAR"), QStringLiteral("/notes.txt"), 5});
  c.onRunnerCall(QStringLiteral("openWith"), QStringLiteral("/b.jar"));
  c.onRunnerCall(QStringLiteral("openWith"), QStringLiteral("/b.jar"));
  EXPECT_EQ(c.waitingFiles(), (QStringList{QStringLiteral("/first.jar"), QStringLiteral("/a.JAR"), QStringLiteral("/b.jar")}));

  // The home installs its opener, takes the first file and opens it; the others follow.
  std::vector<std::pair<QString, bool>> opened;
  std::vector<std::shared_ptr<QPromise<void>>> pending;
  c.setOpener([&](const QString& path, bool own) {
    opened.emplace_back(path, own);
    // The promise is left unfinished so that the test decides when each opening ends. It is kept
    // in `pending` because a QPromise destroyed before it finishes cancels its future.
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    pending.push_back(p);
    // The second file fails. Its error must be logged and must not stop the queue, so /b.jar still
    // has to follow.
    if (path == QLatin1String("/a.JAR")) p->setException(AppError(QStringLiteral("hỏng")));
    return p->future();
  });
  const std::optional<WindowCoordinator::PendingFile> first = c.takePendingFirstFile();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->ownWindow);
  c.openFile(first->path, first->ownWindow);
  // The waiting list is empty although only one file has been handed to the opener: the others
  // have moved on to the open queue.
  ASSERT_TRUE(waitFor([&] { return c.waitingFiles().isEmpty(); }));
  ASSERT_EQ(opened.size(), 1u);  // one at a time
  // Dropping the same path again while it is queued opens it once.
  c.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{QStringLiteral("/b.jar")});
  testing::internal::CaptureStderr();
  // Each finish lets the queue call the opener for the next file, which adds the next promise, so
  // the loop has to wait for promise i before it can finish it.
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(waitFor([&] { return pending.size() > i; }));
    pending[i]->finish();
  }
  ASSERT_TRUE(waitFor([&] { return opened.size() == 3; }));
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  // Files that came through "openWith" ask for their own window and dropped ones don't. /b.jar
  // keeps the flag it was queued with; dropping it again changed nothing.
  EXPECT_EQ(opened, (std::vector<std::pair<QString, bool>>{
                        {QStringLiteral("/first.jar"), true}, {QStringLiteral("/a.JAR"), false}, {QStringLiteral("/b.jar"), true}}));
  EXPECT_TRUE(log.contains(QStringLiteral("Mở file /a.JAR lỗi: hỏng")));
  // Gives a wrong fourth opening the chance to show up before the count is checked.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(opened.size(), 3u);
}

TEST(DroppedItems, WhatIsNotOpenedIsNamedWithItsReason) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("Ảnh"));
  // A folder whose name ends in .jar: the check for folders has to come before the one for the
  // ending.
  const QString jarFolder = dir.filePath(QStringLiteral("old.jar"));
  QDir().mkpath(folder);
  QDir().mkpath(jarFolder);
  const QString notes = dir.filePath(QStringLiteral("ghi chú.txt"));
  writeFile(notes, "x");
  const struct {
    QString item;
    std::optional<RefusedDrop> refused;
  } rows[] = {
      {dir.filePath(QStringLiteral("a.JAR")), std::nullopt},  // missing: the opener says so
      {QStringLiteral("C:\\Games\\b.jar"), std::nullopt},
      {folder, RefusedDrop{QStringLiteral("Ảnh"), QStringLiteral("Là Thư Mục, Không Phải File .jar")}},
      {folder + QStringLiteral("/"), RefusedDrop{QStringLiteral("Ảnh"), QStringLiteral("Là Thư Mục, Không Phải File .jar")}},
      {jarFolder, RefusedDrop{QStringLiteral("old.jar"), QStringLiteral("Là Thư Mục, Không Phải File .jar")}},
      {notes, RefusedDrop{QStringLiteral("ghi chú.txt"), QStringLiteral("Không Phải File .jar")}},
      {dir.filePath(QStringLiteral("gone.png")), RefusedDrop{QStringLiteral("gone.png"), QStringLiteral("Không Tìm Thấy File")}},
      {QStringLiteral("https://example.invalid/g/Space.jar"), RefusedDrop{QStringLiteral("Space.jar"), QStringLiteral("Không Phải File Trên Máy")}},
      {QStringLiteral("ftp://example.invalid/"), RefusedDrop{QStringLiteral("ftp://example.invalid/"), QStringLiteral("Không Phải File Trên Máy")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.item.toStdString());
    const std::optional<RefusedDrop> got = refusedDrop(row.item);
    // This has to stop the row when only one side has a value, because both are dereferenced
    // below.
    ASSERT_EQ(got.has_value(), row.refused.has_value());
    if (got) {
      EXPECT_EQ(got->name, row.refused->name);
      EXPECT_EQ(got->reason, row.refused->reason);
    }
  }

  const RefusedDrop a{QStringLiteral("a.txt"), QStringLiteral("Không Phải File .jar")};
  const RefusedDrop b{QStringLiteral("B"), QStringLiteral("Là Thư Mục, Không Phải File .jar")};
  EXPECT_EQ(refusedDropsText({a}), QStringLiteral("Không Mở Được a.txt — Không Phải File .jar"));
  EXPECT_EQ(refusedDropsText({a, b}),
            QStringLiteral("Không Mở Được 2 File — a.txt: Không Phải File .jar · B: Là Thư Mục, Không Phải File .jar"));
  // At most three items are named and the rest are counted: with five items, three are listed and
  // 5 - 3 = 2 are summed up, while the headline still gives all five.
  EXPECT_EQ(refusedDropsText({a, a, a, b, b}),
            QStringLiteral("Không Mở Được 5 File — a.txt: Không Phải File .jar · a.txt: Không Phải File .jar · "
                           "a.txt: Không Phải File .jar · Và 2 File Khác"));
  EXPECT_EQ(refusedDropsText({}), QString());
}

TEST_F(Instances, WhatADropDoesNotOpenIsReportedOnceItsFilesAreHandled) {
  WindowCoordinator c(procs, std::nullopt, false);
  std::vector<std::pair<QList<RefusedDrop>, bool>> reports;
  c.setRefusedDropHandler([&](const QList<RefusedDrop>& refused, bool openedSome) { reports.emplace_back(refused, openedSome); });
  // The opener captures this variable by reference. The test can put a new promise in it for the
  // next drop, which it must do, since a promise that has finished cannot be used again.
  auto pending = std::make_shared<QPromise<void>>();
  QStringList opened;
  c.setOpener([&](const QString& path, bool) {
    opened << path;
    pending->start();
    return pending->future();
  });
  const QString notes = dir.filePath(QStringLiteral("n.txt"));
  writeFile(notes, "x");
  // One drop with a refused file, a jar, a web address and an empty text. The empty text is
  // neither opened nor reported.
  c.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{notes, QStringLiteral("/g.jar"), QStringLiteral("http://h/x"), QString()});
  EXPECT_EQ(opened, QStringList{QStringLiteral("/g.jar")});
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(reports.empty());  // the jar is still being opened
  pending->finish();
  ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
  ASSERT_EQ(reports.size(), 1u);
  // The flag tells the handler that the same drop also opened something; the drop without any jar
  // below reports false.
  EXPECT_TRUE(reports[0].second);
  EXPECT_EQ(reports[0].first, (QList<RefusedDrop>{{QStringLiteral("n.txt"), QStringLiteral("Không Phải File .jar")},
                                                  {QStringLiteral("x"), QStringLiteral("Không Phải File Trên Máy")}}));

  // Nothing to open: reported at once; a drop of jars only reports nothing.
  c.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{notes});
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[1].second);
  pending = std::make_shared<QPromise<void>>();
  c.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{QStringLiteral("/h.jar")});
  pending->finish();
  // A report for a drop of jars only would come after its file was opened, so the events have to
  // run before its absence means anything.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(reports.size(), 2u);

  // The emulator window: the first jar only; the others are not named (it plays one game).
  WindowCoordinator emu(procs, std::nullopt, true);
  QStringList handled;
  std::vector<QList<RefusedDrop>> emuReports;
  emu.setEmulatorFileHandler([&](const QString& p) { handled << p; });
  emu.setRefusedDropHandler([&](const QList<RefusedDrop>& refused, bool openedSome) {
    EXPECT_TRUE(openedSome);
    emuReports.push_back(refused);
  });
  emu.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{QStringLiteral("/a.jar"), notes, QStringLiteral("/b.jar")});
  EXPECT_EQ(handled, QStringList{QStringLiteral("/a.jar")});
  ASSERT_TRUE(waitFor([&] { return !emuReports.empty(); }));
  // /b.jar is neither opened nor reported; only the text file is named.
  EXPECT_EQ(emuReports[0], (QList<RefusedDrop>{{QStringLiteral("n.txt"), QStringLiteral("Không Phải File .jar")}}));
}

TEST_F(Instances, TheEmulatorOpensTheFirstDroppedJarAndOtherWindowsHandFilesToTheMainWindow) {
  WindowCoordinator emu(procs, std::nullopt, true);
  QStringList handled;
  emu.setEmulatorFileHandler([&](const QString& p) { handled << p; });
  // The text file comes first, so the emulator has to look for the first jar and not simply take
  // the first item.
  emu.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{QStringLiteral("/x.txt"), QStringLiteral("/a.Jar"), QStringLiteral("/b.jar"), QStringLiteral("/c.jar")});
  EXPECT_EQ(handled, QStringList{QStringLiteral("/a.Jar")});

  // A game window has no opener of its own: a live main window gets a request, and is focused.
  channel.alive = {kPidA};
  put(record(kPidA, std::nullopt, kNow - 10));
  WindowCoordinator game(procs, QStringLiteral("g"), false);
  // The second argument asks for a window of its own and travels in the request as the "window:"
  // prefix, so the main window can follow it later.
  ASSERT_TRUE(waitFinished(game.openFile(QStringLiteral("/d.jar"), true)));
  EXPECT_EQ(requests(), QStringList{QStringLiteral("window:/d.jar")});
  EXPECT_EQ(channel.last(QStringLiteral("focusWindow"))->args.toLongLong(), kPidA);
}

TEST_F(Instances, PriorityAndClaimsDecideWhichWindowKeepsAGame) {
  struct Case {
    const char* name;
    std::optional<QString> ownWindow;
    bool ownEmulator;
    std::optional<QString> otherWindow;  // nothing: the main window
    qint64 otherSince;                   // own since is kNow
    qint64 otherPid;
    // True when the other window comes before this one, which means that this one has to yield.
    bool priority;
  };
  // The rules apply in order: a main window yields to nobody and a game window yields to it
  // whatever the times; then the earlier start wins; the smaller pid decides only between equal
  // starts. The row with kNow - 1 and kPidA shows that an earlier start beats a larger pid.
  const Case cases[] = {
      {"main never yields to a game window", std::nullopt, false, QStringLiteral("g"), kNow - 100, 1, false},
      {"main never yields to main", std::nullopt, false, std::nullopt, kNow - 100, 1, false},
      {"a game window yields to main", QStringLiteral("g"), false, std::nullopt, kNow + 100, 1, true},
      {"the earlier start wins", QStringLiteral("g"), false, QStringLiteral("g"), kNow - 1, kPidA, true},
      {"the later start yields", QStringLiteral("g"), false, QStringLiteral("g"), kNow + 1, 1, false},
      {"same start: the smaller pid wins", std::nullopt, true, QStringLiteral("g"), kNow, 1, true},
      {"same start: the larger pid yields", std::nullopt, true, QStringLiteral("g"), kNow, kPidA, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WindowCoordinator c(procs, k.ownWindow, k.ownEmulator);
    EXPECT_EQ(c.since(), kNow);
    EXPECT_EQ(c.hasPriority(record(k.otherPid, k.otherWindow, kNow, {}, {}, k.otherSince)), k.priority);
  }

  // windowReservingGame: a claim wins always; showing the game only with priority.
  channel.alive = {kPidA, kPidB};
  // kPidA shows g1 but started 50 ms after this window, so it has no priority. kPidB started later
  // still, but it claims g1, and a claim counts without comparing start times.
  put(record(kPidA, QStringLiteral("g1"), kNow, {}, {}, kNow + 50));           // later than us
  put(record(kPidB, QStringLiteral(""), kNow, {}, {QStringLiteral("g1")}, kNow + 60));
  WindowCoordinator c(procs, QStringLiteral("g1"), false);
  c.since();
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  ASSERT_EQ(c.windowReservingGame(QStringLiteral("g1"))->pid, kPidB);
  put(record(kPidB, QStringLiteral(""), kNow, {}, {}, kNow + 60));
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  // With the claim gone only kPidA is left, and it started later, so nobody stands in the way of
  // this window.
  EXPECT_FALSE(c.windowReservingGame(QStringLiteral("g1")).has_value());
  put(record(kPidA, QStringLiteral("g1"), kNow, {}, {}, kNow - 50));           // earlier than us
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  EXPECT_EQ(c.windowReservingGame(QStringLiteral("g1"))->pid, kPidA);
}

TEST_F(Instances, TheOpenLockIsTakenByOneAndWaitedForByTheOther) {
  WindowCoordinator a(procs, QStringLiteral("g"), false);
  WindowCoordinator b(procs, std::nullopt, true);
  QFuture<OpenLock> first = acquireOpenLock(&a);
  ASSERT_TRUE(waitFinished(first));
  OpenLock held = first.result();
  ASSERT_TRUE(held);
  QFuture<OpenLock> second = acquireOpenLock(&b);
  // Up to ten rounds of 5 ms against polling steps of 2 ms: enough for several tries, all of which
  // must fail while the lock is held.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(second.isFinished());  // waiting in small steps
  // The lock is closed explicitly because the future `first` still holds a copy of the result.
  closeQuietly(held);
  ASSERT_TRUE(waitFinished(second));
  OpenLock got = second.result();
  EXPECT_TRUE(got);
  // Held by another: given up once the time is over.
  QFuture<OpenLock> third = acquireOpenLock(&a);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Passes the limit of 3 s on the fake clock; the next polling step notices it and gives up with
  // an empty lock, not with an exception.
  now += 3001;
  ASSERT_TRUE(waitFinished(third));
  EXPECT_FALSE(third.result());
  // A coordinator without a folder has no place for a lock file, so it gets an empty lock at once
  // instead of waiting.
  WindowCoordinator inert(std::nullopt, std::nullopt, false);
  QFuture<OpenLock> none = acquireOpenLock(&inert);
  ASSERT_TRUE(waitFinished(none));
  EXPECT_FALSE(none.result());
}

TEST_F(Instances, ClosingAWindowNeverGuessesThatItEnded) {
  // The runner answers: gone at once.
  channel.alive = {};
  QFuture<bool> gone = closeInstanceAndWait(record(kPidA, QStringLiteral("g"), kNow));
  ASSERT_TRUE(waitFinished(gone));
  EXPECT_TRUE(gone.result());
  EXPECT_EQ(channel.last(QStringLiteral("closeWindow"))->args.toLongLong(), kPidA);
  // The runner cannot be asked: this process looks itself. A process that runs (this one) is
  // still open after the wait; one that does not run has ended.
  channel.failing = {QStringLiteral("alivePids")};
  QFuture<bool> open = closeInstanceAndWait(record(ownPid(), QStringLiteral("g"), kNow));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(open.isFinished());
  // One millisecond past the limit of 6 s. The answer false means that the window is still open,
  // so the caller must not go on as if it had closed.
  now += 6001;
  ASSERT_TRUE(waitFinished(open));
  EXPECT_FALSE(open.result());
  QFuture<bool> ended = closeInstanceAndWait(record(kPidB, QStringLiteral("g"), kNow));
  ASSERT_TRUE(waitFinished(ended));
  EXPECT_TRUE(ended.result());
}

// The emulator window asked to close for a game that goes lets the game go and stays: it
// counts as closed once its heartbeat no longer holds the game, as window or as running.
TEST_F(Instances, AWindowThatLetsTheGameGoCountsAsClosedForIt) {
  channel.alive = {kPidA};
  put(record(kPidA, QStringLiteral("g"), kNow, {QStringLiteral("g")}));
  // With the folder and the game given, the wait also reads the window's heartbeat. Its process
  // stays alive all through this test, so only the heartbeat can end the wait with true.
  QFuture<bool> closing = closeInstanceAndWait(record(kPidA, QStringLiteral("g"), kNow), procs, QStringLiteral("g"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(closing.isFinished());
  // The registry drops the game before its session has stopped: the window id goes after it.
  put(record(kPidA, QStringLiteral("g"), kNow));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(closing.isFinished());
  put(record(kPidA, QString(), kNow));
  ASSERT_TRUE(waitFinished(closing));
  EXPECT_TRUE(closing.result());
  // Another game still held: not closed for this one.
  put(record(kPidA, QStringLiteral("h"), kNow, {QStringLiteral("g")}));
  // The window already shows h, but g is still in its list of games, and that one match is enough
  // to count as held.
  QFuture<bool> held = closeInstanceAndWait(record(kPidA, QStringLiteral("h"), kNow), procs, QStringLiteral("g"));
  now += 6001;
  ASSERT_TRUE(waitFinished(held));
  EXPECT_FALSE(held.result());
}

TEST_F(Instances, NewWindowsAreStartedWithTheirArguments) {
  std::vector<QStringList> launched;
  bool launchWorks = true;
  // Takes the place of the real start of a process: it records the arguments and fills in the
  // error text only when the start is meant to fail.
  setProcessLauncherForTesting([&](const QStringList& args, QString* error) {
    launched.push_back(args);
    if (!launchWorks) *error = QStringLiteral("no such program");
    return launchWorks;
  });
  // g1 has two fractional numbers, which are rounded to 640x481. g2 has three numbers, which is no
  // valid size, so its window gets the default of 550x450.
  writeFile(dir.filePath(QStringLiteral("window-sizes.json")), R"({"g1":[640.4,480.6],"g2":[1,2,3]})");
  WindowCoordinator c(procs, std::nullopt, false);
  EXPECT_EQ(c.windowSizesFile(), dir.filePath(QStringLiteral("window-sizes.json")));
  EXPECT_TRUE(openGameWindow(&c, QStringLiteral("g1"), QStringLiteral("Rồng Lửa")));
  EXPECT_TRUE(openGameWindow(&c, QStringLiteral("g2"), QStringLiteral("B")));
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (QStringList{QStringLiteral("--window"), QStringLiteral("g1"), QStringLiteral("--title"), QStringLiteral("Rồng Lửa"),
                                      QStringLiteral("--size"), QStringLiteral("640x481")}));
  EXPECT_EQ(launched[1].last(), QStringLiteral("550x450"));
  // A window that has the game already is focused instead.
  channel.alive = {kPidA};
  put(record(kPidA, QStringLiteral("g1"), kNow));
  // openGameWindow looks at the windows the coordinator already knows, so the new heartbeat has to
  // be scanned before the call.
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  EXPECT_TRUE(openGameWindow(&c, QStringLiteral("g1"), QStringLiteral("Rồng Lửa")));
  EXPECT_EQ(launched.size(), 2u);
  EXPECT_EQ(channel.last(QStringLiteral("focusWindow"))->args.toLongLong(), kPidA);
  launchWorks = false;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(openGameWindow(&c, QStringLiteral("g5"), QStringLiteral("C")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[app] Mở cửa sổ riêng lỗi: no such program\n");

  // showMainWindow: no live main window starts one; a live one that takes the focus does not.
  launchWorks = true;
  ASSERT_TRUE(waitFinished(showMainWindow(&c)));
  // A main window is started without arguments, unlike a game window with its id, title and size.
  EXPECT_EQ(launched.back(), QStringList());
  const size_t before = launched.size();
  channel.alive = {kPidA, kPidB};
  put(record(kPidB, std::nullopt, kNow));
  ASSERT_TRUE(waitFinished(requestLoginInMainWindow(&c)));
  EXPECT_EQ(launched.size(), before);
  EXPECT_EQ(channel.last(QStringLiteral("focusWindow"))->args.toLongLong(), kPidB);
  // The login request is the only file: just showing the main window writes none.
  EXPECT_EQ(requests(), QStringList{QStringLiteral("login")});
  // A main window that refuses the focus counts as none.
  channel.focusAnswer = false;
  ASSERT_TRUE(waitFinished(showMainWindow(&c)));
  EXPECT_EQ(launched.size(), before + 1);
}

TEST_F(Instances, TheEmulatorDecidesWhereAChosenGameOpens) {
  channel.alive = {kPidA};
  put(record(kPidA, QStringLiteral("g2"), kNow, {QStringLiteral("g2")}));
  WindowCoordinator c(procs, QStringLiteral("g1"), true);
  ASSERT_TRUE(waitFinished(c.heartbeat()));
  using A = EmulatorOpenDecision::Action;
  // The emulator already shows the chosen game, so bringing its window to the front is enough.
  // With the last argument set, the next call has the same game shown anew.
  EXPECT_EQ(decideEmulatorOpen(&c, QStringLiteral("g1"), QStringLiteral("g1")).action, A::FocusSelf);
  EXPECT_EQ(decideEmulatorOpen(&c, QStringLiteral("g1"), QStringLiteral("g1"), true).action, A::ShowGame);
  // No live window has g3, so the emulator shows it itself. g2 below is held by kPidA, and the
  // decision carries that window so the caller can focus it.
  EXPECT_EQ(decideEmulatorOpen(&c, QStringLiteral("g3"), QStringLiteral("g1")).action, A::ShowGame);
  const EmulatorOpenDecision other = decideEmulatorOpen(&c, QStringLiteral("g2"), QStringLiteral("g1"));
  EXPECT_EQ(other.action, A::FocusOther);
  EXPECT_EQ(other.other->pid, kPidA);
}

TEST_F(Instances, StartUpDecisionsReadLiveWindows) {
  EXPECT_FALSE(liveMainExists(dir.filePath(QStringLiteral("missing"))));
  put(record(kPidA, QStringLiteral("g1"), kNow, {QStringLiteral("g1")}));
  put(record(kPidB, std::nullopt, kNow - 7000, {QStringLiteral("g1")}));  // not live
  // kPidA is live but a game window, and kPidB is a main window whose heartbeat of 7000 ms is over
  // the limit of 6000.
  EXPECT_FALSE(liveMainExists(procs));
  channel.alive = {};
  QFuture<std::optional<InstanceRecord>> none = findLiveWindowForGame(procs, QStringLiteral("g1"));
  ASSERT_TRUE(waitFinished(none));
  EXPECT_FALSE(none.result().has_value());
  // An empty answer from the runner means that the process has ended; a failed query means nothing
  // is known, so the fresh heartbeat is enough and kPidA is found.
  channel.failing = {QStringLiteral("alivePids")};
  QFuture<std::optional<InstanceRecord>> first = findLiveWindowForGame(procs, QStringLiteral("g1"));
  ASSERT_TRUE(waitFinished(first));
  EXPECT_EQ(first.result()->pid, kPidA);
  channel.failing.clear();

  // A main window plays the game: it gets "show:" and is focused; a game window is focused only.
  put(record(kPidB, std::nullopt, kNow, {QStringLiteral("g1")}));
  // channel.alive is still empty here. This check goes by the heartbeat files alone and doesn't
  // ask the runner.
  EXPECT_TRUE(liveMainExists(procs));
  askWindowToShowGame(procs, record(kPidB, std::nullopt, kNow), QStringLiteral("g1"));
  askWindowToShowGame(procs, record(kPidA, QStringLiteral("g1"), kNow), QStringLiteral("g1"));
  EXPECT_EQ(requests(), QStringList{QStringLiteral("show:g1")});
  EXPECT_EQ(channel.count(QStringLiteral("focusWindow")), 2);
}

TEST_F(Instances, HandingAFileToTheMainWindow) {
  // False tells the starting process that nobody took the file. It gets the same answer when the
  // folder is missing, when no main window exists and when that window's process has ended.
  QFuture<bool> noFolder = handFileToMain(dir.filePath(QStringLiteral("none")), QStringLiteral("/a.jar"), true);
  ASSERT_TRUE(waitFinished(noFolder));
  EXPECT_FALSE(noFolder.result());
  QFuture<bool> noMain = handFileToMain(procs, QStringLiteral("/a.jar"), true);
  ASSERT_TRUE(waitFinished(noMain));
  EXPECT_FALSE(noMain.result());
  put(record(kPidA, std::nullopt, kNow));
  channel.alive = {};  // its process ended
  QFuture<bool> dead = handFileToMain(procs, QStringLiteral("/a.jar"), true);
  ASSERT_TRUE(waitFinished(dead));
  EXPECT_FALSE(dead.result());
  channel.failing = {QStringLiteral("alivePids"), QStringLiteral("focusWindow")};  // failed calls go on
  QFuture<bool> handed = handFileToMain(procs, QStringLiteral("/a.jar"), true);
  ASSERT_TRUE(waitFinished(handed));
  EXPECT_TRUE(handed.result());
  channel.failing.clear();
  channel.alive = {kPidA};
  channel.focusAnswer = false;  // a refused focus stops it
  // A refused focus differs from a failed call: the window has answered, so the hand-over stops,
  // and no request for /b.jar may stay behind or the file could be opened twice.
  QFuture<bool> refused = handFileToMain(procs, QStringLiteral("/b.jar"), false);
  ASSERT_TRUE(waitFinished(refused));
  EXPECT_FALSE(refused.result());
  channel.focusAnswer = true;
  // Puts the request for /c.jar at a later time than the one for /a.jar, which fixes their order
  // in the list below.
  now += 1;
  ASSERT_TRUE(waitFinished(handFileToMain(procs, QStringLiteral("/c.jar"), false)));
  EXPECT_EQ(requests(), (QStringList{QStringLiteral("window:/a.jar"), QStringLiteral("/c.jar")}));
}

TEST_F(Instances, TheMainLockIsHeldForLifeAndWaitedFor) {
  // Stands for another process that holds the main lock; while it does, holdMainLock fails at once
  // instead of waiting.
  std::unique_ptr<LockFile> other = tryLockMainLock(procs);
  ASSERT_TRUE(other);
  EXPECT_FALSE(holdMainLock(procs));
  // A waiting start gives up when a live main window appears, or after 5 s.
  put(record(kPidA, std::nullopt, kNow));
  QFuture<bool> seen = waitForMainLock(procs);
  ASSERT_TRUE(waitFinished(seen));
  EXPECT_FALSE(seen.result());
  // With no live main window left, only the lock or the time limit can end the next wait.
  QFile::remove(file(QStringLiteral("%1.json").arg(kPidA)));
  QFuture<bool> timed = waitForMainLock(procs);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(timed.isFinished());
  now += 5001;
  ASSERT_TRUE(waitFinished(timed));
  EXPECT_FALSE(timed.result());
  // Released by its holder: taken, and kept.
  QFuture<bool> taken = waitForMainLock(procs);
  // The wait has already begun, so a later step has to notice that the lock is free.
  other.reset();
  ASSERT_TRUE(waitFinished(taken));
  EXPECT_TRUE(taken.result());
  // Asking again succeeds because this process already holds the lock, while a new attempt to take
  // it fails. The lock therefore stays in place after the wait that took it has ended.
  EXPECT_TRUE(holdMainLock(procs));
  EXPECT_FALSE(tryLockMainLock(procs));
}

TEST_F(Instances, ARetriedHandOverEndsWithTheMainLockOrAMainWindow) {
  std::unique_ptr<LockFile> other = tryLockMainLock(procs);
  // The lock is taken, but its holder has no heartbeat yet, as with a main window that is still
  // starting. There is nobody to hand the file to, and this process cannot become the main one, so
  // it keeps trying.
  QFuture<bool> retry = retryHandOver(procs, QStringLiteral("/a.jar"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(retry.isFinished());
  channel.alive = {kPidA};
  put(record(kPidA, std::nullopt, kNow));  // the main window's first heartbeat
  ASSERT_TRUE(waitFinished(retry));
  // True means that the file was handed over and this process may end. False, as in the second
  // half, means that it got the main lock and has to become the main window and open the file
  // itself.
  EXPECT_TRUE(retry.result());
  EXPECT_EQ(requests(), QStringList{QStringLiteral("window:/a.jar")});
  // Removes the main window again, so the second attempt can only end by getting the lock.
  QFile::remove(file(QStringLiteral("%1.json").arg(kPidA)));
  QFuture<bool> becomeMain = retryHandOver(procs, QStringLiteral("/b.jar"));
  other.reset();
  ASSERT_TRUE(waitFinished(becomeMain));
  EXPECT_FALSE(becomeMain.result());
  EXPECT_TRUE(holdMainLock(procs));
}

}  // namespace
