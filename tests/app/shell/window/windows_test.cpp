// Real windows under Xvfb: the kit gallery against its reference shots (light and dark), the
// root's main and game windows, a theme change written by another process, and a real pointer
// click through the UI zoom.
#include <QDir>
#include <QFileSystemWatcher>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/common/stand_in_account_controller.h"
#include "gallery.h"
#include "shell/frame_services.h"
#include "shell/ui/app_root.h"
#include "kit/app_theme.h"
#include "kit/dialogs.h"
#include "library/ui/import_dialogs.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "shell/ui/site_pages.h"
#include "kit/toast.h"
#include "play/ui/screen_size_controls.h"
#include "shell/ui/top_bar.h"
#include "kit/ui_zoom_view.h"
#include "startup/ui_zoom.h"
#include "startup/app_services.h"

namespace {

// Puts real top-level widgets on the screen, waits until they are exposed, grabs what the display
// shows and checks state, pixels or a stored PNG. A shot goes from shoot either straight to keep
// or through compareWithReference, which keeps it too and measures the difference. The theme
// controller and the zoom notifier live for the whole process, so the tests put them back to light
// and 1.0. A window has to be exposed before shoot, whose event processing and short wait let
// pending paints reach the screen.
QImage shoot(QWidget* window) {
  QCoreApplication::processEvents();
  QTest::qWait(50);
  return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The folder is made first because QImage::save does not create one. The result of save is not
// checked, so a shot that cannot be written fails no test.
void keep(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral(KV_SHELL_SHOTS));
  image.save(QStringLiteral(KV_SHELL_SHOTS "/") + name + QStringLiteral(".png"));
}

// Share of pixels whose largest channel difference is above 48.
double differingShare(const QImage& a, const QImage& b) {
  // Walks a's width and height and reads b at the same places, so the caller must have checked
  // that the sizes are equal.
  qint64 differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    // Reading a row as QRgb needs 32 bits per pixel, which is why both images are converted to
    // RGB32 before they get here.
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
      // The largest channel decides: 200 against 152 in red differs by 48 and does not count, 200
      // against 151 does.
      if (d > 48) ++differing;
    }
  }
  // A 1000 by 720 shot has 720000 pixels, so the caller's limit of 0.01 is reached at 7200
  // differing ones. The width is widened first so that the product is computed in 64 bits.
  return double(differing) / double(qint64(a.width()) * a.height());
}

// ASSERT and GTEST_SKIP return from this helper alone, so the calling test goes on with its next
// statement and can still restore the theme.
void compareWithReference(const QImage& shot, const QString& name) {
  keep(shot, name);
  const QString path = QStringLiteral(KV_SHELL_REFERENCES "/") + name + QStringLiteral(".png");
  // The variable counts as soon as it is set, even to an empty value. A missing reference takes
  // the same path, so a first run writes the file and reports a skip instead of a pass.
  if (qEnvironmentVariableIsSet("KV_UPDATE_REFERENCES") || !QFile::exists(path)) {
    QDir().mkpath(QStringLiteral(KV_SHELL_REFERENCES));
    ASSERT_TRUE(shot.save(path));
    GTEST_SKIP() << "reference written: " << path.toStdString();
  }
  // A PNG may load in another pixel format, hence the conversion. A file that cannot be decoded
  // gives a null image, whose size then fails the check below.
  const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(reference.size(), shot.size());
  // Font rasterisation may move by a pixel between machines; a broken control changes far more.
  EXPECT_LT(differingShare(reference, shot), 0.01) << name.toStdString();
}

// The parameter is whether the theme is dark.
class Gallery : public ::testing::TestWithParam<bool> {};

TEST_P(Gallery, MatchesItsReferenceShot) {
  const bool dark = GetParam();
  themeController().setDark(dark, false);
  std::unique_ptr<QWidget> gallery(makeKitGallery());
  gallery->setWindowTitle(QStringLiteral("Kit"));
  gallery->resize(1000, 720);
  // Read after setDark, so that the palette belongs to the theme under test.
  gallery->setPalette(themePalette(appTheme()));
  gallery->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(gallery.get()));
  compareWithReference(shoot(gallery.get()), dark ? QStringLiteral("gallery-dark") : QStringLiteral("gallery-light"));
  // Still runs after a failed or skipped comparison; an unexposed window leaves the test earlier.
  themeController().setDark(false, false);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, Gallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// The root's settings read from a prefs.json that another process rewrites, as the settings
