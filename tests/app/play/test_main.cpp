// One QApplication for a test program, in a fresh temporary HOME and XDG_RUNTIME_DIR.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  QTemporaryDir home;
  const QByteArray path = home.path().toUtf8();
  QDir(home.path()).mkpath(QStringLiteral("run"));
  setenv("HOME", path.constData(), 1);
  setenv("XDG_RUNTIME_DIR", (path + "/run").constData(), 1);
  setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
  // Widget tests run offscreen unless a script chose a display (the Xvfb windows).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kavrilo-tests"));
  return RUN_ALL_TESTS();
}
