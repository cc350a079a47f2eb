// The window channel's wrappers and the window geometry against a fake runner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include "app_test_support.h"
#include "startup/ui_zoom.h"
#include "startup/window_channel.h"
#include "startup/window_geometry.h"

namespace {

using apptest::waitFinished;

// One request as the fake received it. It is recorded whether or not it gets an answer, so a test
// can also check the arguments of a call that failed.
struct Call {
  QString method;
  QVariant args;
};

// Answers every method from a table; a method without an answer fails like the runner's
// not-implemented answer.
class FakeChannel final : public WindowChannel {
 public:
  // The call is recorded before an answer is looked for, so last() finds refused methods too. An
  // optional that holds an empty QVariant still counts as success, which is how screenOf answers
  // setMinSize. Only std::nullopt, or no answer function at all, leads to the failure.
  QFuture<QVariant> invoke(const QString& method, const QVariant& args) override {
    calls.push_back({method, args});
    if (answer) {
      if (std::optional<QVariant> a = answer(method, args)) return readyFuture(*a);
    }
    return failedFuture<QVariant>(AppError(QStringLiteral("not implemented")));
  }
  std::function<std::optional<QVariant>(const QString&, const QVariant&)> answer;
  // In order of arrival. last() returns pointers into this vector, so such a pointer is good only
  // until the next invoke() appends to it.
  std::vector<Call> calls;
};

class FakeSettings final : public ScreenSizeSettings {
 public:
  std::optional<QSize> screenSize() const override { return current; }
  // Keeps apart the size in use and the size that would survive a restart: with persist false only
  // current changes. The tests compare the two to see which kind of write took place.
  void setScreenSize(std::optional<QSize> size, bool persist) override {
    current = size;
    if (persist) saved = size;
  }
  std::optional<QSize> current;
  std::optional<QSize> saved;
};

// Builds the map that answers setSize. The width and height are in window pixels, that is with the
// zoom already multiplied in.
QVariantMap size(double w, double h, bool maximized = false) {
  return {{QStringLiteral("width"), w}, {QStringLiteral("height"), h}, {QStringLiteral("maximized"), maximized}};
}

// The channel pointer and WindowState are shared by the whole process, so the fixture resets the
// state before and after a test. Otherwise a zoom or a maximised flag would leak into the next
// one.
struct Geometry : testing::Test {
  Geometry() {
    WindowState::instance().reset();
    setWindowChannel(&channel);
  }
  ~Geometry() override {
    // The channel is unhooked here because members are destroyed after this body. A pointer left
    // installed would then refer to a dead FakeChannel.
    setWindowChannel(nullptr);
    WindowState::instance().reset();
  }
  // The runner gives the window what it asks for, at most maxHeight high.
  void screenOf(double maxHeight) {
    channel.answer = [this, maxHeight](const QString& m, const QVariant& a) -> std::optional<QVariant> {
      if (m == QStringLiteral("setSize")) {
        const QVariantMap r = a.toMap();
        // Only the height is limited. With screenOf(700), a request for 1000 x 800 leaves view at
        // 1000 x 700, and that is also the answer. Since view changes here, a view size provider
        // that returns it sees what the window was really given.
        view = QSizeF(r[QStringLiteral("width")].toDouble(), qMin(maxHeight, r[QStringLiteral("height")].toDouble()));
        return size(view.width(), view.height());
      }
      // Read when the call comes in, so a test can change filled after screenOf() has installed
      // the answers.
      if (m == QStringLiteral("filled")) return filled;
      if (m == QStringLiteral("setMinSize")) return QVariant();
      return std::nullopt;
    };
  }
  // Searches from the back for the latest call of that method, and gives nullptr when there was
  // none. Tests use the nullptr to show that nothing was sent.
  const Call* last(const char* method) const {
    for (auto it = channel.calls.rbegin(); it != channel.calls.rend(); ++it)
      if (it->method == QLatin1String(method)) return &*it;
    return nullptr;
  }
  FakeChannel channel;
  bool filled = false;
  QSizeF view;  // the content size the window has, in logical px
};

TEST_F(Geometry, AFailureIsLoggedOnceAndAnsweredWithNothing) {
  testing::internal::CaptureStderr();
  QFuture<std::optional<QVariant>> f = invokeWindowChannel(QStringLiteral("markMain"));
  ASSERT_TRUE(waitFinished(f));
  EXPECT_FALSE(f.result().has_value());
  // No answer function is set, so this call fails as well. The wrapper turns that into a plain
  // false instead of an empty optional.
  QFuture<bool> filledAnswer = isWindowFilled();
  ASSERT_TRUE(waitFinished(filledAnswer));
  EXPECT_FALSE(filledAnswer.result());
  // Having no channel at all is one more failure that still finishes the future. It is told apart
  // only by its text, "no runner".
  setWindowChannel(nullptr);
  ASSERT_TRUE(waitFinished(setWindowTitle(QStringLiteral("Stars"))));
  // The whole output is compared, so a failure logged twice, left out or in another order breaks
  // the test.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[app] Cửa sổ (markMain) lỗi: not implemented\n[app] Cửa sổ (filled) lỗi: not implemented\n"
            "[app] Cửa sổ (setTitle) lỗi: no runner\n");
}

