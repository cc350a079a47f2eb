// Toasts with a manual clock, the confirmation dialog, site pages without a browser, and the
// import question and summary.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/common/stand_in_account_controller.h"
#include "base/app_clock.h"
#include "shell/site_url.h"
#include "kit/app_scope.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "library/library_store.h"
#include "library/ui/import_dialogs.h"
#include "library/ui/library_imports.h"
#include "kit/overlay_host.h"
#include "shell/ui/site_pages.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "startup/app_services.h"

namespace {

// A window's root overlay with one page, the services scope and a manual clock.
class Window : public ::testing::Test {
 protected:
  // The clock is replaced first, so a toast or dialog opened later takes its timers from the
  // manual clock. The page has no parent until setBase() hands it to the host; the tests then pass
  // that page to showToast(), showConfirmDialog() and the others as the place to start from.
  void SetUp() override {
    setAppClockForTesting(&clock);
    services.account = &account;
    AppScope::attach(&host, &services);
    page = new QWidget();
    host.setBase(page);
    host.resize(800, 600);
    host.show();
  }
  // Runs before the members are destroyed, so the clock is still alive while the toast views are
  // deleted.
  void TearDown() override {
    // Views go first, so no timer of the manual clock survives it.
    qDeleteAll(host.findChildren<ToastView*>(Qt::FindDirectChildrenOnly));
    // The clock is installed as a plain pointer to a member of this fixture, so it must be taken
    // out before the fixture goes.
    setAppClockForTesting(nullptr);
  }
  // Searches the whole tree under the host, by object name when one is given, and gives null when
  // nothing matches. A closed dialog that still waits for its deferred deletion can match too,
  // which is why tests that open a second dialog flush those deletions first.
  template <typename T>
  T* find(const char* name = nullptr) {
    return name ? host.findChild<T*>(QString::fromLatin1(name)) : host.findChild<T*>();
  }

