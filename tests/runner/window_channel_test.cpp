// The window and its channel in this process, on the offscreen platform: each method's answer
// and effect, the fallbacks for arguments of the wrong kind, and the three events (when they
// are sent and, as important, when they are not).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <QWindow>
#include <chrono>

#include "jar_dialog.h"
#include "process_info.h"
#include "runner_window.h"
#include "window_channel.h"
#include "window_link.h"

namespace {

// Every test gets a fresh hidden window, a listening link and a channel joined to both. The
// window's event sink appends to `events`, so a test proves that an event was sent, or was not, by
// reading that list. Tests that need a visible window call Show() first, and those that expect
// silence call Settle() before looking, because size checks are queued and an early look would
// find an empty list in any case.
class WindowChannelTest : public testing::Test {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so no test runs with a null channel;
  // TearDown still runs, and resetting an empty pointer does nothing.
  void SetUp() override {
    RunnerCommandLine c;
    c.title = QStringLiteral("Kavrilo");
    c.origin = QPoint(40, 40);
    c.clientSize = QSize(550, 450);
    window = std::make_unique<RunnerWindow>(c);
    // The handler answers 0 to every request, because these tests drive the channel and not the
    // socket.
    link = std::make_unique<WindowLinkServer>([](LinkRequest, const QByteArray&) -> quint8 { return 0; }, nullptr);
    QString error;
    ASSERT_TRUE(link->Listen(&error)) << error.toStdString();
    channel = std::make_unique<WindowChannel>(window.get(), link.get(), nullptr);
    window->SetEventSink([this](const QString& m, const QVariant& a) { events.append({m, a}); });
  }
  // The channel was given plain pointers to the window and the link, so it has to go before either
  // of them.
  void TearDown() override {
    channel.reset();
    window.reset();
    link.reset();
  }

  // Giving the window its root widget is what makes it appear. The list is emptied last, so a test
  // sees only what it caused itself and not what opening the window sent. An ASSERT that fails
  // here leaves this helper only, and the test goes on.
  void Show() {
    window->SetRootWidget(new QLabel(QStringLiteral("root")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Settle();
    events.clear();
  }

  // Lets queued size checks and window-system events run.
  static void Settle() {
    // Handling one event can post another, so a single pass would not be enough; five rounds with
    // a 10 ms wait give at least 50 ms.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
  }

  // For methods that answer before Invoke returns: the callback refers to a local of this
  // function, so an answer must not come later. With no answer the test is marked failed and goes
  // on with "not implemented" as the reply.
  ChannelReply Call(const QString& method, const QVariant& argument = {}) {
    std::optional<ChannelReply> got;
    channel->Invoke(method, argument, [&got](const ChannelReply& r) {
      EXPECT_FALSE(got) << "answered twice";
      got = r;
    });
    EXPECT_TRUE(got) << "not answered at once";
    return got.value_or(ChannelReply::notImplemented());
  }

  // "processStats": answered later on this thread, exactly once.
  QVariantMap Stats() {
    // The answer arrives through this thread's event loop, so none can be there until qWaitFor
    // starts serving it. That makes the check straight after Invoke reliable, however quickly the
    // figure is read.
    std::optional<ChannelReply> got;
    int answers = 0;
    channel->Invoke(QStringLiteral("processStats"), {}, [&](const ChannelReply& r) {
      got = r;
      ++answers;
    });
    EXPECT_FALSE(got) << "the memory figure is read off this thread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000));
    // One more round of events, so that a second answer already queued would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(got && got->kind == ChannelReply::Kind::Success);
    return got ? got->value.toMap() : QVariantMap();
  }

  // For calls that must succeed. The failure text names the method and the error, since many tests
  // make several calls in a row.
  QVariant Ok(const QString& method, const QVariant& argument = {}) {
    const ChannelReply r = Call(method, argument);
    EXPECT_EQ(r.kind, ChannelReply::Kind::Success) << method.toStdString() << ": " << channelReplyErrorText(r).toStdString();
    return r.value;
  }

  static QVariantMap Size(double w, double h) {
    return {{QStringLiteral("width"), w}, {QStringLiteral("height"), h}};
  }

  std::unique_ptr<RunnerWindow> window;
  std::unique_ptr<WindowLinkServer> link;
  std::unique_ptr<WindowChannel> channel;
  // Event name and argument, in the order they were sent.
  QList<QPair<QString, QVariant>> events;
};

TEST_F(WindowChannelTest, WindowStaysHiddenUntilTheRootWidgetCame) {
  EXPECT_FALSE(window->isVisible());
  bool drawn = false;
  // Set before Show(), since the first frame may already be drawn while Show() waits for the
  // window.
  window->SetFirstFrameCallback([&drawn] { drawn = true; });
  Show();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn; }, 2000));
  EXPECT_EQ(window->size(), QSize(550, 450));
}

