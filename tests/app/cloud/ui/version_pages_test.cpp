// The game versions page, its upload page and the new-tab wizard in a real main window under
// Xvfb, reached from the hosting tab with real X clicks and typing, over the real account
// controller and the local test service (TLS on 127.0.0.1): every state of the pages as a
// shot (kept as references), only the newest load applied, deleting with its confirmation and
// a version in use refused, the 50 MiB limit when a jar is chosen and uploaded, a jar that
// cannot be read, and the wizard's choices, size rules and creation.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "account/account_controller.h"
#include "account/ui/account_controls.h"
#include "account_service.h"
#include "base/async.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "cloud/ui/game_versions_page.h"
#include "cloud/ui/new_tab_wizard.h"
#include "cloud_service.h"
#include "cloud_test_support.h"
#include "common/responsiveness.h"
#include "common/service_window_test.h"
#include "common/window_test_support.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/pull_to_refresh.h"
#include "kit/text_block.h"
#include "library/jar_import.h"
#include "notification_service.h"

namespace {

using hometest::settle;
using hometest::toastText;
using hometest::waitUntil;
using windowtest::shootMatching;
using windowtest::shown;
using windowtest::textsUnder;
using windowtest::xclickInView;
using windowtest::xdo;
using windowtest::xtype;

// Turns a UTF-8 literal into a QString, for the Vietnamese texts the pages are compared with.
// Plain ASCII names use QStringLiteral instead.
QString u8(const char* s) { return QString::fromUtf8(s); }

// The picker hands over the files the test chose.
class ChosenFiles final : public PlatformJarPicker {
 public:
  // Both arguments are ignored and the answer is ready at once, so a test sets next before it
  // clicks "pickFile". The same files are handed over again until next is changed.
  QFuture<QList<PickedJarFile>> pickFiles(bool, QString) override {
    ++asked;
    return readyFuture(next);
  }
  QList<PickedJarFile> next;
  // Counts the calls, so a test can tell "the picker was asked and nothing changed" from "the
  // click never reached the button".
  int asked = 0;
};

// A file of that many bytes (sparse, so a big one costs nothing).
QString fileOfSize(const QTemporaryDir& dir, const QString& name, qint64 size) {
  // The file lives in the temporary directory and goes away with it. Opening for writing empties
  // an existing file of that name, and resize then gives the exact length. A failure is recorded
  // but does not stop the test, so the path is returned in either case.
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || !f.resize(size)) ADD_FAILURE() << "cannot make " << path.toStdString();
  return path;
}

// The path for both listing and uploading versions. A hold or a fault set on it therefore touches
// the next upload as well as the next load, which is why the tests clear the fault before they go
// on to a request that must succeed.
const QByteArray kVersions = "/v1/client/emulator-games";

class CloudVersionPages : public windowtest::ServiceWindowTest {
 protected:
  // The account has to exist in the service before open() signs in with it. Its id is kept because
  // tabs and rentals are added to the service by account id.
  void SetUp() override {
    an = accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org")).id;
    ASSERT_NO_FATAL_FAILURE(startAccount());
  }

