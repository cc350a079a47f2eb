// The catalogue's download panel in the games tab: its buttons and badges as the sync's state
// changes, the picker, and the toast that reports either button's outcome.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTest>

#include "https_server.h"
#include "account/api_client.h"
#include "app/common/stand_in_account_controller.h"
#include "library/catalogue_sync.h"
#include "library/library_store.h"
#include "library/ui/catalogue_panel.h"
#include "library_test_support.h"
#include "base/app_clock.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/overlay_host.h"
#include "kit/toast.h"
#include "kit/ui_zoom_view.h"
#include "startup/running_games.h"
#include "app/common/test_files.h"
#include "app/common/zoom_click.h"

using namespace libtest;

namespace {

using apptest::sha;

// Saves a grab for a look when KV_SHOT_DIR names a folder.
void saveShot(QWidget* w, const char* name) {
  // With the variable unset or empty nothing is saved, so ordinary runs leave no files.
  const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the library and the sync are built, so that neither starts out on the real
    // clock.
    setAppClockForTesting(&clock);
    library = std::make_unique<LibraryStore>(dir.path());
    await(library->load());
    AccountUser user;  // (GCC 12 warns of the fields a designated initializer leaves out)
    user.id = QStringLiteral("u1");
    user.username = QStringLiteral("an");
    user.displayName = QStringLiteral("An");
    account.signIn(user);
    useServer(server.baseUrl());
    for (const char* id : {"a", "b", "c", "d"}) {
      jars[QString::fromLatin1(id)] = simpleGame(QString::fromLatin1(id), QStringLiteral("2.0"));
      const QByteArray path = QByteArray("/v1/app/games/") + id + "/file";
      // Capturing id by value copies a pointer to a string literal, which stays valid after the
      // loop. The jar itself is looked up when the request comes.
      server.route(path, [this, id](const testservice::Request&) {
        return testservice::Response{200, jars[QString::fromLatin1(id)], "application/java-archive"};
      });
    }
    server.route("/v1/app/games", [this](const testservice::Request&) {
      nlohmann::json data = nlohmann::json::array();
      const char* names[] = {"Ninja Đỏ", "Bi Lắc", "Rắn Săn Mồi", "Đua Xe"};
      // Sizes announced in the catalogue, not those of the small test jars. Where a jar is longer
      // than its figure, its real length is sent instead; the sha256 is that of the jar served, so
      // a download can be checked against it.
      const qint64 sizes[] = {2621440, 1500, 15728640, 4000};
      int i = 0;
      for (const char* id : {"a", "b", "c", "d"}) {
        const QByteArray& jar = jars[QString::fromLatin1(id)];
        data.push_back({{"id", id}, {"name", names[i]},
                        {"file", {{"name", std::string(id) + ".jar"}, {"size", sizes[i] > jar.size() ? sizes[i] : jar.size()},
                                  {"sha256", sha(jar).toStdString()}}}});
        ++i;
      }
      return testservice::Response{200, QByteArray::fromStdString(nlohmann::json({{"success", true}, {"data", data}}).dump())};
    });
    sync = std::make_unique<CatalogueSync>(&account, nullptr, library.get(), &running);
    page = new QWidget;
    host.setBase(page);
    host.resize(720, 520);
    panel = new CatalogueDownloadPanel(sync.get(), &account, page);
    panel->setGeometry(0, 0, 720, 60);
    host.show();
  }
  void TearDown() override {
    // Toasts and panel go first, while the sync that the panel points to still exists. The clock
    // is put back last, because the manual one is a member and dies with the fixture.
    qDeleteAll(host.findChildren<ToastView*>(Qt::FindDirectChildrenOnly));
    delete panel;
    sync.reset();
    setAppClockForTesting(nullptr);
  }
  // Can be called again between syncs to send the account to another address; the assignment
  // destroys the former client. The test server's own certificates are added so that TLS
  // connections to it are accepted.
  void useServer(const QString& base) {
    ApiClientConfig config;
    config.baseUrl = base;
    config.extraCaCertificates = testservice::Server::trustedCertificates();
    client = std::make_unique<ApiClient>(config);
    account.setApiClient(client.get());
  }
  // A library game of catalogue game "d" with an older file, running in this window unless told.
  QString runOutdatedGame(bool runs = true) {
    const GameEntry e = await(library->addJar(simpleGame(QStringLiteral("d")), inspector, QStringLiteral("d.jar")));
    // Ties the entry to catalogue game "d" and gives it a hash that no real file can have, so the
    // sync sees it as outdated.
    await(library->updateEntry(e.id, [](const GameEntry& g) {
      GameEntry c = g;
      c.planGameId = QStringLiteral("d");
      c.fileSha256 = QStringLiteral("00");
      return c;
    }));
    // A game listed as running is not updated. This keeps "d" outdated through a refresh, which
    // would otherwise fetch the new file itself.
    if (runs) running.add(RunningGame{e.id, nullptr, {}});
    return e.id;
  }
  DialogLayer* dialog() const { return host.findChild<DialogLayer*>(); }
  // Empty when no toast is shown, so wait conditions can poll it without a null check.
  QString toastText() const { return currentToast() ? currentToast()->text() : QString(); }

