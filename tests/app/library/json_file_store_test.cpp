// The JSON file store and the keyed lock: reads that survive sharing failures and set damaged
// files aside, atomic and folded writes, the folder watch, and the queue per key.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent>
#include <functional>
#include <cerrno>
#include <numeric>

#include "base/coroutine.h"
#include "base/json_file_store.h"
#include "base/keyed_lock.h"
#include "base/app_errors.h"
#include "library_test_support.h"

using namespace libtest;

namespace {

class JsonFileStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name = "data.json") const { return dir.path() + u'/' + QString::fromLatin1(name); }
};

TEST_F(JsonFileStoreTest, MissingNullEmptyAndBrokenFilesReadAsNone) {
  struct Case {
    const char* name;
    std::optional<QByteArray> content;  // none: no file
    bool setAside;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"literal null", QByteArray("null"), false},
      {"empty", QByteArray(""), true},
      {"broken", QByteArray("[{\"id\": "), true},
      {"deeply nested", QByteArray(600, '[') + QByteArray(600, ']'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/library.json");
    if (c.content) writeFile(file, *c.content);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(await(JsonFileStore(file).read()).is_null());
    const QStringList names = entriesOf(folder.path());
    if (c.setAside) {
      ASSERT_EQ(names.size(), 1);
      ASSERT_TRUE(names[0].startsWith(QStringLiteral("library.json.hong-"))) << names[0].toStdString();
      const qint64 ms = names[0].mid(18).toLongLong();
      EXPECT_GE(ms, before);
      EXPECT_LE(ms, QDateTime::currentMSecsSinceEpoch());
      EXPECT_EQ(readFile(folder.path() + u'/' + names[0]), *c.content);  // the damaged text stays for the user
      EXPECT_TRUE(await(JsonFileStore(file).read()).is_null());  // the next read finds no file
      EXPECT_EQ(entriesOf(folder.path()).size(), 1);
    } else {
      EXPECT_EQ(names.size(), c.content ? 1 : 0);
    }
  }
}

TEST_F(JsonFileStoreTest, ValuesReadBackWithKeyOrderAndBadUtf8Replaced) {
  writeFile(path(), QByteArray("{\"z\": 1, \"a\": [1.0, \"x\xff\"], \"m\": {\"b\": true}}"));
  const Json value = await(JsonFileStore(path()).read());
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value.dump(), "{\"z\":1,\"a\":[1.0,\"x\xEF\xBF\xBD\"],\"m\":{\"b\":true}}");
}

TEST_F(JsonFileStoreTest, SaveWritesTwoSpaceUtf8AndKeepsFractions) {
  Json value = Json::object();
  value["tên"] = "Rắn Săn Mồi";
  value["zoom"] = 1.0;
  value["list"] = Json::array({1, 2});
  value["bad"] = std::string("a\xff");
  await(JsonFileStore(path()).save(value));
  EXPECT_EQ(readFile(path()),
            QByteArray("{\n  \"tên\": \"Rắn Săn Mồi\",\n  \"zoom\": 1.0,\n  \"list\": [\n    1,\n    2\n  ],\n"
                       "  \"bad\": \"a\xEF\xBF\xBD\"\n}"));
  EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("data.json")});
}

TEST_F(JsonFileStoreTest, ThreeQuickSavesMakeTwoWritesAndTheLaterTwoShareOne) {
  // Each write's text, taken from its temporary file when it is renamed over the file.
  std::mutex mutex;
  std::vector<QByteArray> written;
  FileFaults spy([&](FileOp op, const QString& p) {
    if (op == FileOp::Rename && p == path()) {
      const QStringList temporary = QDir(dir.path()).entryList({QStringLiteral("*.tmp")});
      std::lock_guard lock(mutex);
      written.push_back(temporary.size() == 1 ? readFile(dir.path() + u'/' + temporary[0]) : QByteArray("?"));
    }
    return 0;
  });
  JsonFileStore store(path());
  QFuture<void> first = store.save(Json("one"));
  QFuture<void> second = store.save(Json("two"));
  QFuture<void> third = store.save(Json("three"));
  await(first);
  await(second);
  await(third);
  EXPECT_EQ(written, (std::vector<QByteArray>{QByteArray("\"one\""), QByteArray("\"three\"")}));
  EXPECT_EQ(readFile(path()), QByteArray("\"three\""));
  await(store.save(Json("four")));
  EXPECT_EQ(written.size(), 3u);
}