  // The main window on the hosting tab, signed in, its list loaded.
  void open(QSize size = {900, 760}) {
    // The window is built on the pages of this account controller and the hosting tab is selected
    // before the login, so the list loads with the page already in front. Versions, tabs and
    // rentals the first load should see must be added to the service before open() is called.
    ASSERT_NO_FATAL_FAILURE(showWindow(windowtest::hostingPages(account.get()), size));
    window->shell->selectTab(HomeTab::hosting);
    hometest::await(account->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    // Both conditions are needed: a list that has arrived once says nothing about a load still
    // running, and a page that has not begun to load has no list yet.
    ASSERT_TRUE(waitUntil([&] { return hosting()->tabs().has_value() && !hosting()->isLoading(); }, 20000));
    settle();
  }
  QWidget* root() { return window->host.get(); }
  CloudHostingPage* hosting() { return root()->findChild<CloudHostingPage*>(); }
  template <typename Page>
  Page* top() {
    // Null when the page on top is of another type. The tests use this both ways: to wait until a
    // page has opened and to wait until it has closed.
    return qobject_cast<Page*>(window->stack->top());
  }
  // Opens the page with a real click and gives null if it does not come up in 20 seconds, so
  // callers check the result. The page may still be loading on return; a test that needs the list
  // waits for info() itself.
  GameVersionsPage* openVersions() {
    xclickInView(shown<AppButton>(root(), QStringLiteral("versions")));
    if (!waitUntil([&] { return top<GameVersionsPage>() != nullptr; }, 20000)) return nullptr;
    settle();
    return top<GameVersionsPage>();
  }
  // One version that comes with the plan and two of the user's own, one waiting for review and one
  // rejected with a reason. 1572864 bytes is 1.5 × 1024 × 1024, shown as "1,5 MB". The pending one
  // has size 0 and no screen size, which the list test expects as "240×240" with no file size.
  void addVersions() {
    cloud.addVersion({{"id", "kpah"}, {"name", "kpah 278"}, {"screenWidth", 240}, {"screenHeight", 320},
                      {"midletVersion", "2.7.8"}, {"fileName", "kpah.jar"}, {"size", 1572864}});
    cloud.addVersion({{"id", "mine1"}, {"name", "ninja mod"}, {"own", true}, {"status", "PENDING"},
                      {"fileName", "ninja.jar"}, {"size", 0}});
    cloud.addVersion({{"id", "mine2"}, {"name", "avatar lậu"}, {"own", true}, {"status", "REJECTED"},
                      {"reviewNote", "chứa mã độc"}, {"fileName", "avatar.jar"}, {"size", 2048}});
  }
  // Presses the button with that label in the open dialog. When message is given it receives the
  // dialog's text, title included, for the test to check.
  void confirm(const QString& wantLabel, QString* message = nullptr) {
    windowtest::confirmDialog(root(), wantLabel, message);
  }
  // Looks for the arrow under the top page alone, so a page lower in the stack cannot supply it,
  // and skips arrows that are not visible.
  void back() {
    BackArrowButton* arrow = nullptr;
    for (BackArrowButton* b : window->stack->top()->findChildren<BackArrowButton*>())
      if (b->isVisible()) arrow = b;
    xclickInView(arrow);
    settle();
  }

  cloudtest::ManualTime time;
  // Both service parts are added by member initialisers, which run while the fixture is
  // constructed and so before SetUp starts the account side.
  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
  testservice::CloudService& cloud = addPart<testservice::CloudService>();
  // Filled in by SetUp, so it is empty until then.
  QString an;
  QTemporaryDir files;
  // Takes effect only in a test that hands it to the versions page; otherwise the upload page
  // opens Qt's file dialog.
  ChosenFiles picker;
};

// Checks a long list from three sides: memory growth, the longest pause of the event loop, and
// which row widgets exist at the top, far down and at the end.
TEST_F(CloudVersionPages, FiveThousandVersionsMakeOnlyTheRowsInView) {
  constexpr int kVersionCount = 5000;
  // The ids count up in list order, v0 to v4999, so the number in a row's object name is also its
  // place in the list. The order checks below rest on that.
  for (int i = 0; i < kVersionCount; ++i)
    cloud.addVersion({{"id", "v" + std::to_string(i)}, {"name", "bản số " + std::to_string(i)}, {"screenWidth", 240},
                      {"screenHeight", 320}, {"fileName", "game" + std::to_string(i) + ".jar"}, {"size", 2048}});
  open();
  // Measured after the versions are in the service and the hosting tab is open, so the difference
  // taken later is what opening, loading and rebuilding the versions page adds.
  const qint64 before = windowtest::residentBytes();
  GameVersionsPage* page = openVersions();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->info().has_value(); }, 120000));
  settle();
  // The page's own rebuild of the whole list (a later load that fails keeps it and builds the
  // page again, with a small answer to read): the window keeps turning.
  {
    cloud.failWith(kVersions, testservice::Response::error(500, QStringLiteral("OOPS"), u8("lỗi")));
    // The probe is made just before the load and read after settle(), so it covers both the failed
    // answer and the rebuild that follows it.
    windowtest::EventLoopProbe rebuilding;
    hometest::await(page->load(), 60000);
    settle();
    EXPECT_LT(rebuilding.longestGapMs(), 2000);
    // The failed load must leave the earlier 5,000 entries in place; without them the rebuild just
    // timed would have been of an empty list.
    EXPECT_EQ(page->info()->available.size(), kVersionCount);
    cloud.clearFault(kVersions);
  }
  // 300 shifted left by 20 bits is 300 MiB, or 314,572,800 bytes. The qint64 keeps the subtraction
  // and the limit in 64 bits.
  EXPECT_LT(windowtest::residentBytes() - before, qint64(300) << 20);
  // Lists the row widgets that exist now, in list order. isHidden() is true just for a row that
  // was itself hidden, so a row that exists but lies outside the visible part still counts, as it
  // should when the question is how many were made.
  auto madeRows = [&] {
    QStringList names;
    for (QWidget* row : page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^version-"))))
      if (!row->isHidden()) names << row->objectName();
    // "version-v" has nine characters, so mid(9) is the number. Comparing numbers puts v9 before
    // v10, where comparing text would put v10 before v2. The sort is needed because findChildren
    // follows the widget tree, not the place on the page.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.mid(9).toInt() < b.mid(9).toInt(); });
    return names;
  };
  // Having info() does not mean the rows are there yet, so the test waits for the first of them
  // before it counts.
  ASSERT_TRUE(waitUntil([&] { return !madeRows().isEmpty(); }, 20000));
  settle();
  QStringList rows = madeRows();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_LT(rows.size(), 60);
  EXPECT_EQ(rows.first(), QStringLiteral("version-v0"));
  // The service sent "bản số 0"; the page shows names with each word capitalised, and the expected
  // texts in these tests are written that way.
  EXPECT_TRUE(textsUnder(shown<QWidget>(page, QStringLiteral("version-v0"))).contains(u8("Bản Số 0")));
  windowtest::grabShot(root(), QStringLiteral("versions-many"));
  // Held by pointer so that a fresh probe can replace it later, giving each of the two scrolls its
  // own longest pause.
  auto scrolling = std::make_unique<windowtest::EventLoopProbe>();

  // Far down: the rows there are made, the first ones are gone.
  auto* pull = qobject_cast<PullToRefresh*>(page->scroller());
  ASSERT_NE(pull, nullptr);
  QAbstractScrollArea* area = pull->scrollArea();
  ASSERT_NE(area, nullptr);
  // Three quarters of the range would be near row 3,750 if the rows filled it evenly. The check
  // below asks just for a first row past 2,500, which leaves room for the cards above the list and
  // for row heights.
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() * 3 / 4);
  settle();
  rows = madeRows();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_LT(rows.size(), 60);
  EXPECT_FALSE(rows.contains(QStringLiteral("version-v0")));
  const int first = rows.first().mid(9).toInt();
  // The rows must follow one another without a gap or a repeat: if the first is 3740, the next has
  // to be 3741, and so on.
  for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], QStringLiteral("version-v%1").arg(first + i));
  EXPECT_GT(first, kVersionCount / 2);
  EXPECT_LT(scrolling->longestGapMs(), 2000);
  windowtest::grabShot(root(), QStringLiteral("versions-many-far"));
  scrolling = std::make_unique<windowtest::EventLoopProbe>();
  // Scrolled to the end twice, because laying out the rows down there can change the maximum. The
  // second call reads it again and reaches the true end.
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  settle();
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  settle();
  EXPECT_TRUE(madeRows().contains(QStringLiteral("version-v4999")));
  EXPECT_LT(scrolling->longestGapMs(), 2000);
}

