// The remote screen page in a real window under Xvfb: a scripted screen drawn at 1.5625 in a
// 600 × 500 area, a real X click sent to the framebuffer's position, real X keys, the keypad
// shown and a key of it clicked, the overlays of a connecting and a failed session (also the
// ends of a hostile server, whenever they come); its shots in the build folder.
#include <gtest/gtest.h>

#include <QProcess>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include "cloud/screen_socket.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/tab_screen_page.h"
#include "cloud_test_support.h"
#include "common/window_test_support.h"
#include "hostile_ws_server.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "play/keypad_controller.h"
#include "play/ui/keypad_view.h"
#include "rfb_bytes.h"
#include "ws_peer.h"

namespace {

using hometest::settle;
using cloudtest::waitUntil;
using windowtest::xdo;
using namespace rfbtest;

void xclickAt(QWidget* w, QPoint at) {
  ASSERT_TRUE(w->isVisible());
  windowtest::xclickAt(w->mapToGlobal(at));
}

QImage shootScreen(QWidget* window, const QString& name) {
  settle();
  const QString folder = windowtest::shotsFolder();
  const QImage shot = window->grab().toImage();
  shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                folder + QLatin1Char('/') + name + QStringLiteral("-root.png")});
  return shot;
}

CloudTab viewerTab() {
  CloudTab t;
  t.id = QStringLiteral("t7");
  t.number = 7;
  t.gameName = QStringLiteral("  Rắn Săn Mồi ");
  t.screenWidth = 240;
  t.screenHeight = 320;
  return t;
}

// A page in a window whose screen area is 600 × 500, over the scripted server.
struct ViewerWindow {
  // Over the scripted server, or the server at the address given.
  explicit ViewerWindow(const QString& server = {}) {
    ensureAppFonts();
    themeController().setDark(false, false);
    auto session = std::make_unique<TabScreenSession>(
        [url = server.isEmpty() ? peer.url() : server](const QString&) {
          return openScreenSocket(url, QStringLiteral("token"), ScreenSocketOptions{});
        },
        [](const QString&, CloudTabAction) {
          QPromise<void> p;
          p.start();
          p.finish();
          return p.future();
        },
        viewerTab());
    page = new TabScreenPage(std::move(session), &window);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    window.resize(600, 548);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }
  ~ViewerWindow() {
    delete page;
    cloudtest::flushDeletes();
  }
  void handshake() {
    ASSERT_TRUE(waitUntil([&] { return page->session().client() != nullptr; }, 20000));
    peer.send(text("RFB 003.008\n"));
    peer.take(12 + 1 + 1 + 20 + 28 + 10);
    peer.send(securityNone());
    peer.send(securityOk());
    peer.send(serverInit(240, 320));
    ASSERT_TRUE(waitUntil([&] { return page->session().client()->state() == RfbState::Connected; }));
  }
  cloudtest::WsPeer peer;
  QWidget window;
  TabScreenPage* page = nullptr;
};

// A picture of four coloured quarters, so the shot shows its orientation.
Bytes quarters() {
  Bytes pixels;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x) {
      const bool right = x >= 120, bottom = y >= 160;
      const std::uint8_t r = right ? 230 : 20, g = bottom ? 200 : 40, b = (x / 8 + y / 8) % 2 ? 255 : 90;
      pixels.insert(pixels.end(), {r, g, b, 0});  // the client asks for R, G, B, unused
    }
  return updateMessage(1, cat({rect(0, 0, 240, 320, 0), pixels}));
}

