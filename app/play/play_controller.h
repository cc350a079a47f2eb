// PlayController: the state and rules of one play page, apart from the widgets that show it.
// The page plays one library game in one of three places: pushed over the main window's home
// (not standalone), as the whole of a game's own window, or in the emulator window (both
// standalone). It only borrows the game's session: the session belongs to the process's
// RunningGames, so a healthy game left in the main window keeps running unseen and the next
// page for it takes it over without a second start; a finished or failed game is stopped.
//
// It also owns the game screen's size (automatic: it follows the game area; fixed: the window
// is fitted around it and user resizes change the app-wide size), auto-sleep (5 minutes without
// input make the game invisible), the routing of keys (KeyInput) and, in game windows, the
// saved window size. Every step after a wait checks that the page is still there; a session
// that arrives after the page went away is disposed at once. UI thread only.
#pragma once

class QTimer;

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include "library/game_entry.h"
#include "play/key_input.h"
#include "base/app_clock.h"
#include "core_client/game_core.h"

class AppServices;
class PlayWindows;
class WindowState;
class PlayController;

// The start of a new session (the body of openSession), a coroutine that holds the page weakly:
// a page gone during the start disposes the late session.
QFuture<void> startPlaySession(QPointer<PlayController> page, QString id, GameEntry game);

// What the page's place does for it (each may be empty where the place has no such thing).
struct PlayPlace {
  // Main window: back to the home (the page's route is popped).
  std::function<void()> popRoute;
  // Main window: the page's route is replaced by a fresh page for that game.
  std::function<void(const QString& gameId)> replaceRoute;
  // Emulator window: back to its drop screen.
  std::function<QFuture<void>()> closeFile;
  // Emulator window: pick a .jar and show it in this window, in place of the page.
  std::function<QFuture<void>()> openFile;
  // Emulator window: show a library game in this window unless another window runs it (force:
  // even when it is this window's game).
  std::function<void(const GameEntry& entry, bool force)> showGame;
  // openGameGate with the page as context; true when the game may open here.
  std::function<bool(const GameEntry& entry)> gate;
};