TEST_F(WindowChannelTest, SetSizeAnswersTheNewSizeAndSendsNoUserResized) {
  Show();
  const QVariantMap got = Ok(QStringLiteral("setSize"), Size(400, 300)).toMap();
  EXPECT_EQ(got.value(QStringLiteral("width")).metaType().id(), QMetaType::Double);
  EXPECT_EQ(got.value(QStringLiteral("width")).toDouble(), 400.0);
  EXPECT_EQ(got.value(QStringLiteral("height")).toDouble(), 300.0);
  EXPECT_EQ(got.value(QStringLiteral("maximized")), QVariant(false));
  EXPECT_EQ(window->size(), QSize(400, 300));
  // Integers are numbers too, and half a pixel rounds up.
  Ok(QStringLiteral("setSize"), QVariantMap{{QStringLiteral("width"), 420}, {QStringLiteral("height"), qlonglong(310)}});
  EXPECT_EQ(window->size(), QSize(420, 310));
  // 420.5 becomes 421 and 310.4 becomes 310, so each side is rounded on its own and not cut off or
  // always raised.
  Ok(QStringLiteral("setSize"), Size(420.5, 310.4));
  EXPECT_EQ(window->size(), QSize(421, 310));
  Settle();
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(WindowChannelTest, UserResizeSendsUserResizedOncePerNewSize) {
  Show();
  // The second resize asks for the size the window already has, so exactly one event may be in the
  // list after both. The ASSERT on the count also guards the indexing below it.
  window->resize(500, 350);  // not through the channel: the user's
  Settle();
  window->resize(500, 350);
  Settle();
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].first, QStringLiteral("userResized"));
  // The argument tells whether the window is maximised: false here, true in the test that
  // maximises.
  EXPECT_EQ(events[0].second, QVariant(false));
  EXPECT_EQ(window->LastClientSize(), QSize(500, 350));
}

TEST_F(WindowChannelTest, MaximisingSendsTrueAndSetSizeRestoresWithoutAnEvent) {
  Show();
  window->showMaximized();
  Settle();
  if (!window->isMaximized()) GTEST_SKIP() << "this platform cannot maximise";
  ASSERT_FALSE(events.isEmpty());
  // Only the last event is compared, since maximising may pass through more than one size on the
  // way.
  EXPECT_EQ(events.last(), (QPair<QString, QVariant>(QStringLiteral("userResized"), true)));
  EXPECT_EQ(Ok(QStringLiteral("filled")), QVariant(true));
  events.clear();
  // The window is still maximised at this point, so setSize has to restore it as well as resize
  // it. The reply must already say "not maximised", before the event loop has run again.
  const QVariantMap got = Ok(QStringLiteral("setSize"), Size(400, 300)).toMap();
  EXPECT_EQ(got.value(QStringLiteral("maximized")), QVariant(false));
  Settle();
  EXPECT_FALSE(window->isMaximized());
  EXPECT_EQ(window->size(), QSize(400, 300));
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(Ok(QStringLiteral("filled")), QVariant(false));
}