TEST(CloudViewer, TheScreenIsDrawnScaledAndAClickReachesItsPixel) {
  ViewerWindow v;
  // Connecting: the busy overlay.
  ASSERT_TRUE(v.page->overlay() != nullptr);
  EXPECT_TRUE(v.page->overlay()->isBusy());
  shootScreen(&v.window, QStringLiteral("viewer-connecting"));
  v.handshake();
  v.peer.send(quarters());
  ASSERT_TRUE(waitUntil([&] { return v.page->session().pacer().presentedCount() >= 1; }, 20000));
  settle();
  // Without continuous updates from this server the client asks for the next one.
  EXPECT_EQ(v.peer.take(10), request(true, 240, 320));
  EXPECT_EQ(v.page->overlay(), nullptr);
  TabScreenView* view = v.page->screenView();
  ASSERT_EQ(view->size(), QSize(600, 500));
  EXPECT_DOUBLE_EQ(view->scale(), 1.5625);
  EXPECT_EQ(view->pictureRect(), QRectF(112.5, 0, 375, 500));
  const QImage shot = shootScreen(&v.window, QStringLiteral("viewer-picture"));
  // Top left dark red-less quarter, top right red, bottom left green, at their scaled places.
  const QPoint origin = view->mapTo(&v.window, QPoint(0, 0));
  EXPECT_LT(qRed(shot.pixel(origin + QPoint(150, 100))), 60);
  EXPECT_GT(qRed(shot.pixel(origin + QPoint(450, 100))), 200);
  EXPECT_GT(qGreen(shot.pixel(origin + QPoint(150, 400))), 180);
  // A real click at the view's (112.5 + 374, 10) goes to (239, 6).
  xclickAt(view, QPoint(112 + 374, 10));
  EXPECT_EQ(v.peer.take(12), cat({pointerEvent(1, 239, 6), pointerEvent(0, 239, 6)}));
  // A real key: Left down and up.
  xdo({"key", "Left"});
  EXPECT_EQ(v.peer.take(16), cat({keyEvent(true, 0xFF51), keyEvent(false, 0xFF51)}));
}

TEST(CloudViewer, TheKeypadShowsBelowAndItsKeysAreSent) {
  ViewerWindow v;
  v.handshake();
  v.peer.send(quarters());
  ASSERT_TRUE(waitUntil([&] { return v.page->session().pacer().presentedCount() >= 1; }, 20000));
  EXPECT_EQ(v.peer.take(10), request(true, 240, 320));
  // Shown with a real click on the bar's keyboard button.
  xclickAt(v.page->findChild<ScreenToolButton*>(QStringLiteral("showKeypad")),
           v.page->findChild<ScreenToolButton*>(QStringLiteral("showKeypad"))->rect().center());
  ASSERT_TRUE(waitUntil([&] { return v.page->keypadShown(); }));
  settle();
  KeypadGrid* grid = v.page->keypad();
  ASSERT_TRUE(grid->isVisible());
  EXPECT_GT(grid->height(), 0);
  EXPECT_LT(v.page->screenView()->height(), 500);
  shootScreen(&v.window, QStringLiteral("viewer-keypad"));
  // The key "2" of the default layout.
  std::optional<KeypadCell> cell = defaultKeypadCell(QStringLiteral("2"));
  ASSERT_TRUE(cell);
  xclickAt(grid, grid->cellRect(*cell).center().toPoint());
  EXPECT_EQ(v.peer.take(16), cat({keyEvent(true, 0x32), keyEvent(false, 0x32)}));
  auto* hide = v.page->findChild<ScreenToolButton*>(QStringLiteral("hideKeypad"));
  ASSERT_TRUE(hide->isVisible());
  xclickAt(hide, hide->rect().center());
  ASSERT_TRUE(waitUntil([&] { return !v.page->keypadShown(); }));
  settle();
  EXPECT_FALSE(grid->isVisible());
  EXPECT_EQ(v.page->screenView()->height(), 500);
}

