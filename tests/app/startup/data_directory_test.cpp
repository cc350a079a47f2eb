// The data folder's first-start move, with the home and the application-support folder given
// by the test: fresh, from the earlier per-user folder (renamed), from the support folder
// (copied through a staging folder), after a copy that was cut short, and two starts at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include "app_test_support.h"
#include "library/library_store.h"
#include "startup/data_directory.h"
#include "app/common/test_files.h"

namespace {

using apptest::readAll;
using apptest::writeFile;

// Lists a folder depth first, each folder with a trailing slash and directly followed by its
// contents. Every level of the recursion puts its own name in front, so library/games/g1.jar gives
// "library/", "library/games/" and "library/games/g1.jar". Without QDir::Hidden the dot files,
// such as the marker and the lock, would be missing from the comparisons.
QStringList tree(const QString& root) {
  QStringList out;
  QDir dir(root);
  for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    out << e.fileName() + (e.isDir() ? QStringLiteral("/") : QString());
    if (e.isDir())
      for (const QString& sub : tree(e.filePath())) out << e.fileName() + QLatin1Char('/') + sub;
  }
  return out;
}

// The path goes into the JSON text as it stands, so it must hold no quote or backslash.
QByteArray libraryWithJar(const QString& jarPath) {
  return QStringLiteral(R"([{"id":"g1","name":"Stars","jarPath":"%1"}])").arg(jarPath).toUtf8();
}

// Each test gets its own fixture and so its own temporary root, which is deleted with it. Only
// home exists at the start. A test creates support, old or target itself, because which of them
// exist is what selects the kind of move.
struct DataFolder : testing::Test {
  DataFolder() {
    home = root.filePath(QStringLiteral("home"));
    support = root.filePath(QStringLiteral("support/kavrilo"));
    target = home + QStringLiteral("/KavriloData/Kavrilo");
    old = home + QStringLiteral("/SorvaneData/Kavrilo");
    QDir().mkpath(home);
  }
  // Both settings live outside the fixture, so a fault set by one test would otherwise still be in
  // force in the next.
  ~DataFolder() override {
    setMigrationCopyFaultForTesting(0);
    setMigrationLockWaitForTesting(60000);
  }
  QString migrate() { return migrateDataDirectory(home, support, fixLibraryJarPaths); }
  // Looks only at whether the marker exists; its content, a timestamp, is checked in the fresh
  // start test.
  bool marked() const { return QFileInfo::exists(target + QStringLiteral("/.da-chuyen")); }

  QTemporaryDir root;
  QString home, support, target, old;
};

TEST_F(DataFolder, AFreshStartMakesTheFolderAndMarksIt) {
  QDir().mkpath(support);  // empty
  EXPECT_EQ(migrate(), target);
  EXPECT_TRUE(marked());
  EXPECT_TRUE(QDateTime::fromString(QString::fromUtf8(readAll(target + QStringLiteral("/.da-chuyen"))), Qt::ISODateWithMs).isValid());
  // Later starts only look for the marker.
  writeFile(support + QStringLiteral("/prefs.json"), "{}");
  EXPECT_EQ(migrate(), target);
  // The file was put into the support folder after the first start. Had the second start copied
  // again, it would have turned up here.
  EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/prefs.json")));
}

