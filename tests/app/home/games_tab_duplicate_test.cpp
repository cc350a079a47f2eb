// The games tab's "Nhân Bản" of a game whose jar cannot be copied: the user is shown the file
// error, and the library gains no entry and no file.
#include <sys/stat.h>

#include <QFile>

#include "home_test_support.h"
#include "library/ui/games_tab.h"

using namespace hometest;

namespace {

struct DuplicateTab : testing::Test {
  DuplicateTab() : s({{"g1", "Stars", "Stars.jar", {}}, {"g2", "Sokoban", "Sokoban.jar", {}}}), w(s) {}
  LibraryHomePage* page() const { return w.shell->findChild<LibraryHomePage*>(); }
  HomeServices s;
  HomeWindow w;
};

TEST_F(DuplicateTab, ACopyThatFailsShowsTheFileError) {
  const QString games = s.libraryFolder() + QStringLiteral("/games/");
  // g1's jar became a named pipe, g2's is gone.
  ASSERT_TRUE(QFile::remove(games + QStringLiteral("g1.jar")));
  ASSERT_EQ(::mkfifo((games + QStringLiteral("g1.jar")).toUtf8().constData(), 0600), 0);
  ASSERT_TRUE(QFile::remove(games + QStringLiteral("g2.jar")));
  for (const char* id : {"g1", "g2"}) {
    SCOPED_TRACE(id);
    await(page()->runTileAction(QString::fromLatin1(id), TileAction::duplicate));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("Không Đọc Hoặc Ghi Được File Game"));
    EXPECT_EQ(s.library->games().size(), 2);
    EXPECT_EQ(QDir(games).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{QStringLiteral("g1.jar")});
  }
  // A jar that can be copied still gives its copy and the success text.
  QFile jar(games + QStringLiteral("g2.jar"));
  ASSERT_TRUE(jar.open(QIODevice::WriteOnly));
  jar.write("jar");
  jar.close();
  await(page()->runTileAction(QStringLiteral("g2"), TileAction::duplicate));
  settle();
  EXPECT_EQ(s.library->games().size(), 3);
  EXPECT_TRUE(toastText().startsWith(QStringLiteral("Đã Nhân Bản: Sokoban"))) << toastText().toStdString();
}

}  // namespace
