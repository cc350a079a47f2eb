// The self-updater: when an update is offered, the installer's download from a loopback server
// (checked, reused, refused), and the dialog's states up to the exit that stops the games first.
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "https_server.h"
#include "app/common/stand_in_account_controller.h"
#include "base/app_clock.h"
#include "shell/self_update.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/overlay_host.h"
#include "shell/ui/update_dialog.h"
#include "startup/running_games.h"
#include "startup/window_coordinator.h"
#include "app/common/test_files.h"

namespace {

using apptest::sha;

// Runs the event loop in short slices while waiting, since replies and timers are delivered on
// this thread. An exception stored in the future is thrown again from here, and the void case
// needs its own branch because it has no result to return.
template <typename T>
T await(QFuture<T> future) {
  QDeadlineTimer deadline(15000);
  while (!future.isFinished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  EXPECT_TRUE(future.isFinished());
  if constexpr (!std::is_void_v<T>) return future.result();
  else future.waitForFinished();
}

// The condition is tested before the deadline, so one that already holds returns at once. A
// timeout is returned as false, which lets the caller decide whether the test goes on.
bool waitUntil(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(10000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

void saveShot(QWidget* w, const char* name) {
  const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
  // Without the environment variable no image is written.
  if (!dir.isEmpty()) w->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// The installer of a build that offers updates, downloading into the user's cache folder.
class FakeInstaller final : public UpdateInstaller {
 public:
  bool offersUpdates() const override { return true; }
  std::optional<QString> downloadFolder() override { return userCacheFolder(); }
  // The path and arguments are only recorded. Returning true lets the update continue to its exit
  // step.
  bool startInstaller(const QString& path, const QStringList& arguments) override {
    started << path;
    startArguments = arguments;
    return true;
  }
  // Unlike a real exit this returns, so the test can look at the state left behind.
  void exitProcess(int code) override { exits << code; }
  QStringList started;
  QStringList startArguments;
  QList<int> exits;
};

// The notes carry spaces at both ends, as text typed by hand might.
WindowsUpdateInfo info(int latest, int min, QString url, QString checksum) {
  return WindowsUpdateInfo{latest, min, std::move(url), std::move(checksum), QStringLiteral("  Sửa lỗi âm thanh  ")};
}

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache location is redirected before anything asks for it, so downloads land in a
    // temporary folder instead of the user's own.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    setAppClockForTesting(&clock);
    setUpdateInstallerForTesting(&installer);
    // Which build was already offered is remembered beyond a single test, so it is cleared here;
    // otherwise an earlier test could silence the offer.
    resetUpdateOfferForTesting();
    installerBytes = QByteArray(300000, 'K');
    // The handler reads the status, the bytes and the length flag at each request, so a test may
    // change them after this setup.
    server.route("/setup.exe", [this](const testservice::Request&) {
      return testservice::Response{status, installerBytes, "application/octet-stream", sendLength};
    });
    page = new QWidget;
    host.setBase(page);
    host.resize(720, 560);
    host.show();
  }
  void TearDown() override {
    // Dialogs hold pointers to the coordinator and the games, so those still open are deleted
    // before the fake installer and clock are taken away.
    qDeleteAll(host.findChildren<DialogLayer*>());
    setUpdateInstallerForTesting(nullptr);
    setAppClockForTesting(nullptr);
  }
  QString folder() const { return cache.path() + QStringLiteral("/Kavrilo"); }
  QString url() const { return server.baseUrl() + QStringLiteral("/setup.exe"); }
  // The checksum is computed from the current bytes, and a minimum build of 0 keeps the update
  // optional.
  WindowsUpdateInfo served(int latest = 40) const { return info(latest, 0, url(), sha(installerBytes)); }
  QFuture<QString> download(const WindowsUpdateInfo& i) { return downloadInstaller(i, *userCacheFolder(), {}); }
  // A dialog shown as offerUpdate shows it, for an update served over the loopback (plain HTTP,
  // which offerUpdate itself never offers).
  UpdateDialog* showDialog(const WindowsUpdateInfo& i, bool required) {
    auto* d = new UpdateDialog(i, required, &coordinator, &games);
    DialogLayer* layer = openDialog(page, d->panel(), 340, false);
    // The filter lets the update dialog see the layer's events before the layer handles them.
    layer->installEventFilter(d);
    // The dialog only asks to be closed; finishing the layer is left to whoever opened it.
    QObject::connect(d, &UpdateDialog::closeRequested, layer, [layer] { layer->finish(); });
    return d;
  }

  QTemporaryDir cache;
  ManualClock clock;
  FakeInstaller installer;
  testservice::Server server{testservice::Tls::Plain};
  QByteArray installerBytes;
  int status = 200;
  bool sendLength = true;
  WindowCoordinator coordinator{std::nullopt, std::nullopt, false};
  RunningGames games;
  OverlayHost host;
  QWidget* page = nullptr;
};

TEST(UpdateInfo, IsOfferedOnlyForANewerBuildOverHttpsWithAFullChecksum) {
  const QString good(64, QLatin1Char('a'));
  struct Case {
    WindowsUpdateInfo info;
    bool available, required;
  };
  // The running build is 31. A latest build of 31 is not newer, plain http is refused, and 63
  // characters are one short of a full checksum. A minimum of 31 is already met, so that update is
  // optional, while 32 makes it required.
  const Case cases[] = {
      {info(31, 0, QStringLiteral("https://x/s.exe"), good), false, false},
      {info(32, 0, QStringLiteral("http://x/s.exe"), good), false, false},
      {info(32, 0, QStringLiteral("https://x/s.exe"), QString(63, QLatin1Char('a'))), false, false},
      {info(32, 31, QStringLiteral("https://x/s.exe"), good), true, false},
      {info(32, 32, QStringLiteral("https://x/s.exe"), good), true, true},
  };
  for (const Case& c : cases) {
    // The label packs both numbers together: latest 32 with minimum 31 shows as 3231.
    SCOPED_TRACE(c.info.latestBuild * 100 + c.info.minBuild);
    EXPECT_EQ(isUpdateAvailable(c.info), c.available);
    EXPECT_EQ(isUpdateRequired(c.info), c.required);
  }
}

TEST_F(UpdateTest, DownloadsIntoThePrivateCacheFolderAndReusesAVerifiedFile) {
  // The build number is part of the file name, so different builds get different files.
  const QString path = await(download(served()));
  EXPECT_EQ(path, folder() + QStringLiteral("/Kavrilo_Setup_40.exe"));
  // The masked permission bits must all be absent, which leaves an empty set.
  EXPECT_EQ(QFileInfo(folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFileDevice::Permissions());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), installerBytes);
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
  EXPECT_EQ(server.countFor("/setup.exe"), 1);
  EXPECT_EQ(await(download(served())), path);
  EXPECT_EQ(server.countFor("/setup.exe"), 1) << "a verified earlier file is used without a download";
}

TEST_F(UpdateTest, AWrongChecksumDeletesThePartFileAndAnEarlierBadFileIsReplaced) {
  const QString target = folder() + QStringLiteral("/Kavrilo_Setup_40.exe");
  // The folder is made by hand because no download has created it yet.
  QDir().mkpath(folder());
  {
    QFile stale(target);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old and broken");
  }
  WindowsUpdateInfo wrong = served();
  // This has the full length of a checksum, so the download runs to its end and fails only when
  // the bytes are compared.
  wrong.sha256 = QString(64, QLatin1Char('0'));
  QFuture<QString> failed = download(wrong);
  // The future is left to finish first, so that its stored exception is thrown inside the try
  // block below.
  ASSERT_TRUE(waitUntil([&] { return failed.isFinished(); }));
  try {
    failed.waitForFinished();
    FAIL() << "a wrong checksum was accepted";
  } catch (const UpdateError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("File Tải Về Bị Lỗi (Sai Mã Kiểm Tra) — Thử Lại Sau"));
  }
  EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
  // With the right checksum the same target is accepted, although a broken file was put there
  // before; its old contents must not survive.
  EXPECT_EQ(await(download(served())), target);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), installerBytes);
}

