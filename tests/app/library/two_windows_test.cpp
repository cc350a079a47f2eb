// Two real window processes over one library: each adds 200 games with random pauses at the
// same time as the other. Every game must end in the file, no temporary file may remain, and
// both processes' lists must agree with the file within a second of the last write. Under the
// sanitizers (ten times slower) each adds 50 and may take three seconds to agree.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

#include "base/json_file_store.h"
#include "library_test_support.h"

using namespace libtest;

namespace {

TEST(TwoWindows, BothAddingGamesAtOnceLoseNone) {
  // In memory when the machine has it: the test is about concurrency, not the disk's speed.
  QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kv-two-windows-XXXXXX")
                                                                 : QDir::tempPath() + QStringLiteral("/kv-two-windows-XXXXXX"));
  const QString folder = dir.path() + QStringLiteral("/library");
  QDir().mkpath(folder);
#if defined(KV_SANITIZED)
  constexpr int kEach = 50;
  constexpr int kAgreeMs = 3000;
#else
  constexpr int kEach = 200;
  constexpr int kAgreeMs = 1000;
#endif
  QProcess a, b;
  for (auto [p, tag] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QStringLiteral(KV_LIBRARY_WRITER),
             {folder, QString::number(kEach), QString::number(2 * kEach), QString::fromLatin1(tag), QStringLiteral("2")});
  }
  ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
  ASSERT_TRUE(a.waitForFinished(60000)) << "writer A did not end";
  ASSERT_TRUE(b.waitForFinished(60000)) << "writer B did not end";
  const QString outA = QString::fromUtf8(a.readAllStandardOutput());
  const QString outB = QString::fromUtf8(b.readAllStandardOutput());
  ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
  ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

  const QStringList linesA = outA.trimmed().split(u'\n');
  const QStringList linesB = outB.trimmed().split(u'\n');
  ASSERT_EQ(linesA.size(), 2);
  ASSERT_EQ(linesB.size(), 2);
  EXPECT_LT(linesA[0].mid(7).toInt(), kAgreeMs) << linesA[0].toStdString();
  EXPECT_LT(linesB[0].mid(7).toInt(), kAgreeMs) << linesB[0].toStdString();
  EXPECT_EQ(linesA[1], linesB[1]);  // the same games in the same order

  const Json file = JsonFileStore::readNow(folder + QStringLiteral("/library.json"), ReadMode::Lenient);
  ASSERT_TRUE(file.is_array());
  QSet<QString> names;
  for (const Json& e : file) names.insert(QString::fromStdString(e["name"].get<std::string>()));
  EXPECT_EQ(file.size(), size_t(2 * kEach));
  EXPECT_EQ(names.size(), 2 * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_TRUE(names.contains(QStringLiteral("A") + QString::number(i)));
    EXPECT_TRUE(names.contains(QStringLiteral("B") + QString::number(i)));
  }
  EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}).isEmpty());
  EXPECT_EQ(QDir(folder + QStringLiteral("/games")).entryList(QDir::Files).size(), 2 * kEach);
}

}  // namespace