TEST_F(JsonFileStoreTest, SavesFoldedIntoOneWriteShareItsFailure) {
  RecordedWaits waits;
  std::atomic<int> renames = 0;
  FileFaults faults([&](FileOp op, const QString&) { return op == FileOp::Rename && renames++ > 0 ? EBUSY : 0; });
  JsonFileStore store(path());
  QFuture<void> first = store.save(Json("one"));
  QFuture<void> second = store.save(Json("two"));
  QFuture<void> third = store.save(Json("three"));
  EXPECT_NO_THROW(await(first));
  EXPECT_THROW(await(second), FileSystemError);
  EXPECT_THROW(await(third), FileSystemError);
  EXPECT_EQ(renames, 1 + 9);  // one write for the two folded saves, tried 1 + 8 times
  EXPECT_EQ(readFile(path()), QByteArray("\"one\""));
}

TEST_F(JsonFileStoreTest, WriteIntoMissingFolderFailsAndLeavesNoTemporaryFile) {
  const QString file = dir.path() + QStringLiteral("/absent/data.json");
  EXPECT_THROW(await(JsonFileStore(file).save(Json(1))), FileSystemError);
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/absent")));
  EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

TEST_F(JsonFileStoreTest, FailedRenameKeepsTheOldFileAndRemovesTheTemporary) {
  writeFile(path(), QByteArray("\"old\""));
  RecordedWaits waits;
  FileFaults faults([&](FileOp op, const QString&) { return op == FileOp::Rename ? EBUSY : 0; });
  try {
    await(JsonFileStore(path()).save(Json("new")));
    FAIL() << "the save succeeded";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.code(), EBUSY);
  }
  EXPECT_EQ(readFile(path()), QByteArray("\"old\""));
  EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("data.json")});
  EXPECT_EQ(waits.waits(), (std::vector<int>{30, 60, 90, 120, 150, 180, 210, 240}));
}

TEST_F(JsonFileStoreTest, FullDiskWhileWritingFailsWithTheDiskFullError) {
  writeFile(path(), QByteArray("\"old\""));
  FileFaults faults([&](FileOp op, const QString&) { return op == FileOp::Write ? ENOSPC : 0; });
  try {
    await(JsonFileStore(path()).save(Json("new")));
    FAIL() << "the save succeeded";
  } catch (const FileSystemError& e) {
    EXPECT_TRUE(e.isDiskFull());
  }
  EXPECT_EQ(readFile(path()), QByteArray("\"old\""));
  EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("data.json")});
}

TEST_F(JsonFileStoreTest, ReadsRetryPassingFailuresWithGrowingWaits) {
  writeFile(path(), QByteArray("[1]"));
  struct Case {
    const char* name;
    ReadMode mode;
    int failures;  // how many reads fail with EBUSY
    bool fails;
    int waitsSum;
    size_t waitCount;
  };
  const Case cases[] = {
      {"two failures then success", ReadMode::Lenient, 2, false, 90, 2},
      {"lenient gives up after 8 retries", ReadMode::Lenient, 100, false, 1080, 8},
      {"checked gives up after 8 retries", ReadMode::Checked, 100, true, 1080, 8},
      {"strict gives up after 27 retries", ReadMode::Strict, 100, true, 9580, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedWaits waits;
    std::atomic<int> left = c.failures;
    FileFaults faults([&](FileOp op, const QString&) { return op == FileOp::Read && left-- > 0 ? EBUSY : 0; });
    std::optional<Json> value;
    bool threw = false;
    try {
      value = await(JsonFileStore(path()).read(c.mode));
    } catch (const FileSystemError& e) {
      threw = true;
      EXPECT_EQ(e.code(), EBUSY);
    }
    EXPECT_EQ(threw, c.fails);
    const std::vector<int> w = waits.waits();
    EXPECT_EQ(w.size(), c.waitCount);
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), c.waitsSum);
    if (!c.fails) {
      EXPECT_EQ(*value, c.failures > 8 ? Json() : Json::array({1}));
    }
  }
}