TEST_F(UpdateTest, TheDialogShowsTheServersErrorAndOffersARetry) {
  // The status is set before the dialog is shown; the error text later carries this number.
  status = 404;
  UpdateDialog* d = showDialog(served(), false);
  EXPECT_EQ(d->confirmButton()->label(), QStringLiteral("Cập Nhật"));
  EXPECT_EQ(d->cancelButton()->label(), QStringLiteral("Để Sau"));
  saveShot(&host, "update-optional");
  d->confirmButton()->click();
  // No events are processed between the click and this check, so the installing state has to be
  // set within the click itself.
  EXPECT_TRUE(d->isInstalling());
  EXPECT_EQ(d->statusLine(), QStringLiteral("Đang Tải Bản Mới..."));
  d->cancelButton()->click();  // no effect while it runs
  // The reply arrives through the event loop, so the error cannot be read straight after the
  // click.
  ASSERT_TRUE(waitUntil([&] { return d->errorText().has_value(); }));
  EXPECT_EQ(*d->errorText(), QStringLiteral("Không Tải Được Bản Mới (Lỗi 404)"));
  EXPECT_FALSE(d->isInstalling());
  EXPECT_EQ(d->confirmButton()->label(), QStringLiteral("Thử Lại"));
  saveShot(&host, "update-error");
  // A failed download must never reach the installer.
  EXPECT_TRUE(installer.started.isEmpty());
}