// Takes one page through loading, first failure, full list, later failure, empty list and narrow
// window. Each state is brought about from the service's side with a hold or a fault.
TEST_F(CloudVersionPages, EveryStateOfTheVersionsPage) {
  addVersions();
  open();
  // Set before the page opens so that its very first request is caught. The page then stays in its
  // loading state for as long as the shot needs.
  server.hold(kVersions);
  GameVersionsPage* page = openVersions();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount(kVersions) == 1; }, 20000));
  ASSERT_NE(shown<QWidget>(page, QStringLiteral("loading")), nullptr);
  shootMatching(root(), QStringLiteral("versions-loading"));

  // The first load fails: the panel with the service's message and "Thử Lại".
  cloud.failWith(kVersions, testservice::Response::error(503, QStringLiteral("BUSY"), u8("máy chủ đang bảo trì")));
  server.release(kVersions);
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(page, QStringLiteral("retry")) != nullptr; }, 20000));
  EXPECT_TRUE(textsUnder(page).contains(u8("Chưa Tải Được Phiên Bản Game")));
  EXPECT_TRUE(textsUnder(page).contains(u8("Máy Chủ Đang Bảo Trì")));
  shootMatching(root(), QStringLiteral("versions-failed"));

  // Retry: the upload card, the user's own with their review states, the usable ones.
  cloud.clearFault(kVersions);
  // Set before the retry, so the answer that builds the list is made with it on. The limits line
  // checked below ends with the words for immediate approval.
  cloud.autoApprove = true;
  xclickInView(shown<AppButton>(page, QStringLiteral("retry")));
  ASSERT_TRUE(waitUntil([&] { return page->info().has_value(); }, 20000));
  settle();
  ASSERT_NE(shown<QWidget>(page, QStringLiteral("uploadCard")), nullptr);
  EXPECT_EQ(shown<TextBlock>(page, QStringLiteral("uploadLimits"))->text(),
            u8("File .jar Tối Đa 50MB · Màn Tối Đa 800×800 · Bản An Toàn Duyệt Ngay"));
  QWidget* mine = shown<QWidget>(page, QStringLiteral("mine"));
  ASSERT_NE(mine, nullptr);
  const QStringList mineTexts = textsUnder(mine);
  EXPECT_TRUE(mineTexts.contains(u8("Ninja Mod")));
  EXPECT_TRUE(mineTexts.contains(u8("ninja.jar · 240×240"))) << mineTexts.join(u'|').toStdString();  // no size for 0
  EXPECT_TRUE(mineTexts.contains(u8("Lý Do: Chứa Mã Độc")));
  // Two own versions, so two review states and two delete buttons.
  EXPECT_EQ(mine->findChildren<StatusPill*>().size(), 2);
  EXPECT_EQ(mine->findChildren<AppButton*>(QStringLiteral("deleteVersion")).size(), 2);
  QWidget* available = shown<QWidget>(page, QStringLiteral("available"));
  ASSERT_NE(available, nullptr);
  const QStringList usable = textsUnder(available);
  EXPECT_TRUE(usable.contains(u8("kpah.jar · 1,5 MB · 240×320 · 2.7.8")));
  EXPECT_TRUE(usable.contains(u8("Có Sẵn Trong Gói")));
  // The user's own versions are listed among the usable ones as well, marked as theirs. Deleting
  // is offered in the "mine" card alone, which is what the last check here holds.
  EXPECT_TRUE(usable.contains(u8("Bản Của Bạn")));
  EXPECT_TRUE(available->findChildren<AppButton*>(QStringLiteral("deleteVersion")).isEmpty());
  shootMatching(root(), QStringLiteral("versions-list"));

  // A later failure keeps the list and shows nothing.
  cloud.failWith(kVersions, testservice::Response::error(500, QStringLiteral("OOPS"), u8("lỗi")));
  hometest::await(page->load());
  settle();
  EXPECT_NE(shown<QWidget>(page, QStringLiteral("mine")), nullptr);
  // The failure panel belongs to a first load with nothing to show. With a list on screen it must
  // not come back.
  EXPECT_EQ(shown<QWidget>(page, QStringLiteral("loadFailed")), nullptr);
  cloud.clearFault(kVersions);

  // Nothing usable, uploads off.
  cloud.failWith(kVersions, testservice::Response::data({{"available", Json::array()}, {"allowUploads", false}}));
  hometest::await(page->load());
  settle();
  EXPECT_EQ(shown<QWidget>(page, QStringLiteral("uploadCard")), nullptr);
  EXPECT_EQ(shown<QWidget>(page, QStringLiteral("mine")), nullptr);
  EXPECT_NE(shown<TextBlock>(page, QStringLiteral("noVersions")), nullptr);
  shootMatching(root(), QStringLiteral("versions-none"));
  cloud.clearFault(kVersions);
  // Brings the real list back before the window is narrowed, so the last shot shows full rows at
  // 380 pixels and not the empty page.
  hometest::await(page->load());
  window->host->resize(380, 760);
  shootMatching(root(), QStringLiteral("versions-list-narrow"));
}