class PlayController final : public QObject, public KeyInputHost {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PlayController)

 public:
  enum class View { Gone, Exited, OpenError, Starting, Running };

  PlayController(AppServices* services, QString gameId, bool standalone, bool emulator, PlayPlace place,
                 QObject* parent = nullptr);
  ~PlayController() override;

  // Before start: the services of the page's scope.
  void setServices(AppServices* services) {
    if (!m_started) m_services = services;
  }
  AppServices* services() const { return m_services; }
  // The page was created and got its services: listeners, timers, window title and icon.
  void start();
  // The page goes away (also run by the destructor).
  void dispose();
  bool isMounted() const { return m_started && !m_disposed; }

  const QString& gameId() const { return m_gameId; }
  bool isStandalone() const { return m_standalone; }
  bool isEmulator() const { return m_emulator; }
  // The page changes the size of a window that outlives it (the main window, the emulator
  // window): what it took is given back when it goes.
  bool givesWindowBack() const { return !m_standalone || m_emulator; }
  const PlayPlace& place() const { return m_place; }
  std::optional<GameEntry> currentGame() const;
  const std::shared_ptr<CoreSession>& session() const { return m_session; }
  View view() const;
  // The text the open-error view shows.
  QString openErrorText() const;
  // What made the running game fail, from its log (shortened to one line), when it failed.
  std::optional<QString> failureDetail() const;
  bool isOpening() const { return m_opening; }
  bool isLeaving() const { return m_leaving; }
  bool isSessionGone() const { return m_sessionGone; }
  bool isHandedOver() const { return m_handedOver; }
  const CoreSessionStats& lastStats() const { return m_lastStats; }
  ScaleMode canvasScaleMode() const;

  // Session.
  QFuture<void> openSession();
  QFuture<void> stopSession(std::shared_ptr<CoreSession> s);
  void releaseAllKeys(const std::shared_ptr<CoreSession>& s);
  void leavePage();
  QFuture<void> exitGame();
  void switchGame(const QString& gameId);
  QFuture<void> restartGame();
  QFuture<void> exitToNext();
  void applySoundSetting();
  // After the game settings page closed (before: the settings when it opened): a new screen
  // size or frame rate restarts the game, a new resolution of automatic sizing only resizes it.
  QFuture<void> applyChangedSettings(std::optional<GameSettings> before);
  // The application hidden (its windows minimised or not exposed) or shown again.
  void onAppHidden(bool hidden);
  void pollStats();

  // Sizing.
  void onLayout(QSizeF area);
  std::optional<QSize> fixedScreenSize();
  bool isScreenSizeFixed();
  QSize resolveScreenSize(const GameSettings& settings, QSizeF area);
  void resizeSession();
  void setScreenSize(QSize size);
  QFuture<void> applyScreenSize(bool onScreen);
  QFuture<void> fitWindowToScreen(QSize size, bool onScreen, bool persist);
  void refitWindow(bool force);
  void onResizeGeneration();
  void applyFixedSize();
  // The room around the game picture changed by itself (the canvas's soft keys came or went):
  // a fixed screen size fits the window to it again.
  void onChromeChanged();
  void setWindowScreenSize(std::optional<QSize> size);
  void rememberWindowSize(QSizeF windowSize);
  std::optional<QSize> sessionSize() const { return m_sessionSize; }
  // The size the game has: that of its last frame (a canvas without sizeChanged keeps the size
  // it was made with, whatever the session was resized to), else the fixed size, else the
  // session's. What the screen-size panels show.
  std::optional<QSize> gameScreenSize();
  // The size the "Cỡ Màn Game" dialog starts from when no app-wide size is set: the game area
  // in logical px, which is what a fixed size is measured in.
  std::optional<QSize> screenSizeDialogSize();
  std::optional<QSizeF> canvasArea() const { return m_canvasArea; }
  // True while the page is not the active, visible page (set by the view).
  void setCoveredByAnotherPage(bool covered) { m_covered = covered; }

  // Sleep.
  bool wake() override;
  void sleep(bool forced) override;
  bool isAsleep() const override { return m_asleep; }
  bool sleepTimerArmed() const { return m_sleepTimer && m_sleepTimer->isActive(); }

  // Keys.
  KeyInput& keys() { return *m_keys; }
  std::shared_ptr<CoreSession> keySession() const override { return m_session; }
  bool textFieldFocused() const override { return m_textFocus && m_textFocus(); }
  std::optional<int> mappedKeyCode(qint64 physical) const override;
  void setTextFieldFocusProbe(std::function<bool()> probe) { m_textFocus = std::move(probe); }

  // Chrome: the in-page game picker (the game is invisible and silent while it is open), the
  // always-on-top flag, automatic sleep and moving a game to its own window.
  bool isPickerOpen() const { return m_pickerOpen; }
  // Nothing while the keypad is being arranged or the picker is open.
  void openGamePicker();
  void closeGamePicker();
  void pickGame(const GameEntry& entry);
  bool isArranging() const { return m_keypadArranging && m_keypadArranging(); }
  bool isTopmost() const { return m_topmost; }
  void toggleTopmost();
  void toggleAutoSleep();
  QFuture<void> restartFromMenu();
  QFuture<void> moveToOwnWindow(const QString& gameId);
  // Swaps the window's logical size (automatic size) or the fixed screen size. The window stays
  // within the work area; a turn back from a turn that the work area cut short gives the window
  // the size it had before. A keypad shown goes where the turned window has room for it: beside
  // a landscape game, below a portrait one.
  void rotate(QSizeF windowLogicalSize);
  // The on-screen keypad's part: the room its area takes (its width beside the game, else its
  // height; 0 when not shown), which a fixed screen size adds to the window, and whether keys are
  // being arranged (the game then does not sleep).
  struct KeypadExtent {
    double size = 0;
    bool beside = false;
    // The room it takes once laid out as it is meant to stand (its side may have just changed,
    // before the layout follows): wanted is 0 when the area is not to be shown.
    double wanted = 0;
    bool wantBeside = false;
  };
  // place(beside) puts a shown keypad beside the game or below it.
  void setKeypadProbes(std::function<KeypadExtent()> extent, std::function<bool()> arranging,
                       std::function<void(bool beside)> place = {}) {
    m_keypadExtent = std::move(extent);
    m_keypadArranging = std::move(arranging);
    m_placeKeypad = std::move(place);
  }
  // The room the window gives to everything but the game picture (bars, toolbar, the canvas's
  // soft keys, the keypad), in logical px, once the page is laid out; a fixed screen size adds
  // it to the window so that the picture gets exactly that size.
  void setChromeProbe(std::function<std::optional<QSizeF>()> around) { m_chromeAround = std::move(around); }
  // True while the game area is about to change (the window grows for the keypad): the session
  // does not start from it; layoutSettled() then starts it from the area as it is.
  void setAreaChangingProbe(std::function<bool()> changing) { m_areaChanging = std::move(changing); }
  void layoutSettled();

 Q_SIGNALS:
  // Anything the page shows changed (rebuild).
  void changed();
  // Another session is shown (the canvas and the screen layer follow it).
  void sessionChanged();
  // The MainPlayPageHooks' listeners should redraw (the size changed).
  void sizeChanged();
  // The keyboard focus goes back to the game.
  void focusGameRequested();

 private:
  // The window state of the services; a controller without services (tests) uses the process's.
  WindowState& windowState() const;
  friend QFuture<void> startPlaySession(QPointer<PlayController> page, QString id, GameEntry game);
  void setSession(std::shared_ptr<CoreSession> s);
  void stopOrKeep();
  void onRunningGamesChanged();
  void armStatsTimer();
  std::optional<QString> nextGameAfterLeaving() const;
  // Leaves the page's own game: its keys released, its session dropped and stopped, then
  // afterStop (also when the page went meanwhile), then the next running game, else back.
  QFuture<void> leaveToNext(std::function<void()> afterStop);
  bool skipWindowFit() const;
  bool areaChanging() const { return m_areaChanging && m_areaChanging(); }
  void noteFixedSizeChanged();

  AppServices* m_services;
  QString m_gameId;
  bool m_standalone;
  bool m_emulator;
  PlayPlace m_place;

  std::shared_ptr<CoreSession> m_session;
  std::optional<QString> m_openError;
  CoreSessionStats m_lastStats;
  // The end of the game's log (the session hands it over on every statistics poll).
  static constexpr qsizetype kKeptGameLogChars = 65536;
  static constexpr qsizetype kFailureDetailChars = 160;
  void keepGameLog(const QString& log);
  void noteGameFailure(const QString& error);
  QString m_gameLog;
  std::optional<QString> m_failureDetail;
  bool m_started = false;
  bool m_disposed = false;
  bool m_opening = false;
  bool m_leaving = false;
  bool m_sessionGone = false;
  bool m_handedOver = false;
  bool m_covered = false;
  bool m_asleep = false;
  std::unique_ptr<TimerHandle> m_sleepTimer;
  std::unique_ptr<TimerHandle> m_statsTimer;
  std::unique_ptr<KeyInput> m_keys;
  std::function<bool()> m_textFocus;
  std::function<KeypadExtent()> m_keypadExtent;
  std::function<std::optional<QSizeF>()> m_chromeAround;
  std::function<bool()> m_keypadArranging;
  std::function<void(bool)> m_placeKeypad;
  std::function<bool()> m_areaChanging;
  // The size of the game's last frame and the watch on its frames.
  std::optional<QSize> m_gameFrameSize;
  QMetaObject::Connection m_frameWatch;
  // Before a fit changes a window that outlives the page: the size to give back.
  void lendWindow();
  bool m_pickerOpen = false;
  bool m_topmost = false;
  struct Rotation {
    QSizeF from, got;
  };
  std::optional<Rotation> m_lastRotation;  // the window's size before and after the last turn

  std::optional<QSizeF> m_canvasArea;
  std::optional<QSize> m_sessionSize;
  std::optional<QSize> m_fixedSize;
  bool m_fixedSizeKnown = false;
  bool m_fixedSizeFromGame = false;
  std::optional<QSize> m_appliedWindowSize;
  int m_fitGeneration = 0;
  WindowState* m_windowState = nullptr;  // the state whose resize count the page follows
  std::unique_ptr<TimerHandle> m_fitTimer;
  QTimer* m_startTimer = nullptr;
  std::optional<QSizeF> m_savedWindowSize;
  std::optional<QSizeF> m_pendingWindowSize;
  std::unique_ptr<TimerHandle> m_windowSaveTimer;
};

// The game's saved data: the library folder, "rms" and the id, joined with "/"; none for an id
// that is not made of letters, digits, "_" and "-" (it is never joined into a path).
std::optional<QString> recordStoreFolder(const QString& libraryFolder, const QString& gameId);
bool isSafeGameId(const QString& gameId);

// The library games in library order whose id is gameId or that run in this process.
QList<GameEntry> runningGameEntries(AppServices* services, const QString& gameId);

// The process-wide slot of the play page shown inside the main window, and of a pushed page
// route that has not started yet (its game id).
PlayController* mainGamePage();
void setMainGamePage(PlayController* page);
const std::optional<QString>& pendingGameRoute();
void setPendingGameRoute(std::optional<QString> gameId);

inline constexpr int kAutoSleepMs = 300 * 1000;
inline constexpr int kStatsPollMs = 500;
inline constexpr int kFitDelayMs = 200;
inline constexpr int kWindowSaveDelayMs = 1000;
inline constexpr int kFixedFitWaitMs = 500;
inline constexpr char16_t kGameGoneText[] = u"Game Không Còn Trong Thư Viện";
inline constexpr char16_t kBadGameIdText[] = u"Mã Game Không Hợp Lệ";
