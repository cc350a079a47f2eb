// The runner tests' main: a QApplication on the offscreen platform for the in-process tests,
// and a fresh HOME and XDG_RUNTIME_DIR (mode 0700) so that no test touches the user's folders,
// sockets or locks. Process tests hand the same folders to the runners they start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QTemporaryDir home;
  QTemporaryDir runtime;
  if (!home.isValid() || !runtime.isValid()) return 1;
  chmod(QFile::encodeName(runtime.path()).constData(), 0700);
  setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
  setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("VQX_TIMING");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