TEST_F(Geometry, WrappersShapeArgumentsAndAnswers) {
  channel.answer = [](const QString& m, const QVariant&) -> std::optional<QVariant> {
    if (m == QStringLiteral("hwnd")) return QVariant(qint64(0x1234));
    if (m == QStringLiteral("windowInfo"))
      return QVariantMap{{QStringLiteral("bottom"), 700}, {QStringLiteral("right"), 900.7}, {QStringLiteral("workBottom"), qint64(1040)}};
    // 1 << 33 does not fit in 32 bits, so a narrowing conversion on the way to ProcessStats would
    // show up in the ram check.
    if (m == QStringLiteral("processStats")) return QVariantMap{{QStringLiteral("cpu"), 25.5}, {QStringLiteral("ram"), qint64(1) << 33}};
    return QVariant();
  };
  QFuture<std::optional<qint64>> hwnd = queryWindowHandle();
  QFuture<std::optional<WindowInfo>> info = queryWindowInfo();
  QFuture<std::optional<ProcessStats>> stats = queryProcessStats();
  ASSERT_TRUE(waitFinished(hwnd) && waitFinished(info) && waitFinished(stats));
  EXPECT_EQ(hwnd.result(), 0x1234);
  ASSERT_TRUE(info.result().has_value());
  EXPECT_EQ(info.result()->bottom, 700);
  // The answer holds 900.7: the fraction is cut off, not rounded up to 901.
  EXPECT_EQ(info.result()->right, 900);
  EXPECT_EQ(info.result()->workBottom, 1040);
  // The answer has no workRight, and a missing edge reads as 0. A missing scale reads as 1.0
  // instead, the factor that changes nothing.
  EXPECT_EQ(info.result()->workRight, 0);
  EXPECT_EQ(info.result()->scale, 1.0);  // missing scale
  EXPECT_EQ(stats.result()->cpu, 25.5);
  EXPECT_EQ(stats.result()->ram, qint64(1) << 33);

  waitFinished(setWindowIcon(QByteArray("\x89PNG")));
  waitFinished(setWindowAppId(QStringLiteral("Kavrilo.Window.g1")));
  waitFinished(setWindowTopmost(true));
  // These three methods get the bare value as their argument, not a map with a named entry.
  EXPECT_EQ(last("setIcon")->args.toByteArray(), QByteArray("\x89PNG"));
  EXPECT_EQ(last("setAppId")->args.toString(), QStringLiteral("Kavrilo.Window.g1"));
  EXPECT_EQ(last("setTopmost")->args, QVariant(true));

  // A size answer without numbers is nothing.
  channel.answer = [](const QString&, const QVariant&) -> std::optional<QVariant> {
    return QVariantMap{{QStringLiteral("width"), QStringLiteral("wide")}, {QStringLiteral("height"), 3}};
  };
  QFuture<std::optional<QSizeF>> got = invokeSetSize(false, 1, 2);
  ASSERT_TRUE(waitFinished(got));
  EXPECT_FALSE(got.result().has_value());
  // With false as the first argument the key is left out altogether, not sent as false.
  EXPECT_FALSE(last("setSize")->args.toMap().contains(QStringLiteral("onScreen")));
}