  // Members are destroyed in reverse order, so the host and its widgets go before the services,
  // the account and the clock they point to.
  ManualClock clock;
  StandInAccountController account;
  AppServices services;
  OverlayHost host;
  QWidget* page = nullptr;
};

using Toasts = Window;

// Timeline in clock time: the first toast shows at 0, the second at 1000. The first is gone at
// 1180, the second starts to fade at 4000 and is gone at 4180.
TEST_F(Toasts, ASecondToastFadesTheFirstOutAtOnce) {
  showToast(page, QStringLiteral("Đã Lưu"));
  // Keeping the shared pointer lets the test look at this toast after another one has become the
  // current one.
  std::shared_ptr<ActiveToast> first = currentToast();
  ASSERT_TRUE(first);
  // No type was passed, so this also pins the default.
  EXPECT_EQ(first->type(), ToastType::Success);
  clock.advance(1000);
  showToast(page, QStringLiteral("Đã Xóa"), ToastType::Warning);
  std::shared_ptr<ActiveToast> second = currentToast();
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isDismissing());
  EXPECT_TRUE(first->entry());  // still fading out under the new one
  // 179 ms and then 1 ms pin the fade-out at exactly 180 ms: the view is still there one step
  // before the end.
  clock.advance(179);
  EXPECT_TRUE(first->entry());
  clock.advance(1);
  EXPECT_FALSE(first->entry());
  EXPECT_EQ(currentToast(), second);
  // The second stays its full 3 s from when it was shown.
  clock.advance(3000 - 180 - 1);
  // At this point 180 + 2819 = 2999 ms of the second toast's display time have passed.
  EXPECT_FALSE(second->isDismissing());
  clock.advance(1);
  EXPECT_TRUE(second->isDismissing());
  clock.advance(180);
  EXPECT_FALSE(second->entry());
  EXPECT_FALSE(currentToast());
  // The first toast was pushed out 2 s before its own display time ended, so its display timer has
  // to be gone as well.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

// A second close during the fade must not start the 180 ms again, and a close after removal must
// do nothing.
TEST_F(Toasts, ClosingTwiceOrWhileFadingChangesNothing) {
  showToast(page, QStringLiteral("Đã Áp Dụng Cho 3 Game"), ToastType::Success, 2000);
  std::shared_ptr<ActiveToast> toast = currentToast();
  ToastView* view = toast->entry();
  ASSERT_TRUE(view);
  // The click goes to the rectangle the view itself reports, so the test follows the button if the
  // layout changes.
  const QPoint close = view->closeButtonRect().center();
  QTest::mouseClick(view, Qt::LeftButton, {}, close);
  EXPECT_TRUE(toast->isDismissing());
  clock.advance(100);
  QTest::mouseClick(view, Qt::LeftButton, {}, close);
  // The click above and this call both come 100 ms into the fade. Had either restarted it, the
  // view would still exist at 180 ms, when the last check expects it gone.
  dismissToast(toast);
  clock.advance(79);
  EXPECT_TRUE(toast->entry());
  clock.advance(1);
  EXPECT_FALSE(toast->entry());
  dismissToast(toast);  // removed: ignored
  // Only 180 of the 2000 ms display time have passed, so closing by hand must also have dropped
  // the display timer.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

// The second toast dismisses the first at time 0. At 600 ms both the first one's fade (180 ms) and
// its display time (500 ms) are over; a timer that closed whichever toast is current would hit the
// second one here.
TEST_F(Toasts, ALateDisplayTimerOfADismissedToastDoesNothing) {
  showToast(page, QStringLiteral("Một"), ToastType::Info, 500);
  std::shared_ptr<ActiveToast> first = currentToast();
  showToast(page, QStringLiteral("Hai"), ToastType::Error, 3000);
  std::shared_ptr<ActiveToast> second = currentToast();
  clock.advance(600);  // past the first one's display time
  EXPECT_FALSE(first->entry());
  EXPECT_EQ(currentToast(), second);
  EXPECT_FALSE(second->isDismissing());
}

// The manual clock does not move in this test, so the toast cannot time out between the two
// checks.
TEST_F(Toasts, StaysAboveAnOpenDialog) {
  QFuture<bool> answer = showConfirmDialog(page, QColor(0xDC2626), AppIcon::Delete, QStringLiteral("Xóa Game Này?"),
                                           QStringLiteral("Xóa"), QStringLiteral("Xóa Game"));
  showToast(page, QStringLiteral("Đã Chép Link"), ToastType::Info);
  ToastView* view = currentToast()->entry();
  ASSERT_TRUE(view);
  // The point is taken in the host's coordinates, since the toast view is a direct child of the
  // host, and is used again after the second dialog opens.
  const QPoint centre = view->geometry().center();
  QWidget* hit = host.childAt(centre);
  ASSERT_TRUE(hit);
  // childAt() returns the deepest child at the point, which may be a part inside the toast rather
  // than the view itself.
  EXPECT_TRUE(hit == view || view->isAncestorOf(hit));
  // A dialog opened after the toast goes under it too.
  showConfirmDialog(page, QColor(0xF59E0B), AppIcon::Warning, QStringLiteral("Dừng?"), QStringLiteral("Dừng"),
                    QStringLiteral("Dừng Game"));
  hit = host.childAt(centre);
  EXPECT_TRUE(hit == view || view->isAncestorOf(hit));
  // Neither the toast nor the second dialog may answer the first dialog's question.
  EXPECT_FALSE(answer.isFinished());
}

// The text is long enough to need more than one line within the width limit, so width and height
// are both put to the test.
TEST_F(Toasts, PlacedTopRightAndAtMost360Wide) {
  showToast(page, QStringLiteral("Một Thông Báo Rất Dài Để Xem Nó Xuống Dòng Như Thế Nào Khi Không Đủ Chỗ Trên Một Dòng"));
  ToastView* view = currentToast()->entry();
  clock.advance(0);
  // The manual clock stands still during this wait; qWaitFor() runs the event loop until the toast
  // is fully shown, for at most 2 s.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->shownFraction() >= 1.0; }, 2000));
  EXPECT_EQ(view->geometry().top(), 64);
  // QRect::right() is the last column inside the rectangle, one less than left plus width: with a
  // 12 pixel margin in an 800 wide host that is 787.
  EXPECT_EQ(view->geometry().right(), 800 - 12 - 1);
  EXPECT_LE(view->width(), 360);
  EXPECT_GT(view->height(), 40);  // wrapped
}

// A plain TEST without the fixture, so there is no overlay host above the widget. The toast is
// dropped and no current toast is left behind.
TEST(ToastsWithoutOverlay, ShowNothing) {
  QWidget lonely;
  showToast(&lonely, QStringLiteral("Không Ai Thấy"));
  EXPECT_FALSE(currentToast());
}

using ConfirmDialog = Window;

// Both ways of leaving the dialog without a button count as a refusal.
TEST_F(ConfirmDialog, EscapeAndClickOutsideGiveFalse) {
  QFuture<bool> escaped = showConfirmDialog(page, QColor(0xDC2626), AppIcon::Logout, QStringLiteral("Đăng Xuất?"),
                                            QStringLiteral("Đăng Xuất"), QStringLiteral("Đăng Xuất"), QStringLiteral("Hủy"));
  auto* layer = find<DialogLayer>();
  ASSERT_TRUE(layer);
  QTest::keyClick(layer, Qt::Key_Escape);
  // The future is finished as soon as the key event returns, with no event loop run in between.
  ASSERT_TRUE(escaped.isFinished());
  EXPECT_FALSE(escaped.result());

  QFuture<bool> outside = showConfirmDialog(page, QColor(0xDC2626), AppIcon::Delete, QStringLiteral("Xóa?"),
                                            QStringLiteral("Xóa"), QStringLiteral("Xóa"));
  // The first dialog may still wait for its deferred deletion. Without this flush, find() could
  // return the old layer and the click would miss the new dialog.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  layer = find<DialogLayer>();
  ASSERT_TRUE(layer);
  // The layer covers more than the panel, and a point near its corner lies outside the panel.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(outside.isFinished());
  EXPECT_FALSE(outside.result());
}

// The cancel label is left out of both calls, so the dialog has to supply its own.
TEST_F(ConfirmDialog, ButtonsAnswerAndTheDefaultCancelLabelIsOLai) {
  QFuture<bool> cancelled = showConfirmDialog(page, QColor(0x16A34A), AppIcon::Check, QStringLiteral("Áp Dụng?"),
                                              QStringLiteral("Áp Dụng"), QStringLiteral("Áp Dụng"));
  auto* actions = find<DialogActions>();
  ASSERT_TRUE(actions);
  EXPECT_EQ(actions->cancelButton()->label(), QStringLiteral("Ở Lại"));
  EXPECT_EQ(actions->confirmButton()->label(), QStringLiteral("Áp Dụng"));
  EXPECT_LE(find<DialogLayer>()->panel()->width(), 300);
  actions->cancelButton()->click();
  // QFuture::result() waits for an unfinished future, so the click must have answered by now or
  // the test would hang here.
  EXPECT_FALSE(cancelled.result());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QFuture<bool> confirmed = showConfirmDialog(page, QColor(0x16A34A), AppIcon::Check, QStringLiteral("Áp Dụng?"),
                                              QStringLiteral("Áp Dụng"), QStringLiteral("Áp Dụng"));
  find<DialogActions>()->confirmButton()->click();
  EXPECT_TRUE(confirmed.result());
}

// Where no dialog can be shown the future comes back already finished with false, so a caller that
// waits for it goes on as if the user had refused.
TEST(ConfirmDialogWithoutOverlay, AnswersFalse) {
  QWidget lonely;
  QFuture<bool> answer = showConfirmDialog(&lonely, QColor(0xDC2626), AppIcon::Delete, QStringLiteral("?"),
                                           QStringLiteral("Xóa"), QStringLiteral("Xóa"));
  ASSERT_TRUE(answer.isFinished());
  EXPECT_FALSE(answer.result());
}

// Replaces the function that opens addresses with one that records them, so no browser starts.
// Each test chooses through the browser flag whether opening succeeds.
class SitePages : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    // The function captures this fixture, so TearDown() has to remove it before the fixture is
    // destroyed.
    setUrlOpenerForTesting([this](const QUrl& url) {
      opened << url.toString();
      // False plays a system where the address could not be opened.
      return browser;
    });
  }
  void TearDown() override {
    setUrlOpenerForTesting({});
    Window::TearDown();
  }
  QStringList opened;
  bool browser = true;
};