// store's folder watch will deliver them.
class PrefsFileFrame final : public FrameServices {
 public:
  explicit PrefsFileFrame(const QString& folder) : m_path(folder + QStringLiteral("/prefs.json")) {
    // The folder is watched instead of the file because a rename puts a new file in place, and a
    // watch on the old one would end with it. Watching starts before the first reload, so a write
    // in between is not missed.
    m_watch.addPath(folder);
    QObject::connect(&m_watch, &QFileSystemWatcher::directoryChanged, this, [this] { reload(); });
    reload();
  }
  ThemeChoice themeMode() const override { return m_mode; }
  std::optional<QSize> screenSize() const override { return std::nullopt; }
  void storeScreenSize(QSize) override {}
  int libraryGameCount() const override { return 4; }
  bool isEmulator() const override { return false; }
  std::optional<QString> windowId() const override { return std::nullopt; }
  // Counts the calls as well as keeping the last value, so a test can tell one report of a theme
  // change from repeated ones.
  void setUiDark(bool dark) override {
    ++uiDarkCalls;
    lastDark = dark;
  }
  int uiDarkCalls = 0;
  bool lastDark = false;

 private:
  // Keeps the last mode whenever the file is absent, unreadable, not valid JSON or has no text
  // under themeMode, so a bad moment in the folder never changes the theme.
  void reload() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return;
    // With exceptions turned off, broken text gives a discarded value, which is_object then
    // rejects.
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("themeMode") || !json["themeMode"].is_string()) return;
    const ThemeChoice mode = themeModeFromText(QString::fromStdString(json["themeMode"].get<std::string>()));
    // One save can report several folder changes, for the temporary file and for the rename.
    // Comparing here turns them into one signal.
    if (mode == m_mode) return;
    // Stored before the signal, because a listener that calls themeMode during it must get the new
    // value.
    m_mode = mode;
    Q_EMIT settingsChanged();
  }
  QString m_path;
  QFileSystemWatcher m_watch;
  ThemeChoice m_mode = ThemeChoice::Light;
};

// The account is declared before the services that point to it, and a test's own frame and root
// are destroyed before either.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    services.account = &account;
    uiZoomNotifier().setValue(1.0);
    themeController().setDark(false, false);
  }
  // Runs after a failed ASSERT too, so a zoom of 2 or 1.5 does not leak into the next test.
  void TearDown() override { uiZoomNotifier().setValue(1.0); }
  StandInAccountController account;
  AppServices services;
};

TEST_F(Windows, MainWindowShowsBothBarsAroundItsHome) {
  StandInFrameServices frame;
  frame.setLibraryGameCount(12);
  account.signIn({.id = QStringLiteral("u"), .username = QStringLiteral("an"), .displayName = QStringLiteral("nguyễn văn an")});
  RootHomes homes;
  homes.mainMenus = [] { return QList<AppMenu>{{QStringLiteral("File"), {}}, {QStringLiteral("Cấu Hình"), {}}}; };
  homes.mainActions = [] {
    return QList<MenuAction>{{QStringLiteral("Mở App Quản Lý"), QStringLiteral("Mở App"), AppIcon::Public, [] {}, {}}};
  };
  AppRoot root(&services, &frame, homes);
  root.resize(1000, 700);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  QCoreApplication::processEvents();
  ASSERT_TRUE(root.topBar() && root.statsBar());
  EXPECT_TRUE(root.topBar()->isVisible());
  EXPECT_TRUE(root.statsBar()->isVisible());
  EXPECT_TRUE(root.topBar()->statusBar()->isVisible());
  const QImage shot = shoot(&root);
  keep(shot, QStringLiteral("main-window"));
  // The bars are painted in the bar colour at the top and the bottom of the real window.
  EXPECT_EQ(QColor(shot.pixel(500, 5)), appTheme().bar);
  // Row 690 is 10 pixels above the bottom edge of the 700 high window. The shot is indexed in
  // image pixels, so this relies on a device pixel ratio of 1.
  EXPECT_EQ(QColor(shot.pixel(500, 690)), appTheme().bar);
}