// Two loads on their way: the older answering last does not replace the newer list.
TEST_F(CloudVersionPages, OnlyTheNewestLoadIsApplied) {
  cloud.addVersion({{"id", "old"}, {"name", "bản cũ"}});
  open();
  GameVersionsPage* page = openVersions();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->info().has_value(); }, 20000));
  server.hold(kVersions);
  QFuture<void> older = page->load();
  // Waiting for the first request to be held before starting the second fixes their order: index 0
  // is the older load, index 1 the newer.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount(kVersions) == 1; }, 20000));
  QFuture<void> newer = page->load();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount(kVersions) == 2; }, 20000));
  // Added while both requests wait. Since answers are made at release, the newer one lists two
  // versions.
  cloud.addVersion({{"id", "new"}, {"name", "bản mới"}});
  server.releaseAt(kVersions, 1);
  hometest::await(newer);
  ASSERT_EQ(page->info()->available.size(), 2);
  // The older one is answered now, without the new version.
  Json kept = cloud.versions();
  // Left alone, the older request would now be answered with both versions and the test could not
  // tell whether it was applied. Planting an answer with the first version alone makes a wrong
  // replacement visible as a list of one.
  cloud.failWith(kVersions, testservice::Response::data({{"available", Json::array({kept[0]})}}));
  server.releaseAt(kVersions, 0);
  hometest::await(older);
  settle();
  EXPECT_EQ(page->info()->available.size(), 2);
  EXPECT_TRUE(textsUnder(page).contains(u8("Bản Mới")));
  // The older load finishing last must not leave the page marked as loading either.
  EXPECT_FALSE(page->isLoading());
  server.release(kVersions);
}

// Covers both outcomes of a delete: a free version goes and the list is loaded again, while one
// used by a tab is refused and the list is left alone.
TEST_F(CloudVersionPages, DeletingAsksFirstAndAVersionInUseIsRefused) {
  addVersions();
  // The tab refers to mine2 by its game id, which is what makes the service refuse to delete that
  // version. mine1 has no tab and can go.
  cloud.addTab(an, {{"id", "t1"}, {"number", 1}, {"game", {{"id", "mine2"}}}, {"rental", Json::object()}});
  open();
  GameVersionsPage* page = openVersions();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->info().has_value(); }, 20000));
  settle();
  QWidget* pending = shown<QWidget>(page, QStringLiteral("version-mine1"));
  ASSERT_NE(pending, nullptr);
  // Searched inside the row, since the delete buttons of all own versions share one object name.
  xclickInView(shown<AppButton>(pending, QStringLiteral("deleteVersion")));
  QString message;
  confirm(u8("Xóa"), &message);
  EXPECT_TRUE(message.contains(u8("Xóa Bản Game?")));
  EXPECT_TRUE(message.contains(u8("Xóa Ninja Mod Khỏi Danh Sách Bản Của Bạn. Tab Đang Dùng Bản Này Thì Không Xóa Được.")));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Xóa Ninja Mod"); }, 20000));
  // The toast alone does not show that the list was refreshed, so the test also waits for the own
  // versions to drop from two to one.
  ASSERT_TRUE(waitUntil([&] { return page->info() && page->info()->mine.size() == 1; }, 20000));
  EXPECT_EQ(cloud.deletedVersions(), QList<QString>{QStringLiteral("mine1")});

  // The one a tab runs: the service refuses, the list stays as it is.
  const int loads = server.countFor(kVersions);
  settle();
  xclickInView(shown<AppButton>(shown<QWidget>(page, QStringLiteral("version-mine2")), QStringLiteral("deleteVersion")));
  confirm(u8("Xóa"));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Tab Đang Dùng Bản Này"); }, 20000));
  shootMatching(root(), QStringLiteral("versions-delete-refused"));
  EXPECT_EQ(server.countFor(kVersions), loads);

  // Leaving the page refreshes the hosting list in full.
  const int lists = server.countFor("/v1/client/tabs");
  back();
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/client/tabs") > lists && !hosting()->isLoading(); }, 20000));
}