TEST_F(WindowChannelTest, SetSizeWithoutAMapIsBadArgs) {
  Show();
  // No argument, a list with the right numbers and a string that reads like a size: none of them
  // is a map, so none may be interpreted.
  for (const QVariant& bad : {QVariant(), QVariant(QVariantList{400, 300}), QVariant(QStringLiteral("400x300"))}) {
    const ChannelReply r = Call(QStringLiteral("setSize"), bad);
    EXPECT_EQ(r.kind, ChannelReply::Kind::Error);
    EXPECT_EQ(r.errorCode, QStringLiteral("bad_args"));
    EXPECT_EQ(r.errorMessage, QStringLiteral("width / height"));
  }
  EXPECT_EQ(window->size(), QSize(550, 450));
}

TEST_F(WindowChannelTest, SetSizeOnScreenPullsTheWindowIntoTheWorkArea) {
  Show();
  const QRect work = window->screen()->availableGeometry();
  // The left edge is placed about 100 pixels short of the right end of the work area, so a window
  // 300 wide hangs out by about 200. The first setSize must leave it there, and the one with
  // onScreen must pull it back.
  window->move(work.right() - 100, work.top() + 10);
  Settle();
  Ok(QStringLiteral("setSize"), Size(300, 200));
  Settle();
  EXPECT_EQ(window->frameGeometry().x(), work.right() - 100) << "without onScreen the window stays";
  QVariantMap arg = Size(300, 200);
  arg.insert(QStringLiteral("onScreen"), true);
  Ok(QStringLiteral("setSize"), arg);
  Settle();
  // Compared as x plus width, because QRect::right() is one less than that sum.
  EXPECT_LE(window->frameGeometry().x() + window->frameGeometry().width(), work.x() + work.width());
  // Larger than the work area: shrunk to it.
  arg = Size(work.width() + 500, work.height() + 500);
  arg.insert(QStringLiteral("onScreen"), true);
  const QVariantMap got = Ok(QStringLiteral("setSize"), arg).toMap();
  EXPECT_LE(got.value(QStringLiteral("width")).toDouble(), work.width());
  EXPECT_LE(got.value(QStringLiteral("height")).toDouble(), work.height());
  Settle();
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(WindowChannelTest, NonsenseSizesNeitherCrashNorResize) {
  Show();
  // Not a number, negative and far beyond the range of int. Converting the first or the last
  // straight to int is undefined in C++, so they have to be dealt with before any cast.
  for (double v : {std::nan(""), -5.0, 1e300}) {
    SCOPED_TRACE(v);
    // Call and not Ok, because the kind of answer is left open: the method must answer at once and
    // the width must stay within the limit.
    Call(QStringLiteral("setSize"), Size(v, 300));
    EXPECT_LE(window->width(), 16384);
  }
  Settle();
}

TEST_F(WindowChannelTest, MinimumSizeNeedsBothSidesAndDoesNotResize) {
  Show();
  // The window is made smaller than the minimum that follows. QWidget::setMinimumSize would
  // enlarge it at once, so the minimum is looked up on the QWindow, while the size has to stay 200
  // by 150.
  window->resize(200, 150);
  Settle();
  EXPECT_FALSE(Ok(QStringLiteral("setMinSize"), Size(400, 300)).isValid());
  EXPECT_EQ(window->windowHandle()->minimumSize(), QSize(400, 300));
  EXPECT_EQ(window->size(), QSize(200, 150));
  // A minimum with one side 0 counts as none: it clears the 400 by 300 set before and does not
  // keep a width of 400. An argument that is no map clears it too, which is why 400 by 300 is set
  // again before that call.
  Ok(QStringLiteral("setMinSize"), Size(400, 0));
  EXPECT_EQ(window->windowHandle()->minimumSize(), QSize(0, 0));
  Ok(QStringLiteral("setMinSize"), Size(400, 300));
  Ok(QStringLiteral("setMinSize"), QStringLiteral("none"));
  EXPECT_EQ(window->MinimumClientSize(), QSize(0, 0));
}

// An empty size would make the window system hide the window: every size keeps a pixel a side
// and, once the application set one, the minimum (also where the work area is smaller).
TEST_F(WindowChannelTest, SetSizeKeepsAPixelAndTheMinimum) {
  Show();
  struct Case {
    const char* what;
    QSize minimum;
    QSize asked;
    bool onScreen;
    QSize got;
  };
  // Taken from the screen, so that the last case exceeds the work area whatever its size is.
  const QSize work = window->screen()->availableGeometry().size();
  // The order of the limits shows in the last case: the asked size, 100 above the work area, is
  // first cut to the work area and then raised to the minimum, 200 above it. Each side is raised
  // separately, so 500 by 100 with a minimum of 400 by 300 gives 500 by 300.
  const Case cases[] = {
      {"empty, no minimum", {0, 0}, {0, 0}, false, {1, 1}},
      {"empty on screen, no minimum", {0, 0}, {0, 0}, true, {1, 1}},
      {"one side empty", {0, 0}, {300, 0}, false, {300, 1}},
      {"below the minimum", {400, 300}, {200, 150}, false, {400, 300}},
      {"empty, with a minimum", {400, 300}, {0, 0}, false, {400, 300}},
      {"one side below the minimum", {400, 300}, {500, 100}, true, {500, 300}},
      {"a minimum with one side 0 is none", {400, 0}, {200, 150}, false, {200, 150}},
      {"above the work area, minimum larger still", work + QSize(200, 200), work + QSize(100, 100), true,
       work + QSize(200, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one window, so each sets its own minimum first; 0 by 0 removes the one left
    // by the case before.
    Ok(QStringLiteral("setMinSize"), Size(c.minimum.width(), c.minimum.height()));
    QVariantMap arg = Size(c.asked.width(), c.asked.height());
    if (c.onScreen) arg.insert(QStringLiteral("onScreen"), true);
    const QVariantMap got = Ok(QStringLiteral("setSize"), arg).toMap();
    EXPECT_EQ(window->size(), c.got);
    EXPECT_EQ(got.value(QStringLiteral("width")).toDouble(), c.got.width());
    EXPECT_EQ(got.value(QStringLiteral("height")).toDouble(), c.got.height());
    EXPECT_TRUE(window->isVisible());
  }
  Settle();
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(WindowChannelTest, TitleIconAndAppId) {
  Show();
  Ok(QStringLiteral("setTitle"), QStringLiteral("Rắn Săn Mồi"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Rắn Săn Mồi"));
  // A title that is no string is answered with success and leaves the old title in place.
  Ok(QStringLiteral("setTitle"), 5);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Rắn Săn Mồi"));

  // A real PNG is encoded in memory, because setIcon takes the bytes of a picture and not a file
  // name.
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  Ok(QStringLiteral("setIcon"), png);
  EXPECT_EQ(window->windowIcon().availableSizes(), QList<QSize>{QSize(24, 24)});
  // Bytes that do not decode and an argument that is no byte array both keep the earlier icon,
  // still recognised by its single size of 24 by 24.
  Ok(QStringLiteral("setIcon"), QByteArray("not a picture"));
  Ok(QStringLiteral("setIcon"), QStringLiteral("icon.png"));
  EXPECT_EQ(window->windowIcon().availableSizes(), QList<QSize>{QSize(24, 24)});
  Ok(QStringLiteral("resetIcon"));
  // The window's own icon comes in ten sizes, so the count tells it from the 24 by 24 one set
  // above.
  EXPECT_EQ(window->windowIcon().availableSizes().size(), 10);

  Ok(QStringLiteral("setAppId"), QStringLiteral("Kavrilo.Window.abc"));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("Kavrilo.Window.abc"));
  Ok(QStringLiteral("setAppId"), true);
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("Kavrilo.Window.abc"));
}

TEST_F(WindowChannelTest, HandleIsTheProcessIdAndAlivePidsKeepsTheLiveOnes) {
  const QVariant hwnd = Ok(QStringLiteral("hwnd"));
  // The handle is the process id, sent as a 64-bit integer. The window need not be shown to have
  // one, so this test never calls Show().
  EXPECT_EQ(hwnd.metaType().id(), QMetaType::LongLong);
  EXPECT_EQ(hwnd.toLongLong(), CurrentProcessId());
  const qint64 self = CurrentProcessId();
  // Only the two entries for this process survive: an id no process has, a string, 0 and -1 are
  // dropped. Duplicates are kept, and an id that comes as a plain int counts like a 64-bit one.
  const QVariant alive = Ok(QStringLiteral("alivePids"),
                            QVariantList{qlonglong(self), qlonglong(4194303), QStringLiteral("x"), 0, -1, int(self)});
  EXPECT_EQ(alive, QVariant(QVariantList{qlonglong(self), qlonglong(self)}));
  EXPECT_EQ(Ok(QStringLiteral("alivePids"), QStringLiteral("x")), QVariant(QVariantList()));
}

TEST_F(WindowChannelTest, ProcessStatsMeasureSinceThePreviousCall) {
  const QVariantMap first = Stats();
  // The first call has no earlier one to measure from, so its processor share is exactly 0.
  EXPECT_EQ(first.value(QStringLiteral("cpu")), QVariant(0.0));
  EXPECT_EQ(first.value(QStringLiteral("ram")).metaType().id(), QMetaType::LongLong);
  // The figure is in bytes; the same amount given in kilobytes would hardly reach 1048576.
  EXPECT_GT(first.value(QStringLiteral("ram")).toLongLong(), 1024 * 1024);
  // Keep one processor busy for a moment.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // volatile keeps the compiler from removing the loop, which would leave no processor time to
  // measure.
  volatile unsigned spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  // Covers the time since the first Stats() call, busy loop included, so it must be above 0.
  const double cpu = Stats().value(QStringLiteral("cpu")).toDouble();
  EXPECT_GT(cpu, 0.0);
  EXPECT_LE(cpu, 100.0);
}

// A figure still being read when the channel closes, or goes: the call is answered "closed"
// once, and the figure that comes later goes nowhere.
TEST_F(WindowChannelTest, ProcessStatsPendingWhenTheChannelClosesAnswerClosedOnce) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "closed");
    if (!channel) channel = std::make_unique<WindowChannel>(window.get(), link.get(), nullptr);
    std::vector<ChannelReply> answers;
    channel->Invoke(QStringLiteral("processStats"), {}, [&](const ChannelReply& r) { answers.push_back(r); });
    if (destroy) channel.reset();
    else channel->Close();
    // The answer has to come from within Close() or the destructor, as no event has been served
    // since.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].errorCode, QStringLiteral("closed"));
    // Lets the reading on the pool thread finish and then delivers whatever it posted here.
    // Without both steps the second count would be taken before a late answer had its chance.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 1u);
  }
}

TEST_F(WindowChannelTest, WindowInfoGivesTheFrameTheWorkAreaAndTheScale) {
  Show();
  const QVariantMap info = Ok(QStringLiteral("windowInfo")).toMap();
  for (const char* key : {"left", "top", "right", "bottom", "workLeft", "workTop", "workRight", "workBottom"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(info.value(QLatin1String(key)).metaType().id(), QMetaType::Int);
  }
  const QRect frame = window->frameGeometry();
  // The right and bottom edges lie one past the last pixel: a frame at x 40 and 550 wide ends at
  // 590, where QRect::right() gives 589.
  EXPECT_EQ(info.value(QStringLiteral("right")).toInt(), frame.x() + frame.width());
  EXPECT_EQ(info.value(QStringLiteral("workBottom")).toInt(),
            window->screen()->availableGeometry().y() + window->screen()->availableGeometry().height());
  EXPECT_EQ(info.value(QStringLiteral("scale")), QVariant(1.0));
}

TEST_F(WindowChannelTest, TopmostOnlyForTheBoolTrue) {
  Show();
  Ok(QStringLiteral("setTopmost"), true);
  EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  // The string "true" is not the bool true, so it switches the flag off again and is not merely
  // ignored.
  Ok(QStringLiteral("setTopmost"), QStringLiteral("true"));
  EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  // Changing window flags through QWidget hides the window, so it must have been shown again or
  // changed another way.
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowChannelTest, FocusAndCloseOfWindowsThatAreNotThereAnswerFalse) {
  // Process 1 does exist, so the string "1" and the double 1.0 have to be refused for their type
  // and not because the process is missing.
  for (const QVariant& handle : {QVariant(), QVariant(0), QVariant(qlonglong(4194303)), QVariant(QStringLiteral("1")), QVariant(1.0)}) {
    // An invalid QVariant has no type name, and a null character pointer must not reach the trace.
    SCOPED_TRACE(handle.typeName() ? handle.typeName() : "null");
    EXPECT_EQ(Ok(QStringLiteral("focusWindow"), handle), QVariant(false));
    EXPECT_EQ(Ok(QStringLiteral("closeWindow"), handle), QVariant(false));
  }
}

TEST_F(WindowChannelTest, CloseWindowOfItsOwnHandleClosesIt) {
  Show();
  bool closed = false;
  window->SetClosedCallback([&closed] { closed = true; });
  EXPECT_EQ(Ok(QStringLiteral("focusWindow"), qlonglong(CurrentProcessId())), QVariant(true));
  EXPECT_EQ(Ok(QStringLiteral("closeWindow"), qlonglong(CurrentProcessId())), QVariant(true));
  // The close is awaited rather than expected at once, since the method may answer before the
  // window has closed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowChannelTest, MarkMainPutsTheMarkerBesideTheSocket) {
  Ok(QStringLiteral("markMain"));
  EXPECT_TRUE(link->IsMarkedMain());
  Ok(QStringLiteral("markMain"));  // a second time changes nothing
  EXPECT_TRUE(link->IsMarkedMain());
  // The window was never shown in this test; the call only has to answer with success.
  Ok(QStringLiteral("focusSelf"));
}

TEST_F(WindowChannelTest, UnknownMethodsAndClosedChannels) {
  // Method names are case-sensitive: "setsize" is not "setSize".
  EXPECT_EQ(Call(QStringLiteral("setsize")).kind, ChannelReply::Kind::NotImplemented);
  EXPECT_EQ(Call(QStringLiteral("")).kind, ChannelReply::Kind::NotImplemented);
  channel->Close();
  // A closed channel still answers, and at once, so a caller is not left waiting; "hwnd" would
  // have succeeded before Close().
  const ChannelReply r = Call(QStringLiteral("hwnd"));
  EXPECT_EQ(r.kind, ChannelReply::Kind::Error);
  EXPECT_EQ(r.errorCode, QStringLiteral("closed"));
}

TEST_F(WindowChannelTest, HandOverAndDropsBecomeEvents) {
  Show();
  EXPECT_TRUE(window->TakeHandOver(QStringLiteral("/tmp/Trò chơi.jar")));
  const QStringList paths{QStringLiteral("/tmp/a.jar"), QStringLiteral("/tmp/ắ b.jar"), QStringLiteral("/tmp/c.txt")};
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
  urls.append(QUrl(QStringLiteral("https://example.invalid/x.jar")));
  mime.setUrls(urls);
  // The events are built by hand and sent straight to the window, so no real drag is needed.
  // Accepting the enter event matters because Qt delivers no drop to a widget that refused it.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &drop);
  // Two events in all: one for the hand-over and one for the drop. The drag entering the window
  // sends none.
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0], (QPair<QString, QVariant>(QStringLiteral("openWith"), QStringLiteral("/tmp/Trò chơi.jar"))));
  EXPECT_EQ(events[1].first, QStringLiteral("dropFiles"));
  // The address that is no local file comes as its text, for the application to name.
  EXPECT_EQ(events[1].second.toStringList(), paths + QStringList{QStringLiteral("https://example.invalid/x.jar")});

  // Without a sink nobody can receive the path, so the window must report that it did not take it.
  window->SetEventSink({});
  EXPECT_FALSE(window->TakeHandOver(QStringLiteral("/tmp/a.jar")));
}

