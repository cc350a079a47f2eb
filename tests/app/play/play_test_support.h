// What the play tests share: a session that records every call and shows what the test gives
// it, a core whose starts the test finishes, and the services of a window process over a fresh
// library folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <memory>
#include <vector>

#include "library/app_settings.h"
#include "library/game_entry.h"
#include "library/library_store.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "core_client/game_core.h"
#include "startup/running_games.h"
#include "play/play_windows.h"
#include "play/ui/play_game_launcher.h"
#include "shell/ui/play_window_bar.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/overlay_host.h"

namespace playtest {

#ifdef KV_PLAY_SHOTS
// Where a play test saves a screenshot to look at.
inline QString shotPath(const QString& name) {
  // KV_PLAY_SHOTS must be a string literal, since the preprocessor pastes it into the path. mkpath
  // creates missing parents and succeeds when the folder already exists, so each call may repeat
  // it.
  QDir().mkpath(QStringLiteral(KV_PLAY_SHOTS));
  return QStringLiteral(KV_PLAY_SHOTS "/") + name + QStringLiteral(".png");
}
#endif

// Runs the calling thread's event loop while it waits, because a future whose continuation is
// queued to this thread would never finish under a plain blocking wait. Throws std::runtime_error
// once timeoutMs has passed; a future that is already finished returns without looking at the
// deadline.
template <typename T>
T await(QFuture<T> future, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!future.isFinished()) {
    if (deadline.hasExpired()) throw std::runtime_error("future did not finish in time");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!future.isFinished()) QThread::msleep(1);
  }
  // Rethrows an exception stored in the future. For a void future this is the only place a failure
  // surfaces, as result() is not called then.
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