  QTemporaryDir dir;
  ManualClock clock;
  testservice::Server server;
  StandInAccountController account;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LibraryStore> library;
  RunningGames running;
  std::unique_ptr<CatalogueSync> sync;
  FallbackJarInspector inspector;
  std::map<QString, QByteArray> jars;
  OverlayHost host;
  QWidget* page = nullptr;
  CatalogueDownloadPanel* panel = nullptr;
};

TEST_F(PanelTest, ShowsBadgesThreeAndOneAndDownloadsTheTwoChosenGames) {
  EXPECT_FALSE(panel->isVisible()) << "nothing known yet: nothing drawn";
  runOutdatedGame();
  // Four catalogue games less "d", which the library already holds, leave 3 to download. "d" is
  // outdated but running, so it is the 1 on the update badge.
  await(sync->refresh());
  ASSERT_TRUE(panel->isVisible());
  ASSERT_TRUE(panel->downloadButton() && panel->updateButton());
  EXPECT_EQ(panel->downloadButton()->label(), QStringLiteral("Tải Game"));
  EXPECT_EQ(panel->downloadBadge()->text(), QStringLiteral("3"));
  EXPECT_EQ(panel->updateButton()->label(), QStringLiteral("Cập Nhật"));
  ASSERT_TRUE(panel->updateBadge());
  EXPECT_EQ(panel->updateBadge()->text(), QStringLiteral("1"));
  saveShot(&host, "catalogue-panel");

  panel->downloadButton()->click();
  DialogLayer* picker = dialog();
  ASSERT_TRUE(picker);
  QList<CheckMark*> checks = picker->findChildren<CheckMark*>();
  ASSERT_EQ(checks.size(), 3);
  GradientButton* confirm = picker->findChild<DialogActions*>()->confirmButton();
  EXPECT_EQ(confirm->label(), QStringLiteral("Tải"));
  // Nothing is ticked when the picker opens, and confirming stays off until a game is chosen.
  EXPECT_FALSE(confirm->isEffectivelyEnabled());
  // The click goes to the row around the mark, not to the mark itself, so this also checks that
  // the whole row toggles.
  QTest::mouseClick(checks[0]->parentWidget(), Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseClick(checks[2]->parentWidget(), Qt::LeftButton, {}, QPoint(200, 20));
  EXPECT_TRUE(checks[0]->isChecked());
  EXPECT_FALSE(checks[1]->isChecked());
  EXPECT_EQ(confirm->label(), QStringLiteral("Tải 2 Game"));
  spin(400);  // the check marks animate in
  saveShot(&host, "catalogue-picker");
  confirm->click();
  ASSERT_TRUE(waitUntil([&] { return toastText().startsWith(QStringLiteral("Đã Tải")); }));
  // The toast joins two results: the two downloads and "d", which was again held back because it
  // is running. Success mixed with something left undone makes it a warning.
  EXPECT_EQ(toastText(), QStringLiteral("Đã Tải 2 Game Của Gói · 1 Game Đang Chạy — Thoát Game Rồi Cập Nhật Lại"));
  EXPECT_EQ(currentToast()->type(), ToastType::Warning);
  // One request each for "a" and "c" and none for "b" shows that rows 0 and 2 of the picker are
  // the games fetched, in catalogue order.
  EXPECT_EQ(server.countFor("/v1/app/games/a/file") + server.countFor("/v1/app/games/c/file"), 2);
  EXPECT_EQ(server.countFor("/v1/app/games/b/file"), 0);
  // Of the 3 games on offer 2 are now in the library, leaving "b".
  EXPECT_EQ(panel->downloadBadge()->text(), QStringLiteral("1"));
}

TEST_F(PanelTest, DuringASyncDownloadIsDisabledAndUpdateReadsBusyWithoutBadge) {
  runOutdatedGame();
  await(sync->refresh());
  // Left unawaited so that the panel can be examined in the middle of a sync. The buttons must
  // already have changed when refresh() returns. The local name hides the fixture's list of
  // running games.
  QFuture<CatalogueSyncResult> running = sync->refresh();
  ASSERT_TRUE(panel->downloadButton());
  EXPECT_FALSE(panel->downloadButton()->hasAction());
  EXPECT_EQ(panel->updateButton()->label(), QStringLiteral("Đang Tải…"));
  EXPECT_FALSE(panel->updateButton()->hasAction());
  EXPECT_FALSE(panel->updateBadge());
  QCoreApplication::processEvents();  // the new buttons show on the next turn
  saveShot(&host, "catalogue-panel-busy");
  await(running);
  // The update is offered again after the sync, since "d" is still running and still outdated.
  EXPECT_EQ(panel->updateButton()->label(), QStringLiteral("Cập Nhật"));
}

TEST_F(PanelTest, UpdateReportsItsOutcomeAsDownloadDoes) {
  runOutdatedGame();
  await(sync->refresh());
  panel->updateButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
  // Nothing was downloaded this time, so the same held-back game is reported as an error and not
  // as a warning.
  EXPECT_EQ(toastText(), QStringLiteral("1 Game Đang Chạy — Thoát Game Rồi Cập Nhật Lại"));
  EXPECT_EQ(currentToast()->type(), ToastType::Error);

  // Opening a server and closing it again gives a well-formed address where nothing answers.
  testservice::Server gone;
  const QString base = gone.baseUrl();
  gone.close();
  useServer(base);
  panel->updateButton()->click();
  // The toast before this one is an error too, so the type alone could match too early; the text
  // tells them apart.
  ASSERT_TRUE(waitUntil([&] { return currentToast() && currentToast()->type() == ToastType::Error &&
                                     toastText().startsWith(QStringLiteral("Không Kết Nối")); }));
  EXPECT_EQ(toastText(), QStringLiteral("Không Kết Nối Được Máy Chủ. Kiểm Tra Mạng Rồi Thử Lại."));
}

// In the window the panel lies in the zoom view's scene, and a click on "Cập Nhật" starts the
// sync whose change redraws the row inside that button's own release event. The button outlives
// the event (the scene's proxy still holds it as its mouse grabber then), leaves the screen at
// once for "Đang Tải…", and the update runs to its toast.
TEST_F(PanelTest, UpdateClickedInTheZoomViewKeepsItsButtonThroughTheRelease) {
  // The first sync finds the new file missing: "Cập Nhật" stays offered.
  const QString id = runOutdatedGame(false);
  // Each call gives the file's route a new answer: the jar, or a 404 that leaves "d" outdated
  // although it is not running.
  const auto answerFile = [this](bool has) {
    server.route("/v1/app/games/d/file", [this, has](const testservice::Request&) {
      return has ? testservice::Response{200, jars[QStringLiteral("d")], "application/java-archive"}
                 : testservice::Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không có file"));
    });
  };
  answerFile(false);
  await(sync->refresh());
  // Switched before the click, so that the sync started by the button finds the file.
  answerFile(true);
  auto* content = new OverlayHost;
  auto* base = new QWidget;
  content->setBase(base);
  auto* zoomed = new CatalogueDownloadPanel(sync.get(), &account, base);
  zoomed->setGeometry(0, 0, 720, 60);
  UiZoomView view(content);
  view.resize(720, 520);
  view.show();
  QCoreApplication::processEvents();
  // QPointer becomes null when the button is destroyed. The test relies on that twice: the button
  // must still be there just after the click and must be gone at the end.
  const QPointer<AppButton> update = zoomed->updateButton();
  ASSERT_TRUE(update && update->hasAction());
  ASSERT_EQ(update->label(), QStringLiteral("Cập Nhật"));

  ASSERT_TRUE(apptest::zoomClick(update));
  // Checked before the event loop turns again: the redraw has hidden the old button and put a new
  // one in its place, but must not have deleted it yet.
  ASSERT_TRUE(update) << "deleted inside its own release event";
  EXPECT_FALSE(update->isVisible());
  EXPECT_TRUE(sync->isSyncing());
  ASSERT_TRUE(zoomed->updateButton());
  EXPECT_EQ(zoomed->updateButton()->label(), QStringLiteral("Đang Tải…"));
  ASSERT_TRUE(waitUntil([&] { return toastText().startsWith(QStringLiteral("Đã Cập Nhật")); }));
  EXPECT_EQ(toastText(), QStringLiteral("Đã Cập Nhật 1 Game"));
  // The stored hash has changed from "00" to that of the served jar, so the entry itself was
  // updated and not only the toast shown.
  EXPECT_EQ(library->findById(id)->fileSha256, sha(jars[QStringLiteral("d")]));
  // Carries out deletions put off with deleteLater, after which the replaced button must not
  // linger.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(update);
}

TEST_F(PanelTest, SignedOutListsNoCatalogueGames) {
  await(sync->refresh());
  EXPECT_TRUE(panel->downloadButton());
  // No wait follows, so the panel has to hide and drop its buttons within the sign-out itself.
  account.signOut();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->downloadButton());
}