TEST_F(SitePages, SignedOutOpensThePlainAddressWithoutAskingTheService) {
  // waitForFinished() does not run this thread's event loop, so the signed-out path has to finish
  // without help from queued events.
  openSitePage(page, QStringLiteral("/app/support")).waitForFinished();
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, QStringList({defaultSiteOrigin() + QStringLiteral("/app/support")}));
  EXPECT_EQ(account.webLinkRequests(), 0);
  EXPECT_FALSE(sitePageBusy());
}

// The recorded address is the service's link as it came, with neither the site's origin nor the
// requested path added.
TEST_F(SitePages, SignedInOpensTheSignedAddress) {
  account.signIn({.id = QStringLiteral("u1"), .username = QStringLiteral("an"), .displayName = QStringLiteral("An")});
  account.setWebLink(QStringLiteral("https://kavrilo.example/s/abc"));
  QFuture<void> done = openSitePage(page, QStringLiteral("/"));
  // This wait runs the event loop, so an answer that arrives through queued events can be
  // delivered.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 2000));
  EXPECT_EQ(opened, QStringList({QStringLiteral("https://kavrilo.example/s/abc")}));
}

// The service's link differs from the plain address on purpose: the clipboard check can then tell
// which one was copied. The signed link must not end up there.
TEST_F(SitePages, WithoutABrowserThePlainAddressGoesToTheClipboard) {
  browser = false;
  account.signIn({.id = QStringLiteral("u1"), .username = QStringLiteral("an"), .displayName = QStringLiteral("An")});
  account.setWebLink(QStringLiteral("https://kavrilo.example/s/secret"));
  QFuture<void> done = openSitePage(page, QStringLiteral("/app/support"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 2000));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), defaultSiteOrigin() + QStringLiteral("/app/support"));
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->text(), QStringLiteral("Đã Chép Link — Dán Vào Trình Duyệt Để Mở"));
  EXPECT_EQ(currentToast()->type(), ToastType::Info);
}