// Walks one upload form from empty to sent: an unreadable file, a file one byte too big, a good
// file, wrong sizes, a refusal by the service, and a file exactly at the limit.
TEST_F(CloudVersionPages, UploadChecksTheFileAndSendsIt) {
  // Set before the pages load, so that the hint and the size check both work with 640×640.
  cloud.maxScreen = {{"width", 640}, {"height", 640}};
  open();
  GameVersionsPage* versions = openVersions();
  ASSERT_NE(versions, nullptr);
  // Has to be done before the upload page is opened, as that page gets its picker from the
  // versions page.
  versions->setJarPickerForTesting(&picker);
  ASSERT_TRUE(waitUntil([&] { return versions->info().has_value(); }, 20000));
  settle();
  xclickInView(shown<GradientButton>(versions, QStringLiteral("openUpload")));
  ASSERT_TRUE(waitUntil([&] { return top<UploadVersionPage>() != nullptr; }, 20000));
  settle();
  UploadVersionPage* page = top<UploadVersionPage>();
  auto* width = shown<PixelField>(page, QStringLiteral("width"));
  auto* height = shown<PixelField>(page, QStringLiteral("height"));
  auto* name = shown<AccountTextField>(page, QStringLiteral("versionName"));
  auto* upload = shown<GradientButton>(page, QStringLiteral("upload"));
  // These widgets are kept for the whole form, so the test relies on the page updating them in
  // place. They belong to the upload page and are not touched after it closes.
  ASSERT_TRUE(width && height && name && upload);
  EXPECT_EQ(width->text(), QStringLiteral("330"));
  EXPECT_EQ(height->text(), QStringLiteral("350"));
  EXPECT_EQ(shown<TextBlock>(page, QStringLiteral("fileText"))->text(), u8("Chưa Chọn File — Tối Đa 50MB"));
  EXPECT_EQ(shown<TextBlock>(page, QStringLiteral("sizeHint"))->text(),
            u8("Cỡ Màn Hình Của Game — Tối Thiểu 330×350, Tối Đa 640×640 Theo Gói"));
  // The size is already valid here and no file is chosen, so the missing file is enough to keep
  // the button off.
  EXPECT_FALSE(upload->hasAction());
  shootMatching(root(), QStringLiteral("upload-empty"));

  // A jar that cannot be read: nothing changes.
  const QString gone = files.filePath(QStringLiteral("gone.jar"));
  picker.next = {PickedJarFile{QStringLiteral("gone.jar"), gone, {}, gone}};
  xclickInView(shown<AppButton>(page, QStringLiteral("pickFile")));
  settle();
  EXPECT_EQ(picker.asked, 1);
  EXPECT_EQ(shown<TextBlock>(page, QStringLiteral("fileText"))->text(), u8("Chưa Chọn File — Tối Đa 50MB"));
  EXPECT_EQ(page->error(), std::nullopt);

  // One byte over 50 MiB: the banner names its size, the name comes from the ".JAR" file and the
  // button stays off.
  const QString over = fileOfSize(files, QStringLiteral("Ninja School.JAR"), kMaxUploadBytes + 1);
  picker.next = {PickedJarFile{QStringLiteral("Ninja School.JAR"), over, {}, over}};
  xclickInView(shown<AppButton>(page, QStringLiteral("pickFile")));
  ASSERT_TRUE(waitUntil([&] { return page->error().has_value(); }, 20000));
  settle();
  EXPECT_EQ(shown<ErrorBanner>(page, QStringLiteral("uploadError"))->text(), u8("File Quá Lớn (50,0 MB) — Tối Đa 50MB"));
  // The ending is cut without regard to case: "Ninja School.JAR" gives "Ninja School".
  EXPECT_EQ(name->text(), QStringLiteral("Ninja School"));
  EXPECT_FALSE(upload->hasAction());
  shootMatching(root(), QStringLiteral("upload-too-large"));

  // A typed name stays when another file is chosen; the form then passes.
  xtype(name->edit(), QStringLiteral("Ban Cua Toi"));
  // 1,025 bytes is just over one KB and is shown as "2 KB", so sizes in KB are rounded up.
  const QString small = fileOfSize(files, QStringLiteral("small.jar"), 1025);
  picker.next = {PickedJarFile{QStringLiteral("small.jar"), small, {}, small}};
  xclickInView(shown<AppButton>(page, QStringLiteral("pickFile")));
  ASSERT_TRUE(waitUntil([&] { return !page->error().has_value(); }, 60000));
  settle();
  EXPECT_EQ(name->text(), QStringLiteral("Ban Cua Toi"));
  EXPECT_EQ(shown<TextBlock>(page, QStringLiteral("fileText"))->text(), u8("small.jar · 2 KB"));
  EXPECT_TRUE(upload->hasAction());
  EXPECT_EQ(shown<AppButton>(page, QStringLiteral("pickFile"))->label(), u8("Đổi File"));

  // Sizes as typed: over the plan's largest, under the smallest, then back.
  xtype(width->edit(), QStringLiteral("641"));
  // The height is still 350, so the width alone decides: 641 is one over the plan's 640, and 329
  // further down is one under the smallest width of 330. Both sit right at the edge of the allowed
  // range.
  EXPECT_FALSE(upload->hasAction());
  EXPECT_EQ(page->validate(), u8("Vượt Màn Tối Đa 640×640 Của Gói"));
  xtype(width->edit(), QStringLiteral("329"));
  EXPECT_EQ(page->validate(), u8("Màn Hình Tối Thiểu 330×350"));
  // 400 stays in the form from here on and is the width the stored version must have at the end.
  xtype(width->edit(), QStringLiteral("400"));
  EXPECT_TRUE(upload->hasAction());

  // Refused with a field message for the height only.
  const Json envelope = {{"success", false},
                         {"error", {{"code", "VALIDATION"}, {"message", "dữ liệu sai"},
                                    {"details", {{"fields", {{"screenHeight", "quá cao"}}}}}}}};
  // The form passes its own check, so the refusal comes from the service. The page is expected to
  // put the field's label in front of the field's message, not to show the general one.
  cloud.failWith(kVersions, testservice::Response{422, QByteArray::fromStdString(envelope.dump())});
  xclickInView(upload);
  ASSERT_TRUE(waitUntil([&] { return page->error() == u8("Cao: Quá Cao"); }, 120000));
  settle();
  // After a refusal the form must be ready for another try: not uploading, not busy, and with the
  // button on again.
  EXPECT_FALSE(page->isUploading());
  EXPECT_FALSE(upload->isBusy());
  EXPECT_TRUE(upload->hasAction());
  shootMatching(root(), QStringLiteral("upload-refused"));
  cloud.clearFault(kVersions);

  // Exactly 50 MiB passes.
  const QString edge = fileOfSize(files, QStringLiteral("edge.jar"), kMaxUploadBytes);
  // Choosing another file also removes the banner left by the refusal, which is what the first
  // wait below looks for.
  picker.next = {PickedJarFile{QStringLiteral("edge.jar"), edge, {}, edge}};
  xclickInView(shown<AppButton>(page, QStringLiteral("pickFile")));
  ASSERT_TRUE(waitUntil([&] { return !page->error().has_value(); }, 60000));
  ASSERT_TRUE(waitUntil([&] { return shown<TextBlock>(page, QStringLiteral("fileText"))->text() == u8("edge.jar · 50,0 MB"); }, 60000));
  EXPECT_TRUE(upload->hasAction());

  // Sent: the page closes, the versions page says so and shows the new one.
  xclickInView(upload);
  // Compared with the pointer from before, so it must be the same versions page coming back to the
  // top and not a new one.
  ASSERT_TRUE(waitUntil([&] { return top<GameVersionsPage>() == versions; }, 120000));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Tải Lên — Chờ Admin Duyệt"); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return versions->info() && versions->info()->mine.size() == 1; }, 20000));
  // The size and the width are read from the reloaded list, which shows that the values typed and
  // chosen in the form reached the service and came back.
  EXPECT_EQ(versions->info()->mine[0].size, kMaxUploadBytes);
  EXPECT_EQ(versions->info()->mine[0].screenWidth, 400);
  // The refused one never reached the store of uploads.
  ASSERT_EQ(cloud.uploads().size(), 1);
  EXPECT_TRUE(cloud.uploads()[0].body.contains("filename=\"edge.jar\""));
  shootMatching(root(), QStringLiteral("versions-after-upload"));
}

