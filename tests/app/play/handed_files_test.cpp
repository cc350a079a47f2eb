// A .jar path handed to the main window: a missing file and a file that is no game end in a
// toast; a jar already in the library opens its game in the window's play page, or in a window
// of its own when the file asked for one.
#include <gtest/gtest.h>

#include <QApplication>

#include "library/library_store.h"
#include "library/ui/library_imports.h"
#include "play/play_controller.h"
#include "play/play_windows.h"
#include "play/ui/game_route.h"
#include "play/ui/play_page.h"
#include "play_test_support.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/overlay_host.h"
#include "kit/toast.h"

using namespace playtest;

namespace {

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class HandedFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    setPlayWindows(&windows);
    host = std::make_unique<OverlayHost>();
    host->resize(480, 700);
    AppScope::attach(host.get(), &s.services);
    stack = new PageStack();
    stack->push(new QWidget());  // the home
    host->setBase(stack);
    host->show();
    files = new LibraryImports(&s.services, stack);
    // gameA's jar is on disk (as long as the library says: empty); a copy of it elsewhere is
    // "the same jar". The other games' jars are missing.
    write(s.library->findById(QStringLiteral("gameA"))->jarPath.value(), QByteArray());
    same = s.path(QStringLiteral("elsewhere/A copy.jar"));
    write(same, QByteArray());
  }
  void TearDown() override {
    host.reset();
    setPlayWindows(nullptr);
  }
  QString toastText() const {
    const std::shared_ptr<ActiveToast> t = currentToast();
    return t ? t->text() : QString();
  }

  Services s;
  StandInPlayWindows windows;
  std::unique_ptr<OverlayHost> host;
  PageStack* stack = nullptr;
  LibraryImports* files = nullptr;
  QString same;
};

TEST_F(HandedFilesTest, AJarAlreadyInTheLibraryOpensItsGameHereOrInItsOwnWindow) {
  await(files->openFile(stack, same, true));
  EXPECT_EQ(windows.ownWindows, QStringList{QStringLiteral("gameA")});
  EXPECT_EQ(stack->depth(), 1);
  await(files->openFile(stack, same, false));
  ASSERT_EQ(stack->depth(), 2);
  auto* page = qobject_cast<PlayPage*>(stack->top());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->controller().gameId(), QStringLiteral("gameA"));
  EXPECT_EQ(s.library->games().size(), 3);  // nothing was imported
  // Once it runs here, asking for its own window brings this window forward instead.
  ASSERT_TRUE(waitUntil([&] { return s.running.isRunning(QStringLiteral("gameA")); }));
  await(files->openFile(stack, same, true));
  EXPECT_EQ(windows.ownWindows.size(), 1);
  EXPECT_EQ(stack->depth(), 2);
}

TEST_F(HandedFilesTest, AMissingFileOrAFileThatIsNoGameEndsInAToast) {
  await(files->openFile(stack, s.path(QStringLiteral("gone/Lost.jar")), false));
  EXPECT_EQ(toastText(), QStringLiteral("Không Tìm Thấy File: Lost.jar"));
  const QString junk = s.path(QStringLiteral("Junk.jar"));
  write(junk, QByteArrayLiteral("not a zip at all"));
  await(files->openFile(stack, junk, false));
  EXPECT_TRUE(toastText().startsWith(QStringLiteral("Không Mở Được Junk.jar — "))) << toastText().toStdString();
  EXPECT_EQ(stack->depth(), 1);
  EXPECT_EQ(s.library->games().size(), 3);
  EXPECT_TRUE(windows.ownWindows.isEmpty());
}

}  // namespace