// While one request is under way a further click is dropped, not queued: its future is finished at
// once and no second link is requested.
TEST_F(SitePages, TwoQuickClicksOpenOnce) {
  account.signIn({.id = QStringLiteral("u1"), .username = QStringLiteral("an"), .displayName = QStringLiteral("An")});
  account.holdWebLinks(true);  // the signed link takes a moment to come
  QFuture<void> first = openSitePage(page, QStringLiteral("/"));
  QFuture<void> second = openSitePage(page, QStringLiteral("/"));
  EXPECT_TRUE(second.isFinished());
  EXPECT_TRUE(sitePageBusy());
  account.releaseWebLinks();
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, 2000));
  EXPECT_EQ(opened.size(), 1) << opened.join(u' ').toStdString();
  EXPECT_EQ(account.webLinkRequests(), 1);
  // Once done, the next click opens again.
  QFuture<void> third = openSitePage(page, QStringLiteral("/"));
  // Holding is still switched on, so the third request needs its own release before it can finish.
  account.releaseWebLinks();
  EXPECT_TRUE(QTest::qWaitFor([&] { return third.isFinished(); }, 2000));
  EXPECT_EQ(opened.size(), 2);
}

// The summary toast of a batch as the program shows it: the importer's text and kind, drawn by
// the home's import dialogs.
TEST_F(Window, ImportSummaryToastTextsAndKinds) {
  // The folder is declared before the store that lives in it, so it is removed after the store is
  // destroyed.
  QTemporaryDir dir;
  LibraryStore library(dir.path());
  services.library = &library;
  LibraryImports imports(&services, page);
  struct SummaryCase {
    int added;
    QStringList errors;
    int replaced;
    // No value means that no toast may appear at all.
    std::optional<QString> text;
    ToastType type;
  };
  const QString bad = QStringLiteral("notes.jar: File Không Phải Jar / Zip Hợp Lệ");
  // Parts with a zero count are left out and the others are joined by a dot. Two errors give the
  // count 2 but only the first message. Errors beside added or replaced games make a warning,
  // errors alone make an error: {2, {bad}, 0} is a warning, {0, {bad, bad}, 0} an error.
  const SummaryCase cases[] = {
      {0, {}, 0, std::nullopt, ToastType::Success},
      {2, {}, 0, QStringLiteral("Đã Thêm 2 Game"), ToastType::Success},
      {0, {}, 1, QStringLiteral("Đã Ghi Đè 1 Game"), ToastType::Success},
      {2, {bad}, 0, QStringLiteral("Đã Thêm 2 Game · Lỗi 1 File — ") + bad, ToastType::Warning},
      {0, {bad, bad}, 0, QStringLiteral("Lỗi 2 File — ") + bad, ToastType::Error},
      {1, {bad}, 3, QStringLiteral("Đã Thêm 1 Game · Đã Ghi Đè 3 Game · Lỗi 1 File — ") + bad, ToastType::Warning},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.text.value_or(QStringLiteral("none")).toStdString());
    // A toast left from the previous case would otherwise be read as this case's result. The 1000
    // ms that follow are more than its 180 ms fade, so it is gone before the summary is shown.
    if (const std::shared_ptr<ActiveToast> before = currentToast()) dismissToast(before);
    clock.advance(1000);
    imports.importer().showImportSummary(c.added, c.errors, c.replaced);
    const std::shared_ptr<ActiveToast> shown = currentToast();
    // Compares presence both ways: a missing toast fails where a text is expected, and a toast
    // fails where none is.
    ASSERT_EQ(shown != nullptr, c.text.has_value());
    if (!shown) continue;
    EXPECT_EQ(shown->text(), *c.text);
    EXPECT_EQ(shown->type(), c.type);
  }
  // The store is a local of this test while the services live on into TearDown(), so the pointer
  // is cleared before it would dangle.
  services.library = nullptr;
}

