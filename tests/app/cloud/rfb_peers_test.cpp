// Short sessions against real VNC servers behind websockify: Xtigervnc (continuous updates and
// fences, a resize through xrandr, keys and clicks seen by xev) and x11vnc (which offers
// neither, so the client asks after every update), each picture compared with the X server's
// own; and one over TLS.
#include <gtest/gtest.h>

#include <QSslCertificate>

#include "cloud/rfb_client.h"
#include "cloud/screen_socket.h"
#include "cloud_test_support.h"
#include "tls_files.h"
#include "vnc_peers.h"

namespace {

using cloudtest::waitUntil;

// A picture on the root window with detail in every part of it.
void paintRoot(const cloudtest::VncServer& server, int w, int h) {
  const QString file = QDir::tempPath() + QStringLiteral("/root.png");
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
  ASSERT_TRUE(image.save(file));
  cloudtest::runOn(server, QStringLiteral("display"), {QStringLiteral("-window"), QStringLiteral("root"), file}, false);
}

// The number of pixels whose R, G or B differ.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++n;
  return n;
}

class Viewer {
 public:
  Viewer(const QString& url, RfbAttachOptions options, std::optional<QSslConfiguration> tls = std::nullopt) {
    ScreenSocketOptions socketOptions;
    socketOptions.tls = std::move(tls);
    socket = cloudtest::await(openScreenSocket(url, QStringLiteral("token"), socketOptions));
    client.attach(socket, options);
    client.run();
  }
  ~Viewer() {
    client.close();
    socket.reset();
    cloudtest::flushDeletes();
  }
  // Waits until the picture equals the X server's root window (taken again now and then, in
  // case the server was still drawing).
  bool showsRootOf(const cloudtest::VncServer& server) {
    int last = -1;
    bool same = false;
    for (int attempt = 0; attempt < 5 && !same && client.state() != RfbState::Closed; ++attempt) {
      const QImage root = cloudtest::rootWindow(server);
      same = waitUntil(
          [&] {
            last = differingPixels(client.pictureImage(), root);
            return last == 0 || client.state() == RfbState::Closed;
          },
          4000) &&
             last == 0;
    }
    if (!same)
      ADD_FAILURE() << last << " pixels differ; state " << int(client.state()) << " "
                    << client.closeReason().value_or(QString()).toStdString();
    return same;
  }
  std::shared_ptr<ScreenSocket> socket;
  RfbClient client;
};

TEST(RfbPeers, XtigervncRunsContinuousUpdatesWithFencesResizesAndTakesInput) {
  auto server = cloudtest::startXtigervnc(320, 240);
  auto bridge = cloudtest::startBridge(server->socket);
  paintRoot(*server, 320, 240);
  RfbAttachOptions options;
  options.initialWidth = 320;
  options.initialHeight = 240;
  Viewer viewer(bridge->url(false), options);
  ASSERT_TRUE(viewer.showsRootOf(*server));
  EXPECT_TRUE(viewer.client.continuousActive());
  EXPECT_TRUE(viewer.client.decodesInWorker());
  EXPECT_GT(viewer.client.fencesAnswered(), 0);

  // A resize reaches the client as a DesktopSize, and the continuous updates follow it.
  cloudtest::runOn(*server, QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("640x480")});
  ASSERT_TRUE(waitUntil([&] { return viewer.client.pictureWidth() == 640; }, 20000));
  EXPECT_EQ(viewer.client.framebufferHeight(), 480);
  paintRoot(*server, 640, 480);
  EXPECT_TRUE(viewer.showsRootOf(*server));
  EXPECT_TRUE(viewer.client.continuousActive());

  // Keys and clicks reach an X client.
  cloudtest::Child xev;
  xev.process.setProcessEnvironment(server->env());
  xev.process.start(QStringLiteral("xev"), {QStringLiteral("-geometry"), QStringLiteral("200x200+0+0"),
                                            QStringLiteral("-event"), QStringLiteral("keyboard"),
                                            QStringLiteral("-event"), QStringLiteral("button")});
  QByteArray seen;
  ASSERT_TRUE(waitUntil([&] {
    seen += xev.process.readAllStandardOutput();
    return seen.contains("KeymapNotify") || seen.contains("Outer window");
  }));
  viewer.client.sendPointer(50, 50, true);
  viewer.client.sendPointer(50, 50, false);
  viewer.client.sendKey('A', true);
  viewer.client.sendKey('A', false);
  EXPECT_TRUE(waitUntil([&] {
    seen += xev.process.readAllStandardOutput();
    return seen.contains("ButtonRelease") && seen.contains("keysym 0x41, A");
  }));
  EXPECT_TRUE(seen.contains("ButtonPress")) << seen.toStdString();
  EXPECT_TRUE(seen.contains("Shift_L")) << seen.toStdString();
}

TEST(RfbPeers, X11vncOffersNoContinuousUpdatesSoTheClientAsksAfterEachUpdate) {
  auto server = cloudtest::startX11vnc(320, 240);
  auto bridge = cloudtest::startBridge(server->socket);
  paintRoot(*server, 320, 240);
  Viewer viewer(bridge->url(false), RfbAttachOptions{});
  ASSERT_TRUE(viewer.showsRootOf(*server));
  EXPECT_FALSE(viewer.client.continuousActive());
  EXPECT_EQ(viewer.client.fencesAnswered(), 0);
  // A change on the screen comes through the next requested update.
  cloudtest::runOn(*server, QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#30a050")});
  ASSERT_TRUE(waitUntil([&] { return viewer.client.pictureImage().pixel(160, 120) == qRgba(0x30, 0xa0, 0x50, 255); },
                        20000));
  EXPECT_TRUE(viewer.showsRootOf(*server));
}

TEST(RfbPeers, APacedViewOverTlsThroughWebsockify) {
  const cloudtest::TlsFiles& tls = cloudtest::tlsFiles();
  auto server = cloudtest::startXtigervnc(160, 120);
  auto bridge = cloudtest::startBridge(server->socket, tls.cert, tls.key);
  paintRoot(*server, 160, 120);
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setCaCertificates(QSslCertificate::fromPath(tls.cert));
  RfbAttachOptions options;
  options.frameIntervalMs = 200;
  Viewer viewer(bridge->url(true), options, config);
  ASSERT_TRUE(viewer.showsRootOf(*server));
  EXPECT_FALSE(viewer.client.decodesInWorker());
  EXPECT_FALSE(viewer.client.continuousActive());
}

}  // namespace
