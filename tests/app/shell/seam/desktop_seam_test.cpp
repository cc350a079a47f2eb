// What crosses from the desktop into the zoomed scene, in a real window under Xvfb with openbox
// and real X input: the file pickers of the pages are windows of their own (mapped, painted, in
// Vietnamese, centred with their title bar on the screen) and answer with the file typed into
// them; the keyboard goes back to the game after every top-bar menu and after a dialog closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <set>

#include "account/ui/profile_pages.h"
#include "cloud/ui/game_versions_page.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "common/x_pointer.h"
#include "kit/app_theme.h"
#include "kit/desktop_dialogs.h"
#include "kit/dialogs.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "kit/ui_zoom_view.h"
#include "library/ui/jar_file_dialog.h"
#include "shell/ui/top_bar.h"

namespace {

// Gives posted events, timers and X input five rounds, at least 50 ms in all. qWait also carries
// out deferred deletions, which a bare processEvents() called from a test leaves pending.
void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
}

// Tests the condition before the clock, so one that already holds returns at once. A timeout
// returns false without failing the test, so the caller has to assert the result where it matters.
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

// Blocks this thread until the program ends, at most 20 s. The test's own windows handle no events
// meanwhile, so whatever the program caused is seen when events are processed afterwards.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(20000);
  if (exitCode) *exitCode = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The assertion leaves just this helper: a failed xdotool marks the test as failed, but the caller
// runs on. settle() then lets Qt receive the input that was sent.
void xdo(const QStringList& args) {
  int code = -1;
  run(QStringLiteral("xdotool"), args, &code);
  ASSERT_EQ(code, 0) << args.join(u' ').toStdString();
  settle();
}

// The pointer is brought to its place in one or more xdotool calls, and the button is pressed
// where it ended up.
void xclickAt(QPoint global) {
  for (const QStringList& move : pointerMovesTo(global)) xdo(move);
  xdo({"click", "1"});
}

// The click happens at a real screen position, so for a widget in the scene mapToGlobal has to
// come out right through the view's zoom as well.
void xclick(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  xclickAt(w->mapToGlobal(w->rect().center()));
}

void xkey(const QString& key) { xdo({"key", key}); }

QString shotsFolder() {
  QDir().mkpath(QStringLiteral(KV_SEAM_SHOTS));
  return QStringLiteral(KV_SEAM_SHOTS);
}

// The part of the screen as the X server shows it.
QImage screenShot(const QRect& area, const QString& name) {
  // Painting also takes the X server and the window manager, which work outside this process; the
  // pause gives them time before the picture is taken.
  settle();
  QTest::qWait(250);
  settle();
  // The process id in the name keeps test programs running side by side from overwriting each
  // other's full picture, which is removed once loaded.
  const QString full = shotsFolder() + QStringLiteral("/screen-%1.png").arg(QCoreApplication::applicationPid());
  run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), full});
  const QImage screen(full);
  QFile::remove(full);
  // If the grab failed, the image is null and so is its copy; distinctColours then answers 0 and
  // the callers' colour check fails.
  const QImage shot = screen.copy(area);
  shot.save(shotsFolder() + u'/' + name + QStringLiteral(".png"));
  return shot;
}

// Looks at every second pixel of every second row, a quarter of the picture. RGB32 has no alpha,
// so pixels that differ in transparency alone count as one colour. An unpainted, uniform area
// gives 1, far below the 30 the tests ask to exceed.
int distinctColours(const QImage& image) {
  std::set<QRgb> colours;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); y += 2)
    for (int x = 0; x < rgb.width(); x += 2) colours.insert(rgb.pixel(x, y));
  return int(colours.size());
}

// The game standing in the window: it takes the keyboard and counts the keys it got.
class GameStandIn final : public QWidget {
 public:
  explicit GameStandIn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("game"));
    // Lets both a click and the Tab key give it the keyboard; a plain QWidget takes it from
    // neither.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x20, 0x40, 0x60));
    setPalette(p);
  }
  QList<int> keys;

 protected:
  // Accepting the key ends its journey here, so the widgets around the game don't handle it too.
  void keyPressEvent(QKeyEvent* e) override {
    keys.append(e->key());
    e->accept();
  }
};

class DesktopSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Kavrilo Seam"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Has no parent because it becomes the content of the view's scene: Qt embeds top-level
    // widgets there. As a result, window() of a widget inside it answers the host and not the real
    // window.
    host = new OverlayHost();
    auto* base = new QWidget();
    auto* column = new QVBoxLayout(base);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar = new TopBar(base);
    MenuAction open;
    open.label = QStringLiteral("Mở File .Jar");
    open.icon = AppIcon::FileOpen;
    // Both menu entries raise the same counter, so a test can tell a chosen entry from a menu that
    // was merely closed.
    open.onSelected = [this] { ++chosen; };
    MenuAction fps;
    fps.label = QStringLiteral("Hiện Thông Số FPS");
    fps.checked = false;
    fps.onSelected = [this] { ++chosen; };
    bar->setContent({AppMenu{QStringLiteral("File"), {MenuEntry::fromAction(open)}},
                     AppMenu{QStringLiteral("Cấu Hình"), {MenuEntry::fromAction(fps)}}},
                    {}, nullptr);
    column->addWidget(bar);
    game = new GameStandIn(base);
    column->addWidget(game, 1);
    host->setBase(base);
    view = new UiZoomView(host, window.get());
    // With a zoom other than 1, scene and screen positions differ: 100 px in the content are 125
    // on the screen. A wrong mapping would make clicks miss.
    view->setZoom(1.25);
    layout->addWidget(view);
    window->resize(900, 640);
    window->move(160, 120);
    window->show();
    // xdotool sends its keys to whatever window has the X focus, so the window must be on the
    // screen and active before the game is given the keyboard within it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    game->setFocus();
    settle();
    ASSERT_TRUE(fixtures.isValid());
  }
  void TearDown() override {
    window.reset();
    settle();
  }

  // The key goes through the X server to the focused window; true when the game got it.
  bool gameGetsKey() {
    // Counting from here keeps earlier presses of the same key from passing as this one. A key
    // that went elsewhere costs 3 s of waiting and gives false.
    const qsizetype before = game->keys.size();
    xkey(QStringLiteral("Up"));
    waitUntil([&] { return game->keys.size() > before; }, 3000);
    return game->keys.size() > before && game->keys.last() == Qt::Key_Up;
  }

  QString fixture(const QString& name) {
    const QString path = fixtures.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the signature of a zip entry, as a jar does. The space after \x04 matters: it
    // ends the hex escape, which would otherwise swallow the f. The same bytes serve for me.png,
    // where just the path is checked. The file is closed on return, so it is complete before a
    // dialog looks for it.
    f.write("PK\x03\x04 fixture");
    return path;
  }

  // Looks among the application's top-level widgets for a visible file dialog and waits up to 20 s
  // for it; null means none came. The closing settle() gives the window manager time to frame and
  // place it before its geometry is read.
  static QFileDialog* openFileDialogWindow() {
    QFileDialog* found = nullptr;
    waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
      return found != nullptr;
    });
    settle();
    return found;
  }

  QTemporaryDir fixtures;
  std::unique_ptr<QWidget> window;
  UiZoomView* view = nullptr;
  OverlayHost* host = nullptr;
  TopBar* bar = nullptr;
  GameStandIn* game = nullptr;
  int chosen = 0;
};

// One way to open a picker. The title must be the exact window title, as it is also what the X
// window is searched by; name labels the trace and the screenshots, and file is the fixture whose
// path is typed.
struct PickerRow {
  const char* name;
  const char* title;
  const char* file;
  // Opens the picker as its page does (with the page's window: the scene's content); answers
  // the first path chosen, or an empty text.
  std::function<QFuture<QString>(QWidget* page)> open;
};

// The continuation holds the picker, which would otherwise be destroyed as soon as the row's
// function returned, with its dialog still open. An empty list (a cancel) or a file without a path
// becomes an empty text.
QFuture<QString> firstJar(QFuture<QList<PickedJarFile>> picking, std::shared_ptr<FileDialogJarPicker> keep) {
  return picking.then([keep](const QList<PickedJarFile>& files) {
    return files.isEmpty() || !files.first().path ? QString() : *files.first().path;
  });
}