using OverwriteDialog = Window;

// Only the id and the name differ between candidates, so a test can tell from the answer or the
// row texts which one it got.
OverwriteCandidate candidate(const char* id, const char* name) {
  return {QString::fromLatin1(id), QString::fromUtf8(name), QStringLiteral("Bounce"), QStringLiteral("195 KB · Hôm Qua"),
          QByteArray()};
}

// With a single candidate the overwrite button answers straight away; there is no step for picking
// a row.
TEST_F(OverwriteDialog, OneCandidateOverwritesOrCreates) {
  QFuture<std::optional<OverwriteAnswer>> answer = chooseOverwriteTarget(page, {candidate("g1", "Bounce Tales")});
  EXPECT_EQ(find<TextBlock>("title")->text(), QStringLiteral("Tên Này Đã Tồn Tại"));
  auto* message = find<TextBlock>("message");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), QStringLiteral("Kho Đã Có \u201CBounce Tales\u201D Cùng Tên Game. Bạn Muốn Tạo Mới Hay Ghi Đè File Cũ?\n\n"
                                            "Ghi Đè: Giữ Dữ Liệu Lưu, Cài Đặt Của Game Cũ. Tạo Mới: Thêm Game Riêng, Dữ Liệu Riêng."));
  EXPECT_EQ(find<GradientButton>("overwrite")->label(), QStringLiteral("Ghi Đè"));
  find<GradientButton>("overwrite")->click();
  ASSERT_TRUE(answer.isFinished());
  ASSERT_TRUE(answer.result().has_value());
  EXPECT_EQ(answer.result()->entryId, QStringLiteral("g1"));
  // Removes the answered dialog, whose buttons carry the same object names as those of the next
  // one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QFuture<std::optional<OverwriteAnswer>> created = chooseOverwriteTarget(page, {candidate("g1", "Bounce Tales")});
  find<AppButton>("create")->click();
  ASSERT_TRUE(created.result().has_value());
  // The answer has two levels: no answer at all means cancelled, while an answer without an entry
  // id means a new game is created.
  EXPECT_FALSE(created.result()->entryId.has_value());
}