// The three cases differ only in the state of the target before the move: absent, empty, or
// holding a file. The first two must end in a rename, the last must leave both folders in use as
// they were.
TEST_F(DataFolder, TheEarlierFolderIsRenamedAndItsJarPathsFollow) {
  struct Case {
    const char* name;
    bool targetExists;
    bool targetEmpty;
    bool moved;
  };
  const Case cases[] = {
      {"no current folder", false, true, true},
      {"an empty current folder", true, true, true},
      {"a current folder with files", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the target and marker left by the case before must go, or
    // the next call would find its move already done.
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    // Paths of this system tell letter case apart: only the folder as written is rewritten.
    writeFile(old + QStringLiteral("/library/library.json"),
              QStringLiteral(R"([{"id":"g1","name":"Stars","jarPath":"%1"},{"id":"g2","name":"Moon","jarPath":"%2"}])")
                  .arg(old + QStringLiteral("/library/games/g1.jar"), old.toUpper() + QStringLiteral("/g2.jar"))
                  .toUtf8());
    writeFile(old + QStringLiteral("/library/games/g1.jar"), "PK");
    if (c.targetExists) QDir().mkpath(target);
    if (!c.targetEmpty) writeFile(target + QStringLiteral("/notes.txt"), "mine");
    testing::internal::CaptureStderr();
    const QString got = migrate();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    if (c.moved) {
      EXPECT_EQ(got, target);
      EXPECT_TRUE(marked());
      // The parent folder has to disappear too, not just the Kavrilo folder inside it.
      EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/SorvaneData")));
      EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/library/games/g1.jar")));
      const std::string library = readAll(target + QStringLiteral("/library/library.json")).toStdString();
      EXPECT_THAT(library, testing::HasSubstr((target + QStringLiteral("/library/games/g1.jar")).toStdString()));
      // The upper-case path of g2 does not match the old folder exactly, so it stays as written
      // while the path of g1 now points into the target.
      EXPECT_THAT(library, testing::HasSubstr((old.toUpper() + QStringLiteral("/g2.jar")).toStdString()));
    } else {
      // The caller gets the folder that still holds the games, and no marker claims that a move
      // took place.
      EXPECT_EQ(got, old);
      EXPECT_FALSE(marked());
      EXPECT_TRUE(log.contains(QStringLiteral("Chuyển dữ liệu sang KavriloData lỗi: ")));
      EXPECT_TRUE(log.contains(QStringLiteral(" — dùng chỗ cũ")));
      EXPECT_EQ(readAll(target + QStringLiteral("/notes.txt")), "mine");
    }
  }
}

TEST_F(DataFolder, TheSupportFolderIsCopiedWithoutProcsAndLinks) {
  writeFile(support + QStringLiteral("/library/library.json"), libraryWithJar(support + QStringLiteral("/library/games/g1.jar")));
  writeFile(support + QStringLiteral("/library/games/g1.jar"), "PK");
  writeFile(support + QStringLiteral("/library/rms/g1/73636f7265.rms"), "save");
  writeFile(support + QStringLiteral("/prefs.json"), "{}");
  writeFile(support + QStringLiteral("/procs/123.json"), "{}");
  writeFile(support + QStringLiteral("/procs/main.lock"), "");
  // The link leads to home, the folder the target lies under, so a copy that followed it could
  // walk into its own output.
  QFile::link(root.filePath(QStringLiteral("home")), support + QStringLiteral("/link"));
  EXPECT_EQ(migrate(), target);
  EXPECT_TRUE(marked());
  // Compares the whole tree, so any extra entry fails as well: procs and link must be absent, and
  // the marker is the only addition.
  EXPECT_EQ(tree(target), (QStringList{QStringLiteral(".da-chuyen"), QStringLiteral("library/"), QStringLiteral("library/games/"),
                                        QStringLiteral("library/games/g1.jar"), QStringLiteral("library/library.json"), QStringLiteral("library/rms/"),
                                        QStringLiteral("library/rms/g1/"), QStringLiteral("library/rms/g1/73636f7265.rms"), QStringLiteral("prefs.json")}));
  EXPECT_THAT(readAll(target + QStringLiteral("/library/library.json")).toStdString(),
              testing::HasSubstr((target + QStringLiteral("/library/games/g1.jar")).toStdString()));
  // The support folder is left as it was.
  EXPECT_TRUE(QFileInfo::exists(support + QStringLiteral("/library/games/g1.jar")));
  // The staging folder stands beside the target under a name with a varying ending, hence the
  // pattern.
  EXPECT_EQ(QDir(home + QStringLiteral("/KavriloData")).entryList({QStringLiteral("Kavrilo.chuyen-*")}, QDir::Dirs).size(), 0);
}

// A library.json in the target settles the matter for the whole folder: nothing is merged in from
// support, not even prefs.json, which the target lacks. The library must stay the same byte for
// byte.
TEST_F(DataFolder, ALibraryAlreadyInTheCurrentFolderIsKeptAndMarked) {
  writeFile(support + QStringLiteral("/library/library.json"), "[]");
  writeFile(support + QStringLiteral("/prefs.json"), "{}");
  writeFile(target + QStringLiteral("/library/library.json"), libraryWithJar(QStringLiteral("/mine.jar")));
  EXPECT_EQ(migrate(), target);
  EXPECT_TRUE(marked());
  EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/prefs.json")));
  EXPECT_EQ(readAll(target + QStringLiteral("/library/library.json")), libraryWithJar(QStringLiteral("/mine.jar")));
}

TEST_F(DataFolder, ACopyCutShortLeavesNothingHalfDoneAndIsRedoneNextTime) {
  writeFile(support + QStringLiteral("/library/library.json"), "[]");
  writeFile(support + QStringLiteral("/library/games/a.jar"), "PK");
  writeFile(support + QStringLiteral("/library/games/b.jar"), "PK");
  // As a full disk does, at the second file.
  setMigrationCopyFaultForTesting(2);
  testing::internal::CaptureStderr();
  // One of the three files has been copied when the fault strikes, yet the answer is the complete
  // support folder, never the partial copy.
  EXPECT_EQ(migrate(), support);
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.startsWith(QStringLiteral("[app] Chuyển dữ liệu sang thư mục mới lỗi: Ổ Đĩa Đã Đầy: ")));
  EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral(" — dùng chỗ cũ")));
  EXPECT_FALSE(marked());
  EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/library")));
  // Only the lock file may remain, so this also rules out a staging folder and an empty target.
  EXPECT_EQ(tree(home + QStringLiteral("/KavriloData")), QStringList{QStringLiteral(".chuyen-du-lieu.lock")});
  // A process killed while copying leaves its staging folder: the next start clears it.
  writeFile(home + QStringLiteral("/KavriloData/Kavrilo.chuyen-99999/library/library.json"), "[");
  // Zero switches the fault off, so the second attempt can run to its end.
  setMigrationCopyFaultForTesting(0);
  EXPECT_EQ(migrate(), target);
  EXPECT_TRUE(marked());
  EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/library/games/b.jar")));
  EXPECT_EQ(QDir(home + QStringLiteral("/KavriloData")).entryList({QStringLiteral("Kavrilo.chuyen-*")}, QDir::Dirs).size(), 0);
}