// What is no data file (a pipe that would block the open, a device that never ends, a folder,
// a file beyond any of ours) is refused at once, without retries, and set aside like a damaged
// file, in every mode; the thing itself stays under the new name.
TEST_F(JsonFileStoreTest, APipeADeviceAFolderOrAHugeFileIsSetAsideAtOnce) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    bool isLink;
  };
  const Case cases[] = {
      {"named pipe", [](const QString& p) { ASSERT_EQ(::mkfifo(p.toUtf8().constData(), 0600), 0); }, false},
      {"link to /dev/zero", [](const QString& p) { ASSERT_EQ(::symlink("/dev/zero", p.toUtf8().constData()), 0); }, true},
      {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, false},
      {"larger than the cap", [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(kMaxDataFileBytes + 1));  // sparse: nothing is written
       }, false},
  };
  for (const ReadMode mode : {ReadMode::Lenient, ReadMode::Strict, ReadMode::Checked}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(int(mode)));
      QTemporaryDir folder;
      const QString file = folder.path() + QStringLiteral("/prefs.json");
      c.make(file);
      RecordedWaits waits;
      const JsonRead read = await(JsonFileStore(file).readWithReport(mode));
      EXPECT_TRUE(read.value.is_null());
      EXPECT_TRUE(waits.waits().empty());
      // Pipes and broken links are "system" entries to QDir.
      const QStringList names = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
      ASSERT_EQ(names.size(), 1);
      EXPECT_TRUE(names[0].startsWith(QStringLiteral("prefs.json.hong-"))) << names[0].toStdString();
      ASSERT_TRUE(read.setAsideAs.has_value());
      EXPECT_EQ(*read.setAsideAs, folder.path() + u'/' + names[0]);
      EXPECT_EQ(QFileInfo(*read.setAsideAs).isSymLink(), c.isLink);
      // A save then writes a plain file in its place.
      await(JsonFileStore(file).save(Json::object()));
      EXPECT_EQ(await(JsonFileStore(file).read(mode)), Json::object());
    }
  }
}

TEST(DataFileReads, OnlyRegularFilesWithinTheCapAreRead) {
  QTemporaryDir folder;
  const QString pipe = folder.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
  const QString zero = folder.filePath(QStringLiteral("zero"));
  ASSERT_EQ(::symlink("/dev/zero", zero.toUtf8().constData()), 0);
  const QString small = folder.filePath(QStringLiteral("small"));
  writeFile(small, QByteArray("12345"));
  struct Case {
    QString path;
    qint64 cap;
    int code;  // 0: read
  };
  const Case cases[] = {
      {pipe, kMaxDataFileBytes, kNotRegularFileCode}, {zero, kMaxDataFileBytes, kNotRegularFileCode},
      {folder.path(), kMaxDataFileBytes, EISDIR},    {small, 4, EFBIG},
      {small, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + " cap " + std::to_string(c.cap));
    try {
      EXPECT_EQ(readDataFile(c.path, c.cap), QByteArray("12345"));
      EXPECT_EQ(c.code, 0);
    } catch (const FileSystemError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_FALSE(e.isTransient());
    }
  }
}