TEST_F(Geometry, SizesAreMultipliedByTheZoomAndAnswersDividedByIt) {
  screenOf(10000);
  WindowState::instance().setCurrentUiZoom(1.5);
  waitFinished(setWindowMinSize(400, 400));
  EXPECT_EQ(last("setMinSize")->args.toMap(), (QVariantMap{{QStringLiteral("width"), 600.0}, {QStringLiteral("height"), 600.0}}));
  // Replaces the answers of screenOf() with a fixed 900 x 600, which differs from the 825 x 675
  // asked for. The result can then only come from the answer: 900 / 1.5 = 600 and 600 / 1.5 = 400.
  channel.answer = [](const QString&, const QVariant&) -> std::optional<QVariant> { return size(900, 600, true); };
  QFuture<std::optional<QSizeF>> got = setWindowSize(550, 450, true);
  ASSERT_TRUE(waitFinished(got));
  const QVariantMap sent = last("setSize")->args.toMap();
  EXPECT_EQ(sent[QStringLiteral("width")].toDouble(), 825.0);
  EXPECT_EQ(sent[QStringLiteral("height")].toDouble(), 675.0);
  EXPECT_EQ(sent[QStringLiteral("onScreen")], QVariant(true));
  EXPECT_EQ(got.result(), QSizeF(600, 400));
  // The maximised flag in the answer ends up in WindowState, not in the returned size.
  EXPECT_TRUE(WindowState::instance().windowMaximized());
}

TEST_F(Geometry, AZoomTheScreenCannotFollowIsRecordedAsTheSmallerSize) {
  screenOf(700);
  FakeSettings settings;
  settings.current = settings.saved = QSize(400, 300);
  view = QSizeF(500, 400);
  WindowState::instance().setViewSizeProvider([this] { return view; });
  // The setup is given a pointer to settings, and its callbacks are used while it lives. It is
  // declared after settings so that it is destroyed first.
  WindowSetup setup({true, &settings, [] { return true; }, [] { return false; }});
  setup.setRecorderDelay(0);
  setup.start(1.0);
  // Taken after start(), so that the check further down counts only what the zoom adds.
  const int before = WindowState::instance().windowResizeCount();
  uiZoomNotifier().setValue(2.0);
  ASSERT_TRUE(apptest::waitFor([&] { return last("setSize") != nullptr; }));
  const QVariantMap asked = last("setSize")->args.toMap();
  // 500 x 400 at zoom 1 becomes 1000 x 800 at zoom 2. The screen then gives only 700 of the 800.
  EXPECT_EQ(asked[QStringLiteral("width")].toDouble(), 1000.0);
  EXPECT_EQ(asked[QStringLiteral("height")].toDouble(), 800.0);
  EXPECT_EQ(asked[QStringLiteral("onScreen")], QVariant(true));
  EXPECT_EQ(last("setMinSize")->args.toMap()[QStringLiteral("width")].toDouble(), 800.0);
  ASSERT_TRUE(apptest::waitFor([&] { return WindowState::instance().windowResizeCount() == before + 1; }));
  // The recorder takes the content the window really has: 1000 x 700 at zoom 2.
  ASSERT_TRUE(apptest::waitFor([&] { return settings.saved == QSize(500, 300); }));
  // At zoom 2 the content is 500 x 350. The stored height leaves out 100 of it, which gives 250,
  // and the lower limit raises that to 300.
  EXPECT_EQ(settings.current, QSize(500, 300));
}