TEST_F(PanelTest, APickerClosedWithoutChoiceDownloadsNothing) {
  await(sync->refresh());
  panel->downloadButton()->click();
  ASSERT_TRUE(dialog());
  QTest::keyClick(dialog(), Qt::Key_Escape);
  spin(30);
  // A closed dialog is deleted later, so pending deletions are carried out before looking for it
  // again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dialog());
  // The one request is the refresh at the start; a second would mean that closing the picker had
  // begun a sync.
  EXPECT_EQ(server.countFor("/v1/app/games"), 1);
}

TEST(CatalogueSizeText, RoundsAsThePickerShowsIt) {
  // Below 1048576 bytes the size is in whole KB, rounded up: 1500 / 1024 is about 1.46 and reads
  // "2 KB". From there on it is in MB: 2621440 gives "2,5 MB" with a decimal comma, and an exact 1
  // keeps its "1,0", while 15728640 reads "15 MB" with no decimal.
  const std::pair<qint64, const char*> cases[] = {
      {1500, "2 KB"}, {1024, "1 KB"}, {2621440, "2,5 MB"}, {15728640, "15 MB"}, {1048576, "1,0 MB"}};
  for (const auto& [bytes, want] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(catalogueSizeText(bytes), QString::fromUtf8(want));
  }
}

}  // namespace