TEST_F(JsonFileStoreTest, WatchCallsOnceAfterABurstAndForOwnRenames) {
  JsonFileStore store(path());
  int calls = 0;
  std::unique_ptr<JsonFileWatch> watch = store.watch([&]() { ++calls; });
  ASSERT_TRUE(watch);
  // Long enough that a loaded machine still makes the five saves one burst.
  watch->setDelay(std::chrono::milliseconds(400));
  for (int i = 0; i < 5; ++i) await(store.save(Json(i)));  // temporary file renamed over the file
  EXPECT_TRUE(waitUntil([&]() { return calls == 1; }));
  spin(600);
  EXPECT_EQ(calls, 1);
  writeFile(path() + QStringLiteral(".other"), QByteArray("x"));  // another file of the folder
  writeFile(dir.path() + QStringLiteral("/unrelated.json"), QByteArray("x"));
  spin(600);
  EXPECT_EQ(calls, 1);
  writeFile(dir.path() + QStringLiteral("/DATA.JSON"), QByteArray("x"));  // names compare in lower case
  EXPECT_TRUE(waitUntil([&]() { return calls == 2; }));
}

TEST_F(JsonFileStoreTest, WatchSeesAFileMovedIntoPlace) {
  JsonFileStore store(path());
  int calls = 0;
  std::unique_ptr<JsonFileWatch> watch = store.watch([&]() { ++calls; });
  ASSERT_TRUE(watch);
  watch->setDelay(std::chrono::milliseconds(50));
  writeFile(dir.path() + QStringLiteral("/staging"), QByteArray("[]"));
  spin(150);
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(QFile::rename(dir.path() + QStringLiteral("/staging"), path()));
  EXPECT_TRUE(waitUntil([&]() { return calls == 1; }));
}

TEST_F(JsonFileStoreTest, WatchOfAMissingFolderIsNone) {
  EXPECT_EQ(JsonFileStore(dir.path() + QStringLiteral("/nope/data.json")).watch([]() {}), nullptr);
}

TEST_F(JsonFileStoreTest, BoundedWaitReturnsOnceQueuedWritesAreDone) {
  JsonFileStore store(path());
  for (int i = 0; i < 20; ++i) store.save(Json(i));
  EXPECT_GT(WriteActivity::inFlight(), 0);
  EXPECT_TRUE(waitForQueuedWrites());
  EXPECT_EQ(WriteActivity::inFlight(), 0);
  EXPECT_EQ(readFile(path()), QByteArray("19"));
}

TEST_F(JsonFileStoreTest, BoundedWaitGivesUpAfterItsTime) {
  std::atomic<bool> block = true;
  FileFaults faults([&](FileOp op, const QString&) {
    if (op == FileOp::Write) {
      while (block) QThread::msleep(1);
    }
    return 0;
  });
  QFuture<void> write = JsonFileStore(path()).save(Json(1));
  EXPECT_FALSE(waitForQueuedWrites(std::chrono::milliseconds(100)));
  block = false;
  await(write);
}

QFuture<void> recordAfter(QFuture<void> gate, std::vector<int>* order, int n) {
  co_await gate;
  order->push_back(n);
}

TEST(KeyedLock, ActionsOfOneKeyRunInTurnAndFailuresDoNotBlockTheNext) {
  std::vector<int> order;
  QPromise<void> gate;
  gate.start();
  QFuture<void> a = KeyedLock::run<void>(QStringLiteral("k"), [&]() { return recordAfter(gate.future(), &order, 1); });
  EXPECT_TRUE(KeyedLock::isBusy(QStringLiteral("k")));
  QFuture<void> b = KeyedLock::run<void>(QStringLiteral("k"), [&]() -> QFuture<void> {
    order.push_back(2);
    throw AppError(QStringLiteral("boom"));
  });
  QFuture<int> c = KeyedLock::run<int>(QStringLiteral("k"), [&]() {
    order.push_back(3);
    return readyFuture(7);
  });
  bool otherRan = false;
  QFuture<void> other = KeyedLock::run<void>(QStringLiteral("other"), [&]() {
    otherRan = true;
    return readyFuture();
  });
  EXPECT_TRUE(otherRan);  // an idle key starts at once
  spin(20);
  EXPECT_TRUE(order.empty());
  gate.finish();
  await(a);
  EXPECT_THROW(await(b), AppError);
  EXPECT_EQ(await(c), 7);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(waitUntil([]() { return !KeyedLock::isBusy(QStringLiteral("k")); }));
}

}  // namespace