// The channel gives out no pointer to its dialog, so it is searched for among the top-level
// windows. Only a visible one counts, as a dialog closed earlier may not be deleted yet. Returns
// null after three seconds without one.
QFileDialog* OpenDialog() {
  QFileDialog* found = nullptr;
  (void)QTest::qWaitFor([&found] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
    }
    return found != nullptr;
  }, 3000);
  return found;
}

TEST_F(WindowChannelTest, PickJarAnswersTheChosenPathsWhenTheDialogCloses) {
  Show();
  const QRect work = window->screen()->availableGeometry();
  // The window goes to the middle of the work area, so that a dialog centred on it is not pushed
  // aside by a screen edge.
  window->move(work.center() - QPoint(window->width() / 2, window->height() / 2));
  Settle();
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // The folder must exist, or the dialog could not open in it and the check of its directory would
  // fail.
  ASSERT_TRUE(QDir().mkpath(downloads));
  QTemporaryDir games;
  const QString a = games.filePath(QStringLiteral("Trò chơi.jar"));
  const QString b = games.filePath(QStringLiteral("b.jar"));
  for (const QString& p : {a, b}) {
    QFile f(p);
    // The files have to be there, because a dialog for existing files does not accept names it
    // cannot find.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  std::optional<ChannelReply> answer;
  channel->Invoke(QStringLiteral("pickJar"), {}, [&answer](const ChannelReply& r) { answer = r; });
  EXPECT_FALSE(answer) << "answered before the dialog closed";
  QFileDialog* dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Chọn File Game Java (.jar)"));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("Game Java (*.jar)"), QStringLiteral("Tất Cả File (*.*)")}));
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(downloads).canonicalPath());
  EXPECT_EQ(dialog->size(), QSize(kJarDialogWidth, kJarDialogHeight));
  // Halving odd widths can shift a centre by one pixel.
  EXPECT_LE(std::abs(dialog->frameGeometry().center().x() - window->frameGeometry().center().x()), 1);
  dialog->setDirectory(games.path());
  // Several names are given as quoted strings side by side, the form the dialog's name field
  // reads. They are relative to its directory, so the directory is set first.
  dialog->selectFile(QStringLiteral("\"Trò chơi.jar\" \"b.jar\""));
  // accept() is protected in QFileDialog, so it is called by name through the meta-object.
  QMetaObject::invokeMethod(dialog, "accept");
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
  EXPECT_EQ(answer->kind, ChannelReply::Kind::Success);
  QStringList got = answer->value.toStringList();
  // The order of the chosen paths is not part of the contract, so both lists are sorted before
  // they are compared.
  got.sort();
  QStringList want{a, b};
  want.sort();
  EXPECT_EQ(got, want);
  // The folder of the pick is remembered, and the second dialog below has to open there and not in
  // the downloads folder.
  EXPECT_EQ(JarDialogFolder(), games.path());

  // One file only, a title of its own, opened where the last pick was; cancelling answers [].
  answer.reset();
  channel->Invoke(QStringLiteral("pickJar"),
                  QVariantMap{{QStringLiteral("multiple"), false}, {QStringLiteral("title"), QStringLiteral("Chọn Một")}},
                  [&answer](const ChannelReply& r) { answer = r; });
  dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Chọn Một"));
  EXPECT_EQ(dialog->directory().path(), games.path());
  dialog->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
  // Cancelling gives an empty list, so the caller can tell it from an error.
  EXPECT_EQ(answer->value, QVariant(QStringList()));
}

TEST_F(WindowChannelTest, PickJarStillOpenWhenTheChannelClosesIsAnsweredClosed) {
  Show();
  std::optional<ChannelReply> answer;
  int answers = 0;
  channel->Invoke(QStringLiteral("pickJar"), {}, [&](const ChannelReply& r) {
    answer = r;
    ++answers;
  });
  QFileDialog* dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  channel->Close();
  // Close() has to answer the open call itself, while the dialog is still there.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->errorCode, QStringLiteral("closed"));
  // Rejecting a dialog is what answers an open pickJar with an empty list; after the close that
  // must add no second answer.
  dialog->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(answers, 1);
}

}  // namespace