TEST_F(Windows, GameWindowHasNeitherBar) {
  StandInFrameServices frame;
  frame.setMode(false, QStringLiteral("game-7"));
  AppRoot root(&services, &frame, RootHomes{});
  root.resize(800, 600);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  EXPECT_FALSE(root.topBar());
  EXPECT_FALSE(root.statsBar());
  // Without bars the home starts at the top left corner and fills the whole 800 by 600.
  EXPECT_EQ(root.home()->geometry(), QRect(0, 0, 800, 600));
  keep(shoot(&root), QStringLiteral("game-window"));
}

TEST_F(Windows, ThemeWrittenByAnotherProcessShowsWithinASecond) {
  QTemporaryDir folder;
  {
    // The block closes the file, and so flushes it, before PrefsFileFrame reads it for the first
    // time.
    QFile prefs(folder.filePath(QStringLiteral("prefs.json")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("{\n  \"themeMode\": \"light\"\n}\n");
  }
  PrefsFileFrame frame(folder.path());
  AppRoot root(&services, &frame, RootHomes{});
  root.resize(900, 600);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  ASSERT_FALSE(root.isDark());
  // Taken once the root is up, so that calls made while it was built do not count as the change.
  const int before = frame.uiDarkCalls;
  QElapsedTimer clock;
  clock.start();
  // Another process writes the file as the settings store does: a temporary file renamed over it.
  QProcess writer;
  writer.setWorkingDirectory(folder.path());
  // The doubled backslashes leave \n for printf to turn into line breaks. Since mv runs within one
  // folder, it is a rename, and a reader sees the old file or the new one, never half of it.
  writer.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                      QStringLiteral("printf '{\\n  \"themeMode\": \"dark\"\\n}\\n' > prefs.json.1.tmp && "
                                                     "mv prefs.json.1.tmp prefs.json")});
  ASSERT_TRUE(writer.waitForFinished(5000));
  const int rc = writer.exitCode();
  ASSERT_EQ(rc, 0);
  // Waiting here runs the event loop, without which the watcher's signal would not be delivered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.isDark(); }, 1000));
  // Stricter than the wait above, since the clock also covers starting and finishing the writer.
  EXPECT_LT(clock.elapsed(), 1000);
  // Leaves time for late folder notifications, so that a second setUiDark call would show up in
  // the count.
  QTest::qWait(300);
  EXPECT_EQ(frame.uiDarkCalls, before + 1);
  EXPECT_TRUE(frame.lastDark);
  keep(shoot(&root), QStringLiteral("main-window-dark"));
  themeController().setDark(false, false);
}

// Records presses in its own coordinates, that is, after the zoom view has mapped them.
class Probe final : public QWidget {
 public:
  std::vector<QPoint> presses;

 protected:
  void mousePressEvent(QMouseEvent* e) override { presses.push_back(e->position().toPoint()); }
  void paintEvent(QPaintEvent*) override {}
};

TEST_F(Windows, ARealClickAtZoomTwoLandsAtHalfTheDistance) {
  StandInFrameServices frame;
  frame.setMode(false, QStringLiteral("game-zoom"));
  Probe* probe = nullptr;
  RootHomes homes;
  homes.playPage = [&](const QString&) {
    probe = new Probe();
    return probe;
  };
  AppRoot root(&services, &frame, homes);
  root.setGeometry(100, 80, 1000, 700);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  // Set after the window is shown, so the test covers a live change of zoom and not just a first
  // layout.
  uiZoomNotifier().setValue(2.0);
  QCoreApplication::processEvents();
  ASSERT_TRUE(probe);
  // With no bars the view has the full 1000 by 700, and zoom 2 leaves the content half of each
  // side.
  EXPECT_EQ(root.zoomView()->content()->size(), QSize(500, 350));
  EXPECT_EQ(probe->size(), QSize(500, 350));
  const QPoint global = root.mapToGlobal(QPoint(200, 100));
  // The skip comes after the size checks, so those run on a machine without the tool as well.
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "no xdotool";
  const int rc = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                                               QString::number(global.y()), QStringLiteral("click"),
                                                               QStringLiteral("1")});
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !probe->presses.empty(); }, 2000));
  // The click at (200, 100) in the window is halved to (100, 50) in the content.
  EXPECT_EQ(probe->presses.front(), QPoint(100, 50));
}

}  // namespace