// The rename takes the old folder away, so the call that comes second must neither return the old
// path nor treat the missing folder as a failure. Both calls run on pool threads of one process,
// so they must be kept apart between threads too.
TEST_F(DataFolder, TwoFirstStartsAtOnceMoveOnceAndAgree) {
  writeFile(old + QStringLiteral("/library/library.json"), "[]");
  writeFile(old + QStringLiteral("/prefs.json"), "{}");
  QFuture<QString> a = QtConcurrent::run([this] { return migrate(); });
  QFuture<QString> b = QtConcurrent::run([this] { return migrate(); });
  ASSERT_TRUE(apptest::waitFinished(a) && apptest::waitFinished(b));
  EXPECT_EQ(a.result(), target);
  EXPECT_EQ(b.result(), target);
  EXPECT_TRUE(marked());
  // The content shows that the second call did not replace the moved data with a fresh folder.
  EXPECT_EQ(readAll(target + QStringLiteral("/prefs.json")), "{}");
}

// A plain file in the way makes creation fail for every user, whereas a write-protected folder
// would not stop root.
TEST_F(DataFolder, AHomeThatCannotBeWrittenFallsBackToTheOldPlace) {
  // A file where the folder should be: nothing can be made there.
  writeFile(home + QStringLiteral("/KavriloData"), "not a folder");
  QDir().mkpath(support);
  testing::internal::CaptureStderr();
  // The support folder was created above, so there is an old place to fall back to.
  EXPECT_EQ(migrate(), support);
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(QStringLiteral("Chuyển dữ liệu sang thư mục mới lỗi: không tạo được ")));
}

}  // namespace