namespace {

struct Released {
  bool* flag;
  ~Released() { *flag = true; }
};

QFuture<void> waitForever(QFuture<void> never, bool* released) {
  Released guard{released};
  co_await never;
}

}  // namespace

// A coroutine that still waits when the application's objects go away (the process exits) is
// destroyed with them, its locals released, instead of leaving its frame behind.
TEST(Coroutines, AFrameStillWaitingWhenItsWatcherGoesIsDestroyed) {
  QPromise<void> never;
  never.start();
  bool released = false;
  const QList<QFutureWatcherBase*> before = QCoreApplication::instance()->findChildren<QFutureWatcherBase*>();
  QFuture<void> waiting = waitForever(never.future(), &released);
  EXPECT_FALSE(released);
  // What the application object's end does to its children.
  for (QFutureWatcherBase* w : QCoreApplication::instance()->findChildren<QFutureWatcherBase*>()) {
    if (!before.contains(w)) delete w;
  }
  EXPECT_TRUE(released);
  EXPECT_TRUE(waiting.isCanceled());
  never.finish();
}

// A future as another thread finishes it, in two steps: it is marked finished, then what was
// attached to it runs. The test takes the second step itself.
struct HalfFinished : QFutureInterface<int> {
  using QFutureInterfaceBase::runContinuation;
};

// Qt's then() attached between the two steps runs its continuation twice, the second time on a
// promise already moved away (a crash): a shared future settles on the UI thread instead, and
// what is attached to it runs once.
TEST(Coroutines, ASharedFutureTakesOneContinuationWhateverThreadFinishesItsSource) {
  HalfFinished source;
  source.reportStarted();
  source.reportResult(7);
  source.QFutureInterfaceBase::reportFinished();
  QFuture<int> shared = corofuture::share(source.future());
  std::vector<int> seen;
  QFuture<void> after = shared.then(QCoreApplication::instance(), [&](int v) { seen.push_back(v); });
  source.runContinuation();
  ASSERT_TRUE(waitUntil([&] { return after.isFinished(); }));
  spin(20);
  EXPECT_EQ(seen, std::vector<int>{7});
}

// A pool job handed on whose application object goes before the watcher told of its end: the
// application's destructor hands its outcome on while the object still exists, so what was
// attached with then() is queued to a live context (Qt asserts on a context that has gone) and
// the future carries the job's value, not a cancellation.
TEST(Coroutines, APoolFutureHandedOnSettlesWithItsValueWhenTheApplicationGoesFirst) {
  const QList<QFutureWatcherBase*> before = QCoreApplication::instance()->findChildren<QFutureWatcherBase*>();
  QFuture<int> job = corofuture::fromPool(QtConcurrent::run([] { return 7; }));
  QFuture<void> after = job.then(QCoreApplication::instance(), [](int) {});
  // What the application object's destructor does: its post routines, then its children go.
  corofuture::detail::runHeldHandOvers();
  for (QFutureWatcherBase* w : QCoreApplication::instance()->findChildren<QFutureWatcherBase*>()) {
    if (!before.contains(w)) delete w;
  }
  ASSERT_TRUE(job.isFinished());
  EXPECT_FALSE(job.isCanceled());
  EXPECT_EQ(job.result(), 7);
  ASSERT_TRUE(waitUntil([&] { return after.isFinished(); }));
}