namespace {

// Shots of the layers over a zoomed main window, kept for looking at: a menu, a confirmation
// with a toast above it, the about box, the import question and the screen-size dialog.
TEST_F(Windows, LayersFollowTheZoom) {
  StandInFrameServices frame;
  frame.setLibraryGameCount(2);
  RootHomes homes;
  homes.mainMenus = [] {
    MenuAction website{QStringLiteral("Mở Website"), {}, AppIcon::Public, [] {}, {}};
    MenuAction top{QStringLiteral("Luôn Trên Cùng"), {}, AppIcon::None, [] {}, true};
    MenuAction none{QStringLiteral("Không Có Gì"), {}, AppIcon::None, {}, {}};
    return QList<AppMenu>{{QStringLiteral("File"),
                           {MenuEntry::fromAction(website), MenuEntry::separator(), MenuEntry::fromAction(top),
                            MenuEntry::fromAction(none),
                            buildScreenSizeMenu(nullptr, [](std::optional<QSize>) {}, QSize(800, 600))}},
                          {QStringLiteral("Cấu Hình"), {}}};
  };
  AppRoot root(&services, &frame, homes);
  root.resize(1200, 800);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  uiZoomNotifier().setValue(1.5);
  QCoreApplication::processEvents();
  MenuPopup* menu = root.topBar()->openMenu(0);
  ASSERT_TRUE(menu);
  // Entry 4, counted from zero with the separator included, is the screen-size menu built last in
  // the list.
  menu->choose(0, 4);
  keep(shoot(&root), QStringLiteral("zoom-menu"));
  menu->closeAll();
  // Deletes now whatever was left to deleteLater. The later findChild calls take the first
  // DialogLayer they meet, so a closed one must be gone by then.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QFuture<bool> answer = showConfirmDialog(root.home(), QColor(0xDC2626), AppIcon::Delete,
                                           QStringLiteral("Xóa Game Này Khỏi Kho? Dữ Liệu Lưu Cũng Bị Xóa."),
                                           QStringLiteral("Xóa"), QStringLiteral("Xóa Game"));
  showToast(root.home(), QStringLiteral("Đã Chép Link — Dán Vào Trình Duyệt Để Mở"), ToastType::Info);
  QTest::qWait(300);
  keep(shoot(&root), QStringLiteral("zoom-confirm-toast"));
  QTest::keyClick(root.overlay()->findChild<DialogLayer*>(), Qt::Key_Escape);
  // result() blocks until the future is finished, so this line depends on Escape having answered
  // the dialog.
  EXPECT_FALSE(answer.result());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  showAboutDialog(root.home());
  keep(shoot(&root), QStringLiteral("zoom-about"));
  root.overlay()->findChild<DialogLayer*>()->finish();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  chooseOverwriteTarget(root.home(), {{QStringLiteral("g1"), QStringLiteral("Bounce Tales"), QStringLiteral("Bounce"),
                                       QStringLiteral("1.5 MB · Hôm Qua"), QByteArray()},
                                      {QStringLiteral("g2"), QStringLiteral("Bounce (2)"), QStringLiteral("Bounce"),
                                       QStringLiteral("200 KB · Chưa Chơi"), QByteArray()}});
  keep(shoot(&root), QStringLiteral("zoom-overwrite"));
  // The button is found by its object name, which works while the question is open; the next shot
  // shows where the click leads.
  root.overlay()->findChild<GradientButton*>(QStringLiteral("overwrite"))->click();
  keep(shoot(&root), QStringLiteral("zoom-overwrite-pick"));
  root.overlay()->findChild<DialogLayer*>()->finish();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  showScreenSizeDialog(root.home(), QSize(320, 240));
  auto* width = root.overlay()->findChild<QLineEdit*>(QStringLiteral("width"));
  // The layer is looked up again after this key, so Return in the width field has to leave the
  // dialog open.
  QTest::keyClick(width, Qt::Key_Return);
  keep(shoot(&root), QStringLiteral("zoom-screen-size"));
  root.overlay()->findChild<DialogLayer*>()->finish();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Holds when the layers opened above have been closed and deleted.
  EXPECT_EQ(root.overlay()->layerCount(), 0);
}

}  // namespace