TEST_F(UpdateTest, AVerifiedInstallerIsStartedAndTheWindowsGamesStopBeforeTheExit) {
  // The game has no session, so stopping it has to cope with a null one.
  games.add(RunningGame{QStringLiteral("g1"), nullptr, {}});
  sendLength = false;  // no length: the bar slides until the check step
  UpdateDialog* d = showDialog(served(), true);
  d->confirmButton()->click();
  // This text appears after the file has been checked, and the flow then pauses on the test's
  // clock.
  ASSERT_TRUE(waitUntil([&] { return d->statusText() == QStringLiteral("Đang Mở Bộ Cài..."); }));
  EXPECT_EQ(d->progress(), 0.0);
  EXPECT_EQ(d->statusLine(), QStringLiteral("Đang Mở Bộ Cài...")) << "no percentage without a length";
  saveShot(&host, "update-installing");
  // The clock moves only by hand: at 799 ms nothing has started, and one more millisecond
  // completes the 800 ms pause.
  clock.advance(799);
  EXPECT_TRUE(installer.started.isEmpty());
  clock.advance(1);
  ASSERT_TRUE(waitUntil([&] { return !installer.exits.isEmpty(); }));
  EXPECT_EQ(installer.started, QStringList{folder() + QStringLiteral("/Kavrilo_Setup_40.exe")});
  EXPECT_EQ(installer.startArguments, (QStringList{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                                   QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                                   QStringLiteral("/AUTOUPDATE")}));
  EXPECT_EQ(installer.exits, QList<int>{0});
  EXPECT_EQ(games.count(), 0) << "the window's games were stopped first";
  EXPECT_TRUE(coordinator.isShutDown());
}

TEST_F(UpdateTest, ARequiredUpdateCannotBeDismissed) {
  StandInAccountController account;
  AppConfig config;
  // The minimum of 40 is above the running build, which makes the update required. The address is
  // https so that it is offered, but nothing is downloaded because the test never confirms.
  config.windowsUpdate = info(40, 40, QStringLiteral("https://example.invalid/s.exe"), QString(64, QLatin1Char('a')));
  account.setConfig(config);
  games.add(RunningGame{QStringLiteral("g1"), nullptr, {}});
  QFuture<void> shown = offerUpdate(page, &account, &coordinator, &games);
  // The dialog is looked up without running the event loop, so the offer has to open it before
  // returning.
  DialogLayer* layer = host.findChild<DialogLayer*>();
  ASSERT_TRUE(layer);
  // A second offer returns a finished future instead of queueing behind the first.
  EXPECT_TRUE(offerUpdate(page, &account, &coordinator, &games).isFinished()) << "one dialog at a time";
  EXPECT_EQ(host.findChildren<DialogLayer*>().size(), 1);
  saveShot(&host, "update-required");
  QTest::keyClick(layer, Qt::Key_Escape);
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  // A close that was merely scheduled would take effect here, before the checks that the dialog is
  // still open.
  QCoreApplication::processEvents();
  ASSERT_TRUE(host.findChild<DialogLayer*>()) << "neither the back action nor a click outside closes it";
  EXPECT_FALSE(shown.isFinished());
  auto* d = layer->findChild<UpdateDialog*>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->cancelButton()->label(), QStringLiteral("Thoát App"));
  // For a required update this button leaves the app, and that path also stops the games and shuts
  // the coordinator down.
  d->cancelButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !installer.exits.isEmpty(); }));
  EXPECT_EQ(games.count(), 0);
  EXPECT_TRUE(coordinator.isShutDown());
}

TEST_F(UpdateTest, AnOptionalUpdateIsOfferedOncePerBuildAndClosesWithTheBackAction) {
  StandInAccountController account;
  AppConfig config;
  config.windowsUpdate = info(40, 0, QStringLiteral("https://example.invalid/s.exe"), QString(64, QLatin1Char('a')));
  account.setConfig(config);
  QFuture<void> shown = offerUpdate(page, &account, &coordinator, &games);
  DialogLayer* layer = host.findChild<DialogLayer*>();
  ASSERT_TRUE(layer);
  QTest::keyClick(layer, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return shown.isFinished(); }));
  // A widget released with deleteLater is not reliably removed by plain event processing, so the
  // pending deletions are forced. The old layer could otherwise be mistaken for a new offer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(offerUpdate(page, &account, &coordinator, &games).isFinished());
  EXPECT_FALSE(host.findChild<DialogLayer*>()) << "the same build is not offered again";
  // Only the build number changes, which shows that the memory of an offer is tied to the build
  // and does not silence later ones.
  config.windowsUpdate->latestBuild = 41;
  account.setConfig(config);
  offerUpdate(page, &account, &coordinator, &games);
  EXPECT_TRUE(host.findChild<DialogLayer*>());
}

TEST_F(UpdateTest, ThisBuildsOwnInstallerOffersNothing) {
  // Dropping the fake puts the build's own installer back in use. The configuration would make the
  // update required, so the installer alone is what stops the offer.
  setUpdateInstallerForTesting(nullptr);
  StandInAccountController account;
  AppConfig config;
  config.windowsUpdate = info(40, 40, QStringLiteral("https://example.invalid/s.exe"), QString(64, QLatin1Char('a')));
  account.setConfig(config);
  EXPECT_TRUE(offerUpdate(page, &account, &coordinator, &games).isFinished());
  EXPECT_FALSE(host.findChild<DialogLayer*>());
}

}  // namespace