// Checks the condition before the deadline, so one that already holds succeeds even with a timeout
// of 0. The condition runs about once per millisecond and must bear being repeated. A timeout
// answers false instead of throwing, which lets the caller assert on it.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Drains events that are already due and does not sleep: with an empty queue the rounds pass at
// once, so a timer set for later may not have fired. Use waitUntil when something has to happen
// first.
inline void settle(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Records every call as a line ("down -1", "up -1", "visible 0", "action 1 0 0", ...).
class ScriptedSession final : public CoreSession {
 public:
  void keyDown(int key) override { calls.push_back("down " + std::to_string(key)); }
  void keyUp(int key) override { calls.push_back("up " + std::to_string(key)); }
  void pointer(PointerPhase phase, int x, int y) override {
    calls.push_back("pointer " + std::to_string(int(phase)) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void resize(int width, int height) override {
    calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
  }
  void setPaused(bool) override {}
  void setVisible(bool v) override {
    visible = v;
    calls.push_back(std::string("visible ") + (v ? "1" : "0"));
  }
  void setSoundOn(bool) override {}
  CoreSessionStats stats() override { return stats_; }
  // Counts the poll even when there is nothing new. After the first publish the serial is 1: a
  // caller passing 0 gets the screen, one passing 1 gets nothing until the next publish makes it
  // 2.
  std::optional<UiScreenState> uiScreen(int lastSerial) override {
    ++screenPolls;
    if (!screen || screen->serial == lastSerial) return std::nullopt;
    return screen;
  }
  std::optional<QByteArray> uiImage(int imageId) override {
    // Recorded before the lookup, so requests for ids that have no image are counted too.
    imageCalls.push_back(imageId);
    const auto it = images.find(imageId);
    if (it == images.end()) return std::nullopt;
    return it->second;
  }
  // Kept in actions, apart from calls. The text is appended only when given: (4, -1, 0, "xyz")
  // becomes "action 4 -1 0 xyz".
  void uiAction(int action, int first, int second, const std::optional<QString>& text) override {
    std::string line = "action " + std::to_string(action) + " " + std::to_string(first) + " " + std::to_string(second);
    if (text) line += " " + text->toStdString();
    actions.push_back(line);
  }
  QFuture<void> dispose() override {
    ++disposes;
    return readyFuture();
  }
  QString takeLog() override { return std::exchange(log, QString()); }
  void showFrame(int w, int h, quint32 rgba = 0xFF0000FF) {
    QByteArray bytes(qsizetype(w) * h * 4, 0);
    // Copies the value in memory order: on a little-endian machine the default 0xFF0000FF becomes
    // the bytes FF 00 00 FF, an opaque red pixel in RGBA.
    for (int i = 0; i < w * h; ++i) memcpy(bytes.data() + i * 4, &rgba, 4);
    publishFrame(FrameImage(w, h, bytes), true);
  }
  // Replaces the previous screen, so of two publishes between polls only the second is seen. The
  // text is not parsed here, which lets a test publish malformed JSON.
  void publishScreen(const std::string& json) {
    const int serial = screen ? screen->serial + 1 : 1;
    screen = UiScreenState{serial, QString::fromStdString(json)};
  }

  std::vector<std::string> calls;
  std::vector<std::string> actions;
  std::vector<int> imageCalls;
  std::map<int, QByteArray> images;
  std::optional<UiScreenState> screen;
  CoreSessionStats stats_;
  QString log;  // handed over by the next takeLog
  int screenPolls = 0;
  int disposes = 0;
  bool visible = true;
};

// startSession answers with the next promise the test finishes (or at once with autoStart).
class ScriptedCore final : public GameCore {
 public:
  struct Start {
    SessionGame game;
    int width = 0, height = 0;
    QString rms;
    // Shared because QPromise can only be moved, while both this record and startSession hold it.
    // Destroying the last holder of an unfinished promise would cancel its future.
    std::shared_ptr<QPromise<std::shared_ptr<CoreSession>>> promise;
  };
  QFuture<std::shared_ptr<CoreSession>> startSession(const SessionGame& game, std::optional<int> width,
                                                     std::optional<int> height, const QString& rms) override {
    auto promise = std::make_shared<QPromise<std::shared_ptr<CoreSession>>>();
    promise->start();
    // Recorded before the outcome is decided, so failed starts are listed as well. A missing width
    // or height is taken from the game.
    starts.push_back({game, width.value_or(game.width), height.value_or(game.height), rms, promise});
    // failWith wins over autoStart. With neither set, the future stays pending until finishStart.
    if (failWith) {
      promise->setException(AppError(*failWith));
      promise->finish();
    } else if (autoStart) {
      auto s = std::make_shared<ScriptedSession>();
      sessions.push_back(s);
      promise->addResult(s);
      promise->finish();
    }
    return promise->future();
  }
  // Finishes the oldest pending start with a new session.
  std::shared_ptr<ScriptedSession> finishStart(size_t index) {
    // The index is a position in starts, where finished entries stay: the second start is index 1
    // whether or not the first is done.
    auto s = std::make_shared<ScriptedSession>();
    sessions.push_back(s);
    starts.at(index).promise->addResult(s);
    starts.at(index).promise->finish();
    return s;
  }
  void setDeviceInfo(const QString&, const QString&, const QString&) override {}
  void setUiDark(bool) override {}
  QFuture<JarDetails> inspectJar(const std::optional<QString>&, const std::optional<QByteArray>&) override {
    return failedFuture<JarDetails>(AppError(QStringLiteral("no jar")));
  }
  bool isNative() const override { return false; }

  bool autoStart = true;
  std::optional<QString> failWith;
  std::vector<Start> starts;
  // In order of creation, which can differ from starts: if the first start fails and the second
  // succeeds, starts[1] belongs to sessions[0].
  std::vector<std::shared_ptr<ScriptedSession>> sessions;
};

// The services of one window process over a temporary data folder, with games A, B and C.
struct Services {
  // Declared first so it is destroyed last, after the stores that work inside the folder.
  QTemporaryDir dir;
  AppServices services;
  ScriptedCore core;
  std::unique_ptr<LibraryStore> library;
  std::unique_ptr<AppSettings> settings;
  RunningGames running;

  explicit Services(const QStringList& ids = {QStringLiteral("gameA"), QStringLiteral("gameB"), QStringLiteral("gameC")}) {
    const QString libraryFolder = dir.filePath(QStringLiteral("library"));
    QDir().mkpath(libraryFolder);
    // Begins as an array so that an empty id list still writes a list.
    Json list = Json::array();
    for (const QString& id : ids) {
      GameEntry e;
      e.id = id;
      e.name = QStringLiteral("Game ") + id;
      e.midletName = e.name;
      // Only the path is recorded; no jar is created there.
      e.jarPath = libraryFolder + QStringLiteral("/games/") + id + QStringLiteral(".jar");
      list.push_back(e.toJson());
    }
    QFile f(libraryFolder + QStringLiteral("/library.json"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(list.dump(2)));
    // Closing flushes the list to disk before the library store loads it below.
    f.close();
    library = std::make_unique<LibraryStore>(libraryFolder);
    settings = std::make_unique<AppSettings>(JsonFileStore(dir.filePath(QStringLiteral("prefs.json"))));
    await(library->load());
    await(settings->load());
    // These are borrowed pointers to members of this struct, so services must not be used after it
    // is gone.
    services.core = &core;
    services.launcher = &playGameLauncher();
    services.playChrome = &shellPlayWindowChrome();
    services.library = library.get();
    services.settings = settings.get();
    services.runningGames = &running;
  }
  ~Services() {
    // Saves still queued finish before their store goes.
    waitForQueuedWrites(std::chrono::milliseconds(5000));
    settle();
  }
  QString path(const QString& name) const { return dir.filePath(name); }
};

// Clicks the first visible AppButton / GradientButton whose label is the text.
inline bool clickButton(QWidget* root, const QString& label) {
  for (AppButton* b : root->findChildren<AppButton*>())
    if (b->label() == label && b->isVisible()) {
      b->click();
      return true;
    }
  for (GradientButton* b : root->findChildren<GradientButton*>())
    if (b->label() == label && b->isVisible()) {
      b->click();
      return true;
    }
  return false;
}

// The pages a play page pushes over itself (game settings, keypad settings, key mapping): a
// light window of the given size over fresh services, each page opened over the window's base.
class PageOverHost : public testing::Test {
 protected:
  explicit PageOverHost(QSize size) : m_size(size) {}
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    setPlayWindows(&windows);
    host = std::make_unique<OverlayHost>();
    host->resize(m_size);
    AppScope::attach(host.get(), &s.services);
  }
  void TearDown() override {
    // The host and its pages go while the play windows are still registered, so their destructors
    // can still reach them.
    host.reset();
    setPlayWindows(nullptr);
  }
  // Runs open over the base and answers the newest page of type P, or null.
  template <typename P>
  P* openOver(const std::function<void(QWidget*)>& open) {
    // The base is made once, so a second call in the same test opens its page over the same base.
    if (!host->base()) host->setBase(new QWidget());
    host->show();
    open(host->base());
    settle();
    const QList<P*> pages = host->findChildren<P*>();
    return pages.isEmpty() ? nullptr : pages.last();
  }
  DialogLayer* dialog() {
    // Skips layers that have finished but are still in the widget tree, and answers null when no
    // other is left.
    for (DialogLayer* d : host->findChildren<DialogLayer*>())
      if (!d->isFinished()) return d;
    return nullptr;
  }

  // Declared before host, so the services outlive the widgets attached to them.
  Services s;
  StandInPlayWindows windows;
  std::unique_ptr<OverlayHost> host;

 private:
  QSize m_size;
};

}  // namespace playtest
