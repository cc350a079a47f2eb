// The main of every Qt test program. Each run gets fresh folders for HOME, the runtime folder,
// the configuration and temporary files (the runtime and temporary ones private, as the runner
// requires), removed when the run ends, so that no test touches the user's files, sockets or
// locks and processes started by a test can be handed the same folders. The application object
// uses the offscreen platform unless a script chose a display (the Xvfb window tests). Built
// with KV_TEST_GUI_ONLY it makes a QGuiApplication, for programs that link no widgets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#ifdef KV_TEST_GUI_ONLY
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
  QTemporaryDir root;
  if (!root.isValid()) return 2;
  const QDir dir(root.path());
  for (const char* sub : {"home", "run", "config", "tmp"}) {
    if (!dir.mkpath(QLatin1String(sub))) return 2;
  }
  for (const char* sub : {"run", "tmp"}) chmod(QFile::encodeName(dir.filePath(QLatin1String(sub))).constData(), 0700);
  const auto set = [&](const char* name, const char* sub) {
    setenv(name, QFile::encodeName(dir.filePath(QLatin1String(sub))).constData(), 1);
  };
  set("HOME", "home");
  set("XDG_RUNTIME_DIR", "run");
  set("XDG_CONFIG_HOME", "config");
  set("TMPDIR", "tmp");
  unsetenv("VQX_TIMING");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("kavrilo-tests"));
  return RUN_ALL_TESTS();
}