const PickerRow kPickers[] = {
    {"avatar", "Chọn Ảnh Đại Diện", "me.png",
     [](QWidget* page) {
       // A cancelled avatar pick has no value and becomes an empty text too, so that the rows
       // share one check.
       return pickAvatarFile(page->window()).then([](const std::optional<QString>& p) { return p.value_or(QString()); });
     }},
    {"upload", "Chọn File Game Java (.jar)", "version.jar",
     [](QWidget* page) {
       auto picker = std::make_shared<FileDialogJarPicker>(page->window());
       return firstJar(picker->pickFiles(false, QStringLiteral("Chọn File Game Java (.jar)")), picker);
     }},
    {"gameWindowOpenJar", "Chọn File Game Java (.jar)", "other game.jar",
     [](QWidget* page) {
       auto picker = std::make_shared<FileDialogJarPicker>(page->window());
       return firstJar(picker->pickFiles(false, QStringLiteral("Chọn File Game Java (.jar)")), picker);
     }},
};

TEST_F(DesktopSeam, FilePickersAreTheirOwnPaintedWindowsAndAnswerTheTypedFile) {
  for (const PickerRow& row : kPickers) {
    SCOPED_TRACE(row.name);
    const QString path = fixture(QString::fromUtf8(row.file));
    // The first opening is cancelled and the second answered, which also shows that place, texts
    // and focus hold when a picker is opened again.
    for (int opening = 1; opening <= 2; ++opening) {
      SCOPED_TRACE(opening);
      QFuture<QString> picked = row.open(game);
      QFileDialog* dialog = openFileDialogWindow();
      ASSERT_NE(dialog, nullptr);
      // Turns null when the dialog is deleted, which the end of the loop waits for; the raw
      // pointer must not be used after that.
      const QPointer<QFileDialog> gone(dialog);
      EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(row.title));
      // A window of the desktop, never an item of the scene.
      EXPECT_TRUE(dialog->isWindow());
      EXPECT_EQ(dialog->graphicsProxyWidget(), nullptr);
      // The picker was handed the page's window(), which is the host in the scene, yet its parent
      // has to be the real window around the view.
      EXPECT_EQ(dialog->parentWidget(), window.get());
      // A dialog drawn within the scene would add a proxy item of its own next to the content.
      EXPECT_TRUE(view->scene()->items().size() == 1) << "the scene holds only the content";
      // The X server has it as a window of its own, mapped.
      const QString id = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", QRegularExpression::escape(QString::fromUtf8(row.title))}).trimmed();
      ASSERT_FALSE(id.isEmpty());
      const QString info = run(QStringLiteral("xwininfo"), {"-id", id.split(u'\n').last()});
      EXPECT_TRUE(info.contains(QStringLiteral("Map State: IsViewable"))) << info.toStdString();
      // Painted, in Vietnamese.
      const QImage shot = screenShot(dialog->frameGeometry(), QStringLiteral("picker-%1-%2").arg(QLatin1String(row.name)).arg(opening));
      EXPECT_GT(distinctColours(shot), 30);
      QStringList labels;
      for (QLabel* l : dialog->findChildren<QLabel*>()) labels << l->text();
      EXPECT_TRUE(labels.contains(QStringLiteral("Tìm Trong:"))) << labels.join(u'|').toStdString();
      EXPECT_TRUE(labels.contains(QStringLiteral("&Tên File:"))) << labels.join(u'|').toStdString();
      QStringList buttons;
      // The & that marks a shortcut letter is removed, so the button's text matches wherever the
      // mark stands. The labels above are compared with theirs in place.
      for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->text().remove(u'&');
      EXPECT_TRUE(buttons.contains(QStringLiteral("Hủy"))) << buttons.join(u'|').toStdString();
      EXPECT_TRUE(buttons.contains(QStringLiteral("Mở"))) << buttons.join(u'|').toStdString();
      // Centred on the window, its title bar on the screen, on every opening.
      const QRect area = dialog->screen()->availableGeometry();
      EXPECT_GE(dialog->frameGeometry().top(), area.top());
      EXPECT_GT(dialog->geometry().top(), dialog->frameGeometry().top()) << "the window manager framed it";
      // Two pixels of play allow for the rounding when odd sizes are halved.
      EXPECT_LE(std::abs(dialog->frameGeometry().center().x() - window->frameGeometry().center().x()), 2);
      EXPECT_LE(std::abs(dialog->frameGeometry().center().y() - window->frameGeometry().center().y()), 2);
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
      if (opening == 1) {
        // A cancel answers nothing and gives the keyboard back to the game.
        xkey(QStringLiteral("Escape"));
        // The wait comes before result(), which would block the thread until an answer came and so
        // stop the dialog from handling the very key that closes it.
        ASSERT_TRUE(waitUntil([&] { return picked.isFinished(); }));
        EXPECT_EQ(picked.result(), QString());
      } else {
        // The full path is typed, so the folder the dialog happens to show makes no difference. It
        // goes to xdotool as one argument without a shell, which keeps the space in "other
        // game.jar" intact.
        xdo({"type", "--delay", "10", path});
        xkey(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&] { return picked.isFinished(); }));
        EXPECT_EQ(picked.result(), path);
      }
      // The order follows the hand-over: the dialog is deleted, the window becomes active again,
      // and then a real key has to reach the game without any click on it.
      ASSERT_TRUE(waitUntil([&] { return !gone; }));
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
      EXPECT_TRUE(gameGetsKey());
    }
  }
}

