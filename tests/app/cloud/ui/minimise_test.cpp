// Minimising the player's window under a window manager (openbox), with real X requests
// (xdotool windowminimize, windowactivate), each page inside a real UiZoomView: the remote
// screen pauses and lets go of a held pointer, a tab's live preview disconnects, and the
// running games show "Tạm Dừng Khi Ẩn App" with their thumbnails stopped; restoring the window
// brings each back. X11 reports a minimised window only as inactive, so this is the whole path
// from the window's own state to each of them. Shots in the build folder.
#include <gtest/gtest.h>

#include <QProcess>
#include <QPromise>
#include <QTest>

#include <memory>

#include "cloud/rfb_client.h"
#include "cloud/screen_socket.h"
#include "cloud/tab_preview_state.h"
#include "cloud/ui/tab_screen_page.h"
#include "cloud_test_support.h"
#include "common/window_test_support.h"
#include "home_test_support.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/ui_zoom_view.h"
#include "play/ui/running_games_page.h"
#include "rfb_bytes.h"
#include "startup/app_visibility.h"
#include "ws_peer.h"

namespace {

using cloudtest::waitUntil;
using hometest::settle;
using windowtest::xdo;
using namespace rfbtest;

// The content in a zoomed top-level window, shown and exposed under the window manager.
struct ZoomWindow {
  explicit ZoomWindow(QWidget* content, QSize size = {600, 548}) {
    ensureAppFonts();
    themeController().setDark(false, false);
    view = std::make_unique<UiZoomView>(content);
    view->resize(size);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    settle();
  }
  QString id() const { return QString::number(view->winId()); }
  void minimise() {
    xdo({QStringLiteral("windowminimize"), QStringLiteral("--sync"), id()});
    EXPECT_TRUE(waitUntil([&] { return appHidden(); }, 20000)) << "the minimised window counts as hidden";
  }
  void restore() {
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id()});
    EXPECT_TRUE(waitUntil([&] { return !appHidden(); }, 20000)) << "the restored window counts as shown";
    settle();
  }
  // The view's own picture, also while it is minimised and the screen shows nothing of it.
  void shot(const QString& name) {
    settle();
    view->grab().save(windowtest::shotsFolder() + u'/' + name + QStringLiteral(".png"));
  }
  std::unique_ptr<UiZoomView> view;
};

CloudTab viewedTab() {
  CloudTab t = cloudtest::runningTab(QStringLiteral("t7"), 7, 240, 320);
  t.name = QStringLiteral("Rắn Săn Mồi");
  return t;
}

// The scripted server's side of a handshake and one picture.
void serve(cloudtest::WsPeer& peer) {
  peer.send(text("RFB 003.008\n"));
  peer.take(12 + 1 + 1 + 20 + 28 + 10);
  peer.send(securityNone());
  peer.send(securityOk());
  peer.send(serverInit(240, 320));
}

TEST(Minimising, TheRemoteScreenPausesLetsGoOfThePointerAndResumes) {
  cloudtest::WsPeer peer;
  auto session = std::make_unique<TabScreenSession>(
      [url = peer.url()](const QString&) { return openScreenSocket(url, QStringLiteral("token"), ScreenSocketOptions{}); },
      [](const QString&, CloudTabAction) {
        QPromise<void> p;
        p.start();
        p.finish();
        return p.future();
      },
      viewedTab());
  auto* page = new TabScreenPage(std::move(session));
  ZoomWindow w(page);
  ASSERT_TRUE(waitUntil([&] { return page->session().client() != nullptr; }, 20000));
  serve(peer);
  ASSERT_TRUE(waitUntil([&] { return page->session().client()->state() == RfbState::Connected; }));
  Bytes pixels;
  for (int i = 0; i < 240 * 320; ++i) pixels.insert(pixels.end(), {std::uint8_t(40), std::uint8_t(160), std::uint8_t(90), 0});
  peer.send(updateMessage(1, cat({rect(0, 0, 240, 320, 0), pixels})));
  ASSERT_TRUE(waitUntil([&] { return page->session().pacer().presentedCount() >= 1; }, 20000));
  EXPECT_EQ(peer.take(10), request(true, 240, 320));
  // The pointer held down on the picture when the window goes away.
  TabScreenView* view = page->screenView();
  ASSERT_NE(view, nullptr);
  for (const QStringList& move : pointerMovesTo(view->mapToGlobal(view->rect().center()))) xdo(move);
  xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
  const Bytes press = peer.take(6);
  ASSERT_EQ(press.size(), 6u);
  EXPECT_EQ(press[0], 5) << "a pointer event";
  EXPECT_EQ(press[1], 1) << "button 1 down";
  w.shot(QStringLiteral("minimise-viewer-before"));
  w.minimise();
  EXPECT_TRUE(page->session().appHidden());
  // Let go of at the same pixel, and no more asking for pictures while nobody sees them.
  EXPECT_EQ(peer.take(6), cat({pointerEvent(0, press[2] << 8 | press[3], press[4] << 8 | press[5])}));
  peer.send(updateMessage(1, cat({rect(0, 0, 240, 320, 0), pixels})));
  cloudtest::spin(1500);
  EXPECT_TRUE(peer.take(1, 500).empty()) << "a paused session asks for no frame";
  w.shot(QStringLiteral("minimise-viewer-minimised"));
  xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
  w.restore();
  EXPECT_FALSE(page->session().appHidden());
  // Shown again: a whole new picture is asked for.
  EXPECT_EQ(peer.take(10), request(false, 240, 320));
  w.shot(QStringLiteral("minimise-viewer-restored"));
  cloudtest::flushDeletes();
}