// The candidates are passed as g2, g1 and the rows keep that order, so candidate0 is g2 and
// candidate1 is g1.
TEST_F(OverwriteDialog, SeveralCandidatesPickOneBackForgetsAndEscapeCancels) {
  QFuture<std::optional<OverwriteAnswer>> answer =
      chooseOverwriteTarget(page, {candidate("g2", "Bounce 2"), candidate("g1", "Bounce 1")});
  EXPECT_EQ(find<TextBlock>("message")->text(),
            QStringLiteral("Kho Đã Có 2 Game Cùng Tên. Bạn Muốn Tạo Mới Hay Chọn Bản Để Ghi Đè?\n\n"
                           "Ghi Đè: Giữ Dữ Liệu Lưu, Cài Đặt Của Game Được Chọn. Tạo Mới: Thêm Game Riêng, Dữ Liệu Riêng."));
  EXPECT_EQ(find<GradientButton>("overwrite")->label(), QStringLiteral("Chọn Bản Ghi Đè"));
  // A candidate's row: its name, its MIDlet name and its detail line, each once.
  QStringList rowTexts;
  for (TextBlock* t : find<QWidget>("candidate0")->findChildren<TextBlock*>()) rowTexts.append(t->text());
  EXPECT_EQ(rowTexts, (QStringList{"Bounce 2", "Bounce", "195 KB · Hôm Qua"}));
  find<GradientButton>("overwrite")->click();  // "Chọn Bản Ghi Đè"
  auto* confirm = find<GradientButton>("confirm");
  ASSERT_TRUE(confirm);
  // The overwrite button has only led to the list so far; no row is picked yet, so there is
  // nothing to confirm.
  EXPECT_FALSE(confirm->isEffectivelyEnabled());
  auto* row = find<QWidget>("candidate1");
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_TRUE(confirm->isEffectivelyEnabled());
  find<AppButton>("back")->click();
  // Going back drops the picked row. A kept choice would let a later confirm overwrite a game the
  // user had not picked again.
  EXPECT_FALSE(confirm->isEffectivelyEnabled());
  find<GradientButton>("overwrite")->click();
  QTest::mouseClick(find<QWidget>("candidate0"), Qt::LeftButton, {}, QPoint(20, 10));
  // This is the button found before going back, so the dialog must keep it when it changes between
  // its two steps.
  confirm->click();
  ASSERT_TRUE(answer.isFinished());
  // The row picked last wins: g2 from candidate0, not g1 from the choice that was dropped.
  EXPECT_EQ(answer.result()->entryId, QStringLiteral("g2"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QFuture<std::optional<OverwriteAnswer>> cancelled =
      chooseOverwriteTarget(page, {candidate("g2", "Bounce 2"), candidate("g1", "Bounce 1")});
  QTest::keyClick(find<DialogLayer>(), Qt::Key_Escape);
  ASSERT_TRUE(cancelled.isFinished());
  // Escape gives no answer at all, which callers can tell apart from the create button's answer
  // without an id.
  EXPECT_FALSE(cancelled.result().has_value());
}

}  // namespace