// A zoom the screen cut short, then a zoom back: the window gets back the size it had before,
// not that size cut by the same ratio; a window resized by hand in between starts from its new
// size.
TEST_F(Geometry, AZoomBackFromAZoomTheScreenCutShortGivesTheSizeFromBefore) {
  screenOf(1000);
  view = QSizeF(550, 738);
  WindowState::instance().setViewSizeProvider([this] { return view; });
  WindowSetup setup({false, nullptr, {}, {}});
  setup.start(1.0);
  uiZoomNotifier().setValue(1.5);
  // 738 x 1.5 asks for 1107 and the screen gives 1000, so the height no longer follows the ratio
  // of the zooms while the width does.
  ASSERT_TRUE(apptest::waitFor([&] { return view.height() == 1000.0; }));
  EXPECT_EQ(view.width(), 825.0);
  uiZoomNotifier().setValue(1.0);
  ASSERT_TRUE(apptest::waitFor([&] { return view.width() == 550.0; }));
  EXPECT_EQ(view.height(), 738.0) << "not 1000 / 1.5";

  // Cut short again, then resized by hand: the zoom back starts from the hand's size.
  uiZoomNotifier().setValue(1.5);
  ASSERT_TRUE(apptest::waitFor([&] { return view.height() == 1000.0; }));
  // Changes the view without a setSize call, as a drag by the user would. The size remembered from
  // before the zoom must no longer be used: 900 / 1.5 = 600 on both sides.
  view = QSizeF(900, 900);
  uiZoomNotifier().setValue(1.0);
  ASSERT_TRUE(apptest::waitFor([&] { return view.width() == 600.0; }));
  EXPECT_EQ(view.height(), 600.0);
}

// The zoom the content is drawn at and the zoom the window is sized by are one value: a stored
// zoom of 2 draws at 2 from the start and sizes the window by it after the first frame, and a
// later choice (the zoom menu sets uiZoomNotifier) scales the window by new / old.
TEST_F(Geometry, TheStoredZoomAndTheZoomMenuDriveOneValueThatScalesTheWindow) {
  screenOf(10000);
  view = QSizeF(600, 450);
  WindowState::instance().setViewSizeProvider([this] { return view; });
  WindowSetup setup({false, nullptr, {}, {}});
  setup.start(2.0);
  EXPECT_EQ(uiZoomNotifier().value(), 2.0);
  EXPECT_EQ(WindowState::instance().uiZoom(), 2.0);
  EXPECT_EQ(last("setSize"), nullptr) << "nothing is resized before the first frame";
  // The first resize belongs to this step. The stored zoom doubles the 600 wide view to 1200.
  ASSERT_TRUE(waitFinished(setup.afterFirstFrame()));
  ASSERT_TRUE(last("setSize"));
  EXPECT_EQ(last("setSize")->args.toMap()[QStringLiteral("width")].toDouble(), 1200.0);
  EXPECT_EQ(WindowState::instance().currentUiZoom(), 2.0);

  // x 1 from the menu halves the window, x 3 then makes it 3 / 1 of that.
  uiZoomNotifier().setValue(1.0);
  // The resize follows the notifier later, so the test polls. last() is asked again on each poll,
  // since the vector may have moved its calls.
  ASSERT_TRUE(apptest::waitFor([&] { return last("setSize")->args.toMap()[QStringLiteral("width")].toDouble() == 600.0; }));
  EXPECT_EQ(last("setSize")->args.toMap()[QStringLiteral("height")].toDouble(), 450.0);
  uiZoomNotifier().setValue(3.0);
  ASSERT_TRUE(apptest::waitFor([&] { return last("setSize")->args.toMap()[QStringLiteral("width")].toDouble() == 1800.0; }));
  EXPECT_EQ(last("setMinSize")->args.toMap()[QStringLiteral("width")].toDouble(), 1200.0);
}

TEST_F(Geometry, AZoomWhileMaximisedResizesNothing) {
  screenOf(10000);
  WindowState::instance().setWindowMaximized(true);
  WindowSetup setup({true, nullptr, {}, {}});
  setup.start(1.0);
  uiZoomNotifier().setValue(1.25);
  // The zoom is counted and becomes the current one before any event is processed, even though no
  // size is sent.
  EXPECT_EQ(WindowState::instance().windowResizeCount(), 1);
  EXPECT_EQ(WindowState::instance().currentUiZoom(), 1.25);
  EXPECT_TRUE(setup.recorderPending());
  // That something does not happen cannot be waited for. A few rounds of the event loop give a
  // postponed resize the chance to show itself.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(last("setSize"), nullptr);
}