TEST(Minimising, ATabPreviewDisconnectsAndConnectsAgainWhenRestored) {
  cloudtest::WsPeer peer;
  auto* content = new QWidget;
  ZoomWindow w(content, {400, 300});
  TabPreviewState preview([url = peer.url()](const QString&) {
    return openScreenSocket(url, QStringLiteral("token"), ScreenSocketOptions{});
  });
  preview.update(viewedTab(), true);
  ASSERT_TRUE(waitUntil([&] { return preview.client() != nullptr; }, 20000));
  EXPECT_EQ(peer.connections(), 1);
  w.minimise();
  EXPECT_TRUE(preview.appHidden());
  EXPECT_EQ(preview.client(), nullptr) << "no live preview while the window is minimised";
  EXPECT_TRUE(peer.waitForEvent(QStringLiteral("eof")) || peer.hasEvent(QStringLiteral("close")));
  w.restore();
  EXPECT_FALSE(preview.appHidden());
  ASSERT_TRUE(waitUntil([&] { return preview.client() != nullptr; }, 20000));
  EXPECT_EQ(peer.connections(), 2);
  preview.update(viewedTab(), false);
  cloudtest::flushDeletes();
}

TEST(Minimising, TheRunningGamesShowTheirPausedPillAndStopDrawing) {
  hometest::Game game;
  game.id = QStringLiteral("gameA");
  game.name = QStringLiteral("Bắn Gà");
  hometest::HomeServices s({game});
  const std::shared_ptr<playtest::ScriptedSession> a = s.run(QStringLiteral("gameA"));
  auto* host = new OverlayHost;
  AppScope::attach(host, &s.services);
  auto* stack = new PageStack;
  auto* page = new RunningGamesPage(&s.services);
  stack->push(page);
  host->setBase(stack);
  ZoomWindow w(host, {700, 560});
  page->setActive(true);
  settle();
  const auto pills = [&] {
    QStringList out;
    for (StatusPill* p : page->findChildren<StatusPill*>())
      if (p->isVisible()) out << p->label();
    return out;
  };
  const auto last = [&] { return a->calls.empty() ? std::string() : a->calls.back(); };
  // The grid: the background game draws for its thumbnail.
  EXPECT_EQ(last(), "visible 1");
  w.minimise();
  EXPECT_TRUE(waitUntil([&] { return last() == "visible 0"; }, 5000)) << "the thumbnail stops with the window minimised";
  w.shot(QStringLiteral("minimise-running-grid-minimised"));
  w.restore();
  EXPECT_TRUE(waitUntil([&] { return last() == "visible 1"; }, 5000)) << "and runs again once restored";
  // The list: its pill says why the game stands still.
  s.settings->setRunningView(RunningView::list);
  settle();
  EXPECT_TRUE(waitUntil([&] { return pills().contains(QStringLiteral("Đang Chạy")); }, 5000)) << pills().join(u',').toStdString();
  w.minimise();
  EXPECT_TRUE(waitUntil([&] { return pills().contains(QStringLiteral("Tạm Dừng Khi Ẩn App")); }, 5000))
      << pills().join(u',').toStdString();
  EXPECT_FALSE(pills().contains(QStringLiteral("Đang Chạy")));
  w.shot(QStringLiteral("minimise-running-minimised"));
  w.restore();
  EXPECT_TRUE(waitUntil([&] { return pills().contains(QStringLiteral("Đang Chạy")); }, 5000)) << pills().join(u',').toStdString();
  w.shot(QStringLiteral("minimise-running-restored"));
  w.view.reset();
}

}  // namespace