// The pages themselves, in the scene: the upload page's "Chọn File" and the profile's avatar
// open their pickers as windows of their own; the upload page takes the typed file.
TEST_F(DesktopSeam, PagesOpenTheirPickersAsWindowsOfTheirOwn) {
  const QString jar = fixture(QStringLiteral("upload me.jar"));
  auto* upload = new UploadVersionPage(nullptr, EmulatorGamesInfo{});
  host->setBase(upload);
  game = nullptr;
  settle();
  AppButton* pick = nullptr;
  for (AppButton* b : upload->findChildren<AppButton*>())
    if (b->isVisible() && b->label() == QStringLiteral("Chọn File")) pick = b;
  ASSERT_NE(pick, nullptr);
  xclick(pick);
  QFileDialog* dialog = openFileDialogWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Chọn File Game Java (.jar)"));
  EXPECT_EQ(dialog->parentWidget(), window.get());
  EXPECT_EQ(dialog->graphicsProxyWidget(), nullptr);
  EXPECT_GT(distinctColours(screenShot(dialog->frameGeometry(), QStringLiteral("page-upload-picker"))), 30);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
  xdo({"type", "--delay", "10", jar});
  xkey(QStringLiteral("Return"));
  TextBlock* fileText = upload->findChild<TextBlock*>(QStringLiteral("fileText"));
  ASSERT_NE(fileText, nullptr);
  // The page takes the answer some time after the key, hence the wait. Comparing the start of the
  // text leaves room for whatever the page writes after the file name.
  EXPECT_TRUE(waitUntil([&] { return fileText->text().startsWith(QStringLiteral("upload me.jar")); }))
      << fileText->text().toStdString();
  screenShot(window->frameGeometry(), QStringLiteral("page-upload-picked"));

  auto* profile = new ProfilePage(nullptr);
  host->setBase(profile);
  settle();
  ASSERT_NE(profile->avatar(), nullptr);
  xclick(profile->avatar());
  // The pointer now stands for a second dialog; the title checked below tells the avatar's picker
  // from the upload's.
  dialog = openFileDialogWindow();
  ASSERT_NE(dialog, nullptr);
  const QPointer<QFileDialog> gone(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Chọn Ảnh Đại Diện"));
  EXPECT_EQ(dialog->parentWidget(), window.get());
  EXPECT_GT(distinctColours(screenShot(dialog->frameGeometry(), QStringLiteral("page-avatar-picker"))), 30);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
  xkey(QStringLiteral("Escape"));
  EXPECT_TRUE(waitUntil([&] { return !gone; }));
}

enum class CloseWay { Escape, ClickOutside, Item };

TEST_F(DesktopSeam, KeysReachTheGameAfterEveryTopBarMenuClosed) {
  struct Row {
    int menu;
    CloseWay way;
    const char* name;
  };
  const Row rows[] = {
      {0, CloseWay::Escape, "File, Escape"},       {0, CloseWay::ClickOutside, "File, click outside"},
      {0, CloseWay::Item, "File, Mở File .Jar"},   {1, CloseWay::Escape, "Cấu Hình, Escape"},
      {1, CloseWay::ClickOutside, "Cấu Hình, click outside"}, {1, CloseWay::Item, "Cấu Hình, Hiện Thông Số FPS"},
  };
  // Shows that the game has the keyboard before any menu is opened, so a later failure can be put
  // down to the menu of that row.
  ASSERT_TRUE(gameGetsKey());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int chosenBefore = chosen;
    xclick(bar->menuButtons().at(row.menu));
    MenuPopup* popup = nullptr;
    // The popup is found inside the host, unlike the file pickers. It may exist before it is
    // shown, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return (popup = host->findChild<MenuPopup*>()) && popup->isVisible(); }));
    settle();
    if (row.menu == 1 && row.way == CloseWay::Escape) screenShot(window->frameGeometry(), QStringLiteral("menu-open"));
    // The open menu has the keyboard: an arrow moves in it, not in the game.
    const qsizetype keys = game->keys.size();
    // xkey() settles before it returns, so a key that leaked to the game would already be in its
    // list when the count is compared.
    xkey(QStringLiteral("Down"));
    EXPECT_EQ(game->keys.size(), keys);
    const QPointer<MenuPopup> gone(popup);
    switch (row.way) {
      case CloseWay::Escape: xkey(QStringLiteral("Escape")); break;
      // This point, three quarters across and halfway down the game, has to lie clear of the open
      // panel; the unchanged counter below shows that no entry was hit.
      case CloseWay::ClickOutside: xclickAt(game->mapToGlobal(QPoint(game->width() * 3 / 4, game->height() / 2))); break;
      case CloseWay::Item: {
        MenuPanel* panel = popup->panel(0);
        ASSERT_NE(panel, nullptr);
        // Each menu was given a single entry, so item 0 of the first panel is the one whose action
        // raises the counter.
        xclickAt(panel->mapToGlobal(panel->itemRect(0).center()));
        break;
      }
    }
    // A closed menu may be hidden first and deleted later, so either state counts as closed.
    ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }));
    EXPECT_EQ(chosen, chosenBefore + (row.way == CloseWay::Item ? 1 : 0));
    // Two different checks: the first asks Qt who has the focus, the second sends a key the whole
    // way through the X server.
    EXPECT_TRUE(game->hasFocus());
    EXPECT_TRUE(gameGetsKey());
  }
  screenShot(window->frameGeometry(), QStringLiteral("after-menus"));
}

// A dialog of the overlay (a confirmation) has the keyboard while open and gives it back to the
// game on Escape, on its cancel button and on its confirm button.
TEST_F(DesktopSeam, KeysReachTheGameAfterAnOverlayDialogClosed) {
  // Way 0 is Escape, 1 the cancel button and 2 the confirm button; of the three, just the last may
  // answer true.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    QFuture<bool> answer = showConfirmDialog(game, QColor(0xDC2626), AppIcon::Logout, QStringLiteral("Thoát Game?"),
                                             QStringLiteral("Thoát"), QStringLiteral("Thoát Game"));
    DialogActions* actions = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (actions = host->findChild<DialogActions*>()) && actions->isVisible(); }));
    settle();
    const qsizetype keys = game->keys.size();
    // With the confirmation open, the same key that gameGetsKey() uses must leave the game's list
    // as it was.
    xkey(QStringLiteral("Up"));
    EXPECT_EQ(game->keys.size(), keys);
    if (way == 0) xkey(QStringLiteral("Escape"));
    else xclick(way == 1 ? static_cast<QWidget*>(actions->cancelButton()) : actions->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), way == 2);
    settle();
    EXPECT_TRUE(gameGetsKey());
  }
}

}  // namespace