// Without a picker handed in, the upload page asks Qt's file dialog; a path typed there is the
// chosen jar.
TEST_F(CloudVersionPages, TheFileDialogChoosesTheJar) {
  open();
  GameVersionsPage* versions = openVersions();
  ASSERT_NE(versions, nullptr);
  ASSERT_TRUE(waitUntil([&] { return versions->info().has_value(); }, 20000));
  settle();
  xclickInView(shown<GradientButton>(versions, QStringLiteral("openUpload")));
  ASSERT_TRUE(waitUntil([&] { return top<UploadVersionPage>() != nullptr; }, 20000));
  settle();
  UploadVersionPage* page = top<UploadVersionPage>();
  const QString jar = fileOfSize(files, QStringLiteral("Game Hay.JAR"), 3000);
  xclickInView(shown<AppButton>(page, QStringLiteral("pickFile")));
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // The dialog is a window of its own and not a child of the main window's host, so it is looked
    // for by name among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("jarFileDialog") && w->isVisible()) dialog = w;
    return dialog != nullptr;
  }, 20000));
  // The typing below goes to whichever window has the keyboard focus, so it must wait until the
  // dialog is active or the path would land elsewhere.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  settle();
  // A pause of 15 ms between keys. The path goes in as a whole, directory included, and Return
  // then accepts the dialog.
  xdo({"type", "--delay", "15", jar});
  xdo({"key", "Return"});
  // 3,000 bytes is about 2.9 KB, rounded up to "3 KB".
  ASSERT_TRUE(waitUntil([&] { return shown<TextBlock>(page, QStringLiteral("fileText"))->text() == u8("Game Hay.JAR · 3 KB"); }, 30000));
  EXPECT_EQ(shown<AccountTextField>(page, QStringLiteral("versionName"))->text(), QStringLiteral("Game Hay"));
  EXPECT_TRUE(shown<GradientButton>(page, QStringLiteral("upload"))->hasAction());
}

// A service that lists 5,000 versions: the page shows them all and stays usable.
TEST_F(CloudVersionPages, FiveThousandVersions) {
  // Even numbers are the user's own, which makes 2,500 of them. The sizes run from 0 to 4,999,000
  // bytes, and no screen size is given.
  for (int i = 0; i < 5000; ++i)
    cloud.addVersion({{"id", "v" + std::to_string(i)}, {"name", "game " + std::to_string(i)}, {"own", i % 2 == 0},
                      {"size", i * 1000}});
  open();
  GameVersionsPage* page = openVersions();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->info().has_value(); }, 120000));
  settle();
  EXPECT_EQ(page->info()->available.size(), 5000);
  EXPECT_EQ(page->info()->mine.size(), 2500);
  // Only the rows near the view are made: the last one once the page is scrolled to its end.
  auto* pull = qobject_cast<PullToRefresh*>(page->scroller());
  ASSERT_NE(pull, nullptr);
  // Repeated because the maximum can move as rows near the end are made; each pass starts from the
  // value as it stands then.
  for (int i = 0; i < 3; ++i) {
    pull->scrollArea()->verticalScrollBar()->setValue(pull->scrollArea()->verticalScrollBar()->maximum());
    settle();
  }
  // 4999 is odd and so not one of the user's own. Its row can come from the usable list alone,
  // which makes finding it proof that this list's end was reached.
  EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("version-v4999")), nullptr);
  back();
  // Leaving such a long list also has to finish, with its widgets gone from the top of the stack,
  // and is given up to a minute.
  ASSERT_TRUE(waitUntil([&] { return top<GameVersionsPage>() == nullptr; }, 60000));
}

