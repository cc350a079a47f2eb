// The start-up tests run inside a Qt application (offscreen), with a HOME, runtime and
// temporary folder of their own.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  char root[] = "/tmp/kv-app-startup-XXXXXX";
  if (!mkdtemp(root)) return 2;
  const std::string base(root);
  for (const char* sub : {"/home", "/run", "/tmp"}) std::system(("mkdir -p -m 700 '" + base + sub + "'").c_str());
  setenv("HOME", (base + "/home").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
  setenv("TMPDIR", (base + "/tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::system(("rm -rf '" + base + "'").c_str());
  return status;
}
