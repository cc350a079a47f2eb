// Game sound through the real output: the Qt Multimedia module plays into a PulseAudio null
// sink that this test starts in a runtime folder of its own. Without PulseAudio, or when no
// output can be opened, the tests skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include <cmath>
#include <csignal>

#include "app_test_support.h"
#include "core_client/core_lib.h"
#include "core_client/core_loader.h"
#include "core_client/game_sound_player.h"
#include "core_client/native_game_core.h"
#include "test_paths.h"

namespace {

QString g_noSound;  // why there is no sound server; empty when there is one

using apptest::waitFinished;
using apptest::waitFor;

// 16-bit mono PCM of a 440 Hz sine at 22050 Hz.
QByteArray sineWav(int ms) {
  const int samples = 22050 * ms / 1000;
  QByteArray pcm(samples * 2, '\0');
  for (int i = 0; i < samples; ++i) {
    const auto v = qint16(8000 * std::sin(2 * M_PI * 440 * i / 22050.0));
    pcm[2 * i] = char(v & 0xFF);
    pcm[2 * i + 1] = char((v >> 8) & 0xFF);
  }
  QByteArray wav = apptest::wavFile(22050, quint32(pcm.size()));
  wav.replace(44, pcm.size(), pcm);
  return wav;
}

struct RealSound : testing::Test {
  void SetUp() override {
    if (!g_noSound.isEmpty()) GTEST_SKIP() << g_noSound.toStdString();
    GameSoundPlayer::setSilentMode(false);
  }
  // Sinks that a test's players handed to deleteLater from the test's own code, outside any
  // event, wait for an event loop that this program never runs, or go inside a later sink's
  // destructor, which runs one: here they go while the server still runs, after their players.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Skips when the output turned out to be missing (the player went silent).
  bool silent() const { return GameSoundPlayer::silentMode(); }
  SoundOutput& output = processSoundOutput();
};

TEST_F(RealSound, ATonePlaysToItsEndAndAHiddenWindowStopsIt) {
  GameSoundPlayer player({}, [this]() -> SoundOutput& { return output; }, processSoundClock());
  const qint64 before = output.bytesDelivered();
  ASSERT_TRUE(waitFinished(player.handle(0, 7, 100, sineWav(200))));
  if (silent()) GTEST_SKIP() << "no audio output could be opened";
  // Played to its end: the tone's file goes with its player.
  EXPECT_TRUE(waitFor([&] { return QDir(player.folder()).entryList(QDir::Files).isEmpty(); }, 8000));
  EXPECT_GE(output.bytesDelivered() - before, 8820);

  ASSERT_TRUE(waitFinished(player.handle(0, 7, 100, sineWav(3000))));
  const qint64 start = output.bytesDelivered();
  ASSERT_TRUE(waitFor([&] { return output.bytesDelivered() > start; }, 5000));
  player.setVisible(false);
  const qint64 hidden = output.bytesDelivered();
  QElapsedTimer t;
  t.start();
  waitFor([&] { return t.elapsed() > 400; });
  EXPECT_EQ(output.bytesDelivered(), hidden);
  // While hidden, tones are not played at all.
  ASSERT_TRUE(waitFinished(player.handle(0, 7, 100, sineWav(200))));
  EXPECT_EQ(output.bytesDelivered(), hidden);
  waitFinished(player.dispose());
}

TEST_F(RealSound, AGamesMidiPlaysThroughTheEngineAndItsEndReachesTheGame) {
  CoreLib lib;
  ASSERT_TRUE(waitFinished(lib.init(CoreLib::defaultLibraryPath())));
  ASSERT_TRUE(lib.initialised());
  ASSERT_TRUE(waitFinished(loadSoundFont(lib.api())));
  NativeGameCore core(lib.api());
  core.engineReady() = EngineReady{true, true, true, true};
  const qint64 before = output.bytesDelivered();
  QFuture<std::shared_ptr<CoreSession>> started = core.startSession(
      SessionGame{QString::fromStdString(kv::test::fixtures_dir()) + QStringLiteral("/midlet_sound.jar"), 64, 48, 60},
      std::nullopt, std::nullopt, QString());
  ASSERT_TRUE(waitFinished(started));
  std::shared_ptr<CoreSession> s = started.result();
  auto* native = static_cast<NativeCoreSession*>(s.get());
  QString log;
  // The 1.1 s tune twice: its end reaches the game.
  const bool ended = waitFor(
      [&] {
        log += native->takeLog();
        return log.contains(QStringLiteral("endOfMedia")) || silent();
      },
      15000);
  if (silent()) GTEST_SKIP() << "no audio output could be opened";
  EXPECT_TRUE(ended) << log.toStdString();
  // Two plays of 24255 samples of 2 bytes each, and the rest.
  EXPECT_GE(output.bytesDelivered() - before, 2 * 24255 * 2);
  s->setVisible(false);
  EXPECT_EQ(native->soundPlayer()->appliedVolume(1), 0.0);
  // Disposed from the event loop, as the window disposes of it: the sinks of both players
  // released there go on the next turns, after the players themselves.
  QFuture<void> disposed;
  bool asked = false;
  QMetaObject::invokeMethod(
      qApp, [&] { disposed = s->dispose(), asked = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(waitFor([&] { return asked && disposed.isFinished(); }));
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir root;
  const QString home = root.filePath(QStringLiteral("home")), run = root.filePath(QStringLiteral("run"));
  QDir().mkpath(home);
  QDir().mkpath(run);
  QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_RUNTIME_DIR", run.toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  QProcess pulse;
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  const QString socket = run + QStringLiteral("/pulse.sock");
  if (listing) {
  } else if (daemon.isEmpty()) {
    g_noSound = QStringLiteral("pulseaudio is not installed");
  } else {
    pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with this process, also when a test crashes.
    pulse.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    pulse.start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                         QStringLiteral("--log-level=error"),
                         QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix socket=") + socket + QStringLiteral(" auth-anonymous=1"),
                         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=kvnull")});
    if (!pulse.waitForStarted(5000) || !waitFor([&] { return QFileInfo::exists(socket) || pulse.state() != QProcess::Running; }, 5000) ||
        !QFileInfo::exists(socket)) {
      g_noSound = QStringLiteral("pulseaudio did not start");
    } else {
      qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
    }
  }
  const int status = RUN_ALL_TESTS();
  if (pulse.state() != QProcess::NotRunning) {
    pulse.terminate();
    if (!pulse.waitForFinished(3000)) pulse.kill();
    pulse.waitForFinished(1000);
  }
  return status;
}