// The window as the keypad sizes it, scripted.
struct ScriptedWindow final : KeypadWindow {
  QSizeF logicalSize() override { return {600, 548}; }
  bool filled() override { return maximized; }
  QFuture<std::optional<Info>> info() override {
    QPromise<std::optional<Info>> p;
    p.start();
    p.addResult(Info{bottom, 1000, 1.0});
    p.finish();
    return p.future();
  }
  void setSize(double w, double h) override { sizes.append({w, h}); }
  void growBy(QSizeF from, double dw, double dh) override { grows.append({from.width() + dw, from.height() + dh}); }
  double uiZoom() override { return 1.0; }
  bool maximized = false;
  int bottom = 600;
  QList<QSizeF> sizes;
  QList<QSizeF> grows;
};

TEST(CloudViewer, ShowingTheKeypadGrowsTheWindowDownOrSidewaysAndHidingGivesItBack) {
  struct Case {
    const char* name;
    bool maximized;
    int bottom;  // the window's bottom; the work area ends at 1000
    bool beside;
    bool widened;
  };
  const std::vector<Case> cases = {
      {"room below: taller by the keypad", false, 600, false, false},
      {"near the work area's bottom: 324 wider, keypad at the side", false, 990, true, true},
      {"maximized: the layout only", true, 990, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWindow window;
    window.maximized = c.maximized;
    window.bottom = c.bottom;
    setKeypadWindow(&window);
    {
      ViewerWindow v;
      v.page->setKeypadShown(true);
      ASSERT_TRUE(waitUntil([&] { return v.page->keypadBeside() == c.beside && (c.maximized || !window.sizes.empty()); }));
      settle();
      const double d = v.page->keypad()->parentWidget()->height();
      if (c.maximized) {
        EXPECT_TRUE(window.sizes.isEmpty());
        EXPECT_FALSE(v.page->windowGrowth());
      } else if (c.widened) {
        EXPECT_EQ(window.sizes, QList<QSizeF>{QSizeF(600 + 324, 548)});
        shootScreen(&v.window, QStringLiteral("viewer-keypad-side"));
      } else {
        ASSERT_EQ(window.sizes.size(), 1);
        EXPECT_GT(window.sizes[0].height(), 548);
        EXPECT_EQ(window.sizes[0].width(), 600);
        EXPECT_GT(d, 0);
      }
      const QList<QSizeF> grownBefore = window.grows;
      v.page->setKeypadShown(false);
      settle();
      if (c.widened) {
        EXPECT_EQ(window.grows.mid(grownBefore.size()), QList<QSizeF>{QSizeF(600 - 324, 548)});
      } else if (!c.maximized) {
        EXPECT_EQ(window.grows.size() - grownBefore.size(), 1);
      }
      EXPECT_FALSE(v.page->windowGrowth());
    }
    setKeypadWindow(nullptr);
  }
}

TEST(CloudViewer, AFailedSessionShowsItsTextWithReconnect) {
  ViewerWindow v;
  v.handshake();
  v.peer.close(1011, "x");
  ASSERT_TRUE(waitUntil([&] { return v.page->session().errorText().has_value(); }, 20000));
  settle();
  ASSERT_TRUE(v.page->overlay() != nullptr);
  EXPECT_FALSE(v.page->overlay()->isBusy());
  shootScreen(&v.window, QStringLiteral("viewer-failed"));
  auto* again = v.page->overlay()->findChild<AppButton*>();
  ASSERT_TRUE(again);
  xclickAt(again, again->rect().center());
  ASSERT_TRUE(waitUntil([&] { return v.peer.connections() == 2; }, 20000));
  EXPECT_FALSE(v.page->session().errorText());
}

// A hostile server's end, whenever it comes, replaces "Đang Mở Màn Hình Tab…" with its text.
TEST(CloudViewer, AHostileServersEndShowsItsTextInsteadOfTheSpinner) {
  struct Case {
    const char* name;
    cloudtest::HostileAttack attack;
    bool rfbHandshake;
    QString text;
  };
  const std::vector<Case> cases = {
      {"close right after the 101", cloudtest::HostileAttack::CloseAfter101, false,
       QStringLiteral("Không Tìm Thấy Tab")},
      {"reserved bits after ServerInit", cloudtest::HostileAttack::RsvBits, true,
       QStringLiteral("Dữ Liệu Màn Hình Lạ")},
      {"a 1.5 GiB frame", cloudtest::HostileAttack::HugeFrame, true, QStringLiteral("Dữ Liệu Màn Hình Lạ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloudtest::HostileWsServer server(c.attack, c.rfbHandshake);
    ViewerWindow v(server.url());
    ASSERT_TRUE(waitUntil([&] { return v.page->session().errorText().has_value(); }, 8000));
    settle();
    ASSERT_TRUE(v.page->overlay() != nullptr);
    EXPECT_FALSE(v.page->overlay()->isBusy());
    QStringList texts;
    for (const TextBlock* t : v.page->overlay()->findChildren<TextBlock*>()) texts << t->text();
    EXPECT_TRUE(texts.contains(c.text)) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(v.page->overlay()->findChild<AppButton*>()) << "no reconnect button";
    if (c.attack == cloudtest::HostileAttack::CloseAfter101)
      shootScreen(&v.window, QStringLiteral("viewer-closed-after-upgrade"));
  }
}

}  // namespace

namespace {

// The overlay over a new connection stays until that connection presents a picture of its own:
// the last picture of the one before is held, but neither drawn nor taken for live, after
// "Kết Nối Lại" and after a restart (which reconnects 4 s later).
TEST(CloudViewer, AfterAReconnectOrARestartTheOldPictureWaitsUnderTheOverlay) {
  ViewerWindow v;
  v.handshake();
  v.peer.send(quarters());
  ASSERT_TRUE(waitUntil([&] { return v.page->session().showsPicture(); }, 20000));
  settle();
  EXPECT_EQ(v.page->overlay(), nullptr);
  TabScreenView* view = v.page->screenView();
  const QPoint topRight = view->mapTo(&v.window, QPoint(450, 100));
  EXPECT_GT(qRed(shootScreen(&v.window, QStringLiteral("viewer-before-reconnect")).pixel(topRight)), 200);
  const struct {
    const char* name;
    bool restart;
  } steps[] = {{"reconnect", false}, {"restart", true}};
  int connections = 1;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.restart) {
      v.page->session().runAction(CloudTabAction::restart);
    } else {
      v.peer.close(1011, "x");
      ASSERT_TRUE(waitUntil([&] { return v.page->session().errorText().has_value(); }, 20000));
      settle();
      ASSERT_NE(v.page->overlay(), nullptr);
      EXPECT_FALSE(v.page->overlay()->isBusy());
      auto* again = v.page->overlay()->findChild<AppButton*>();
      ASSERT_TRUE(again);
      xclickAt(again, again->rect().center());
    }
    ASSERT_TRUE(waitUntil([&] { return v.peer.connections() == connections + 1; }, 20000));
    ++connections;
    v.handshake();
    settle();
    // Connected, the old picture still held: the busy overlay, and nothing of it drawn.
    EXPECT_FALSE(v.page->session().pacer().presentedPicture().isNull());
    EXPECT_FALSE(v.page->session().showsPicture());
    ASSERT_NE(v.page->overlay(), nullptr);
    EXPECT_TRUE(v.page->overlay()->isBusy());
    const QImage waiting = shootScreen(&v.window, QStringLiteral("viewer-reconnected-") + QLatin1String(step.name));
    EXPECT_LT(qRed(waiting.pixel(topRight)), 200);
    // Its own picture takes the overlay away.
    v.peer.send(quarters());
    ASSERT_TRUE(waitUntil([&] { return v.page->session().showsPicture(); }, 20000));
    settle();
    EXPECT_EQ(v.page->overlay(), nullptr);
    EXPECT_GT(qRed(shootScreen(&v.window, QStringLiteral("viewer-live-again-") + QLatin1String(step.name)).pixel(topRight)),
              200);
  }
}

}  // namespace