// Keeps the account, services and helpers of the versions tests and adds rentals and the way into
// the wizard. The tests of the base class are not run again for it.
class NewTabWizardPages : public CloudVersionPages {
 protected:
  // One rental with both slots taken and one with 1 of 3 used, so just one can be chosen. The
  // version "small" is under the smallest screen of 330×350 and "mid" is within the limits, so the
  // two show both ways a version fills the size.
  void addChoices() {
    cloud.addRental(an, {{"id", "full"}, {"number", 1}, {"planName", "Gói Thường"}, {"state", "ACTIVE"},
                         {"tabCount", 2}, {"slots", 2}});
    cloud.addRental(an, {{"id", "free"}, {"number", 2}, {"planName", "Gói Vip"}, {"state", "ACTIVE"}, {"tabCount", 1},
                         {"slots", 3}, {"endsAt", "2026-03-03T07:05:00"}, {"plan", {{"maxScreenWidth", 800}, {"maxScreenHeight", 800}}}});
    cloud.addVersion({{"id", "small"}, {"name", "kpah"}, {"screenWidth", 240}, {"screenHeight", 240}});
    cloud.addVersion({{"id", "mid"}, {"name", "ninja"}, {"screenWidth", 400}, {"screenHeight", 500}, {"own", true},
                      {"midletVersion", "1.2"}});
  }
  // The button's name is passed in because it differs: "newTab" when the hosting page lists tabs,
  // "openNewTab" in its empty state.
  NewTabWizard* openWizard(const QString& button) {
    xclickInView(shown<GradientButton>(root(), button));
    if (!waitUntil([&] { return top<NewTabWizard>() != nullptr; }, 20000)) return nullptr;
    settle();
    return top<NewTabWizard>();
  }
};

TEST_F(NewTabWizardPages, ChoicesFillTheSizeUntilItIsTyped) {
  addChoices();
  // With one tab present the hosting page shows its list, and the tab created at the end makes the
  // count two.
  cloud.addTab(an, {{"id", "t1"}, {"number", 1}, {"name", "Cũ"}, {"rental", Json::object()}});
  open();
  NewTabWizard* page = openWizard(QStringLiteral("newTab"));
  ASSERT_NE(page, nullptr);
  // Only the rental with a free slot, chosen at first; no version yet.
  EXPECT_EQ(shown<ChoiceTile>(page, QStringLiteral("rental-full")), nullptr);
  ChoiceTile* rental = shown<ChoiceTile>(page, QStringLiteral("rental-free"));
  ASSERT_NE(rental, nullptr);
  EXPECT_TRUE(rental->isSelected());
  EXPECT_EQ(rental->titleText()->text(), u8("Gói #2 — Gói Vip"));
  EXPECT_EQ(rental->subtitleText()->text(), u8("Đã Mở 1/3 Tab · Hết Hạn 07:05 03/03/2026"));
  EXPECT_EQ(page->selectedVersion(), nullptr);
  auto* width = shown<PixelField>(page, QStringLiteral("width"));
  auto* height = shown<PixelField>(page, QStringLiteral("height"));
  auto* line = shown<TextBlock>(page, QStringLiteral("sizeLine"));
  auto* submit = shown<GradientButton>(page, QStringLiteral("openTab"));
  ASSERT_TRUE(width && height && line && submit);
  EXPECT_EQ(width->text(), QStringLiteral("330"));
  EXPECT_EQ(height->text(), QStringLiteral("350"));
  EXPECT_EQ(line->text(), u8("Tối Thiểu 330×350 · Tối Đa 800×800 Theo Gói"));
  // The rental is chosen and 330×350 is valid, so the version not yet chosen is what keeps the
  // button off.
  EXPECT_FALSE(submit->hasAction());
  // There is nothing to go back to while the size has not been typed, so the reset button is not
  // shown.
  EXPECT_EQ(shown<AppButton>(page, QStringLiteral("resetSize")), nullptr);
  shootMatching(root(), QStringLiteral("wizard-start"));

  xclickInView(shown<ChoiceTile>(page, QStringLiteral("version-mid")));
  EXPECT_EQ(width->text(), QStringLiteral("400"));
  EXPECT_EQ(height->text(), QStringLiteral("500"));
  EXPECT_TRUE(submit->hasAction());
  EXPECT_EQ(shown<ChoiceTile>(page, QStringLiteral("version-mid"))->subtitleText()->text(),
            u8("Mặc Định 400×500 · 1.2 · Bản Của Bạn"));

  // Typed: a choice no longer touches the fields, the size line names the problem.
  xtype(width->edit(), QStringLiteral("95"));
  EXPECT_TRUE(page->sizeEdited());
  EXPECT_EQ(line->text(), u8("Mỗi Chiều Từ 96 Đến 800 Px"));
  // The choice itself still counts: "small" becomes the game that is sent later, while the size
  // stays 95×500 as typed.
  xclickInView(shown<ChoiceTile>(page, QStringLiteral("version-small")));
  EXPECT_EQ(width->text(), QStringLiteral("95"));
  EXPECT_EQ(height->text(), QStringLiteral("500"));
  ASSERT_NE(shown<AppButton>(page, QStringLiteral("resetSize")), nullptr);
  shootMatching(root(), QStringLiteral("wizard-size-typed"));
  // Pressing "Mở Tab" with it repeats it in the banner and sends nothing.
  xclickInView(submit);
  ASSERT_NE(shown<ErrorBanner>(page, QStringLiteral("wizardError")), nullptr);
  EXPECT_EQ(shown<ErrorBanner>(page, QStringLiteral("wizardError"))->text(), u8("Mỗi Chiều Từ 96 Đến 800 Px"));
  EXPECT_TRUE(cloud.creations().isEmpty());
  // Back to the version's size: 240 × 240 becomes the smallest, 330 × 350.
  xclickInView(shown<AppButton>(page, QStringLiteral("resetSize")));
  EXPECT_EQ(width->text(), QStringLiteral("330"));
  EXPECT_EQ(height->text(), QStringLiteral("350"));
  EXPECT_FALSE(page->sizeEdited());
  EXPECT_EQ(shown<AppButton>(page, QStringLiteral("resetSize")), nullptr);
  xtype(height->edit(), QString());
  EXPECT_EQ(line->text(), u8("Nhập Rộng Và Cao (Số Nguyên)"));
  // 200 lies within 96 to 800, so this time the 330×350 minimum is the rule that is named.
  xtype(height->edit(), QStringLiteral("200"));
  EXPECT_EQ(line->text(), u8("Tối Thiểu 330×350"));
  // Makes the size valid again; without it the presses below would stop at the form and send
  // nothing.
  xtype(height->edit(), QStringLiteral("350"));

  // An answer that is no tab: the banner, the form as it was, busy cleared.
  xtype(shown<AccountTextField>(page, QStringLiteral("tabName"))->edit(), QStringLiteral("  Nick Chinh "));
  // An array where the wizard expects a tab object. The request itself succeeds, so this tests how
  // the answer is read and not how a refusal is shown.
  cloud.createAnswer = Json::array();
  xclickInView(submit);
  ASSERT_TRUE(waitUntil([&] { return page->error() == u8("Máy Chủ Trả Dữ Liệu Lạ."); }, 20000));
  settle();
  EXPECT_FALSE(page->isBusy());
  EXPECT_TRUE(submit->hasAction());
  shootMatching(root(), QStringLiteral("wizard-bad-answer"));

  // Created: the hosting page says so and shows it.
  cloud.createAnswer.reset();
  xclickInView(submit);
  ASSERT_TRUE(waitUntil([&] { return top<NewTabWizard>() == nullptr; }, 20000));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Mở Tab Nick Chinh — Mở Màn Hình Để Đăng Nhập Game Lần Đầu"); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return hosting()->tabs() && hosting()->tabs()->size() == 2; }, 20000));
  // The form was submitted twice, so the newest creation is the one to look at.
  const Json body = cloud.creations().constLast();
  // Compared as text, which fixes the exact set of fields and their order, so an extra or a
  // missing field fails the test too.
  EXPECT_EQ(body.dump(), R"({"rentalId":"free","gameId":"small","name":"Nick Chinh","screenWidth":330,"screenHeight":350})");
}