TEST_F(Geometry, AHandResizeIsStoredUnlessTheWindowIsFilled) {
  screenOf(10000);
  FakeSettings settings;
  settings.current = settings.saved = QSize(240, 320);
  view = QSizeF(900, 700);
  WindowState::instance().setViewSizeProvider([this] { return view; });
  bool playPage = false;
  WindowSetup setup({true, &settings, [] { return true; }, [&playPage] { return playPage; }});
  ASSERT_TRUE(waitFinished(setup.recordSize()));
  // The stored height is the content height less 100: 700 gives 600.
  EXPECT_EQ(settings.saved, QSize(900, 600));
  filled = true;
  view = QSizeF(1400, 1000);
  ASSERT_TRUE(waitFinished(setup.recordSize()));
  // A filled window updates the size in use but not the saved one, so the next start does not open
  // at the filled size.
  EXPECT_EQ(settings.current, QSize(1400, 900));
  EXPECT_EQ(settings.saved, QSize(900, 600));
  // A play page shown in the main window keeps the size to itself.
  playPage = true;
  view = QSizeF(500, 500);
  ASSERT_TRUE(waitFinished(setup.recordSize()));
  // Had the play page been recorded, this would be 500 x 400.
  EXPECT_EQ(settings.current, QSize(1400, 900));
}

TEST_F(Geometry, TheSavedSizeShrinksByWhatTheScreenDidNotGive) {
  screenOf(560);
  FakeSettings settings;
  settings.current = settings.saved = QSize(640, 480);
  ASSERT_TRUE(waitFinished(restoreSavedWindowSize(&settings, true)));
  // The request adds the 100 back: 480 + 100 = 580. The screen gives 560, which is 20 short, so
  // the stored height drops to 460.
  EXPECT_EQ(last("setSize")->args.toMap()[QStringLiteral("height")].toDouble(), 580.0);
  EXPECT_EQ(settings.current, QSize(640, 460));
  EXPECT_EQ(settings.saved, QSize(640, 460));

  struct Case {
    const char* name;
    QSize stored;
    QSizeF asked;
    std::optional<QSizeF> got;
    QSize want;
  };
  // The shortfall, asked less got, is taken off the stored size on each side, unless it is at most
  // 2 px. The last two rows meet the lower limits: 420 - 50 = 370 becomes 400, and 320 - 120 = 200
  // becomes 300.
  const Case cases[] = {
      {"no answer", QSize(640, 480), QSizeF(640, 580), std::nullopt, QSize(640, 480)},
      {"within 2 px", QSize(640, 480), QSizeF(640, 580), QSizeF(638, 578), QSize(640, 480)},
      {"not below 400 wide", QSize(420, 480), QSizeF(420, 580), QSizeF(370, 580), QSize(400, 480)},
      {"not below 300 high", QSize(640, 320), QSizeF(640, 420), QSizeF(640, 300), QSize(640, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitSavedSize(c.stored, c.asked, c.got), c.want);
  }
}

TEST(SavedWindowSize, OnlyAListOfTwoNumbersIsASize) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("window-sizes.json"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file is valid JSON as a whole, so a refusal below concerns the one entry and not the
  // parsing.
  f.write(R"({"a":[550,450],"b":[1,2,3],"c":[7],"d":["x",2],"e":{"w":1}})");
  // QFile buffers its writes. Without the close, the reader could find the file still empty.
  f.close();
  EXPECT_EQ(savedWindowSize(file, QStringLiteral("a")), QSizeF(550, 450));
  for (const char* id : {"b", "c", "d", "e", "missing"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(savedWindowSize(file, QLatin1String(id)).has_value());
  }
  // A missing file and an empty path give no size, the same as an unknown id.
  EXPECT_FALSE(savedWindowSize(dir.filePath(QStringLiteral("none.json")), QStringLiteral("a")).has_value());
  EXPECT_FALSE(savedWindowSize(QString(), QStringLiteral("a")).has_value());
}

}  // namespace