// The user has a rental, but its single slot is taken, and there are no versions. The wizard still
// opens, explains both gaps and cannot be submitted.
TEST_F(NewTabWizardPages, NothingToChooseKeepsTheButtonOff) {
  cloud.addRental(an, {{"id", "full"}, {"number", 1}, {"planName", "Gói"}, {"state", "ACTIVE"}, {"tabCount", 1}, {"slots", 1}});
  open();
  // The empty list says what the wizard will say: no rental has a free slot.
  ASSERT_TRUE(waitUntil([&] { return shown<QWidget>(root(), QStringLiteral("noTabs")) != nullptr; }, 20000));
  const QStringList empty = textsUnder(shown<QWidget>(root(), QStringLiteral("noTabs")));
  EXPECT_TRUE(empty.contains(u8("Không Còn Gói Nào Trống Slot — Thuê Thêm Trên Web"))) << empty.join(u'|').toStdString();
  // The other text for an empty list invites the user to open a tab, which would be wrong with no
  // slot free, so it must not appear.
  EXPECT_FALSE(empty.contains(u8("Gói Của Bạn Còn Chỗ — Mở Tab Mới Để Bắt Đầu Treo Game")));
  NewTabWizard* page = openWizard(QStringLiteral("openNewTab"));
  ASSERT_NE(page, nullptr);
  // Each note whole, with room between it and its card's edges.
  for (const char* name : {"noRentals", "noVersions"}) {
    // Puts the note's name into a failure message, since both turns of the loop run the same
    // checks.
    SCOPED_TRACE(name);
    TextBlock* note = shown<TextBlock>(page, QString::fromLatin1(name));
    ASSERT_NE(note, nullptr);
    // heightForWidth is the height the wrapped text needs at its present width. A smaller widget
    // would cut off its last lines.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    // Climbs from the note through its parents to the card around it. The loop ends at a card or
    // at null, so after the check below the cast to SectionCard holds.
    QWidget* cardOf = note;
    while (cardOf && !qobject_cast<SectionCard*>(cardOf)) cardOf = cardOf->parentWidget();
    ASSERT_NE(cardOf, nullptr);
    QWidget* cardBox = static_cast<SectionCard*>(cardOf)->card();
    // The note may sit several widgets deep, so its corner is mapped into the card's own
    // coordinates before the edges are compared.
    const QRect box(note->mapTo(cardBox, QPoint()), note->size());
    const QRect card = cardBox->rect();
    EXPECT_GE(box.left() - card.left(), 12);
    // QRect::right() is the last pixel inside, one less than left plus width. Both sides are read
    // the same way, so the difference is the real gap, at least 12 pixels.
    EXPECT_GE(card.right() - box.right(), 12);
  }
  EXPECT_NE(shown<TextBlock>(page, QStringLiteral("noVersions")), nullptr);
  // With no rental to choose there is no plan limit either, so the line names just the minimum.
  EXPECT_EQ(shown<TextBlock>(page, QStringLiteral("sizeLine"))->text(), u8("Điền Sẵn Theo Phiên Bản — Tối Thiểu 330×350"));
  EXPECT_FALSE(shown<GradientButton>(page, QStringLiteral("openTab"))->hasAction());
  shootMatching(root(), QStringLiteral("wizard-nothing"));
  // Leaving gives no tab: no toast, no refresh.
  const int lists = server.countFor("/v1/client/tabs");
  back();
  // Gives a refresh the time to be sent if leaving had started one; without it the equal count
  // below would prove nothing.
  settle();
  EXPECT_EQ(top<NewTabWizard>(), nullptr);
  EXPECT_EQ(server.countFor("/v1/client/tabs"), lists);
}

}  // namespace
