// WindowCoordinator: the one owner, per process, of everything that concerns the other window
// processes. It writes this process's heartbeat every 2 s and rescans the others (keeping the
// list of live windows, sorted by pid), answers the runner's events ("openWith", "dropFiles",
// "userResized"), queues the files the main window must open and hands them one at a time to
// the opener that the main window's home installs, works off the request files other windows
// leave for the main window, keeps the games this window has claimed and is about to start,
// and decides which of two windows keeps a game both want.
//
// The main window is the process without window id that is not the emulator window. A
// coordinator without registry folder does nothing. UI thread only; every future it answers
// completes on the UI thread, also after the coordinator is gone. The heartbeat's write and the
// scan's reads and deletions run off the UI thread, one at a time and in order: the heartbeat's
// future ends once they and the rest of the scan are done.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "startup/dropped_items.h"
#include "startup/instance_registry.h"

class LockFile;
class FolderWatch;

class WindowCoordinator final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WindowCoordinator)

 public:
  // Opens a file in the main window (path, in its own window); the future ends when done or
  // failed (the failure is logged and the queue goes on).
  using Opener = std::function<QFuture<void>(const QString& path, bool ownWindow)>;

  WindowCoordinator(std::optional<QString> registryFolder, std::optional<QString> windowId, bool emulator,
                    QObject* parent = nullptr);
  ~WindowCoordinator() override;

  const std::optional<QString>& registryFolder() const { return m_folder; }
  const std::optional<QString>& windowId() const { return m_windowId; }
  // The emulator home sets the game it shows (then heartbeatNow).
  void setWindowId(std::optional<QString> id) { m_windowId = std::move(id); }
  bool isEmulator() const { return m_emulator; }
  bool isMainWindow() const { return !m_windowId && !m_emulator; }
  // procs/<own pid>.json; empty without registry folder.
  QString heartbeatFile() const;
  // window-sizes.json beside procs; nothing without registry folder.
  std::optional<QString> windowSizesFile() const;

  // Starts the heartbeat (now and every 2 s), takes the runner's events, and in the main window
  // watches procs for request files and marks the window as the main window. Once.
  void start();
  // Stops the heartbeat and deletes the own heartbeat file; nothing is written after it.
  void shutdown();
  bool isShutDown() const { return m_shutDown; }

  // Writes the heartbeat, works off requests (main window) and rescans the others.
  QFuture<void> heartbeat();
  void heartbeatNow() { heartbeat(); }
  void processRequests();
  // Unix ms of the first call; then always the same.
  qint64 since();

  // A method call of the runner ("openWith", "userResized", "dropFiles"); others are ignored.
  void onRunnerCall(const QString& method, const QVariant& argument);

  // Main window: queued for the opener (a path already queued is not queued again). Emulator
  // window: its file handler, when installed. Elsewhere (and in the emulator window before its
  // home attached): handed to the main window through a request file. The future ends when the
  // file was handled.
  QFuture<void> openFile(const QString& path, bool ownWindow = false);

  // The main window's home.
  void setOpener(Opener opener);
  bool hasOpener() const { return bool(m_opener); }
  void setLoginHandler(std::function<void()> handler) { m_login = std::move(handler); }
  void setShowGameHandler(std::function<void(const QString& gameId)> handler) { m_showGame = std::move(handler); }
  // The emulator home; an empty handler detaches it.
  void setEmulatorFileHandler(std::function<void(const QString& path)> handler) { m_emulatorFile = std::move(handler); }
  bool hasEmulatorFileHandler() const { return bool(m_emulatorFile); }
  // The home that tells the user what of a drop is not opened (refusedDrop), once the drop's
  // files have been handled; openedSome when the drop held a file to open. Without it such
  // items are logged.
  using RefusedDropHandler = std::function<void(const QList<RefusedDrop>& refused, bool openedSome)>;
  void setRefusedDropHandler(RefusedDropHandler handler) { m_refusedDrop = std::move(handler); }

  // A file that arrived before the opener (or the emulator's handler) existed: the home takes
  // it once it installed its handlers and passes it to openFile. Files that arrived after it
  // wait too and are opened after it, never dropped.
  struct PendingFile {
    QString path;
    bool ownWindow = false;
  };
  std::optional<PendingFile> pendingFirstFile() const;
  // The pending first file, cleared.
  std::optional<PendingFile> takePendingFirstFile();
  void setPendingFirstFile(std::optional<PendingFile> file);
  // Files waiting for the opener, in arrival order.
  QStringList waitingFiles() const;

  // The ids of the games running in this process, in registry order (the heartbeat's "games").
  void setGamesSupplier(std::function<QStringList()> supplier) { m_games = std::move(supplier); }

  void reserve(const QString& gameId);
  void unreserve(const QString& gameId);
  const QStringList& reserved() const { return m_reserved; }

  // Whether the other window may keep a game both want: the main window never yields, every
  // other window yields to it; between game and emulator windows the earlier first heartbeat,
  // then the smaller pid, wins.
  bool hasPriority(const InstanceRecord& other);
  // The first live window that reserved the game, or shows it and has priority over this one.
  std::optional<InstanceRecord> windowReservingGame(const QString& gameId);
  // The first live window whose window id is the game.
  std::optional<InstanceRecord> windowForGame(const QString& gameId) const;
  // The first live window that runs the game.
  std::optional<InstanceRecord> windowRunningGame(const QString& gameId) const;
  // Live game and emulator windows (not the main window), in pid order.
  QList<InstanceRecord> gameWindows() const;
  // Removes every live window with the record's pid (and notifies) when one is listed.
  void forgetWindow(const InstanceRecord& record);
  // The other live processes of the last scan, sorted by pid.
  const QList<InstanceRecord>& liveWindows() const { return m_live; }

  // Tests: the heartbeat's period.
  void setHeartbeatInterval(int ms) { m_timer.setInterval(ms); }

 Q_SIGNALS:
  // The list of live windows changed.
  void changed();

 private:
  struct QueuedFile {
    QString path;
    bool ownWindow = false;
    std::shared_ptr<QPromise<void>> done;
  };

  struct OwnFile;
  struct ScanResult;
  QByteArray heartbeatBytes();
  // The heartbeat's write and the scan's file work off the UI thread, then the rest here.
  QFuture<void> writeAndScan();
  void noteWriteResult(const std::optional<QString>& error, const QString& path);
  QFuture<void> applyScan(quint64 serial, QList<RegistryEntry> kept);
  void drain();
  void finishItem(const QueuedFile& item);
  void moveWaitingToQueue();
  QFuture<void> passToMain(const QString& path, bool ownWindow);
  void reportRefusedDrop(QList<RefusedDrop> refused, QList<QFuture<void>> opening);

  std::optional<QString> m_folder;
  std::optional<QString> m_windowId;
  bool m_emulator = false;
  QTimer m_timer;
  bool m_started = false;
  bool m_shutDown = false;
  QList<InstanceRecord> m_live;
  std::optional<qint64> m_hwnd;
  Opener m_opener;
  QList<QueuedFile> m_queue;
  QList<QueuedFile> m_waiting;  // arrived before the opener
  bool m_draining = false;
  std::function<void()> m_login;
  std::function<void(const QString&)> m_showGame;
  std::function<void(const QString&)> m_emulatorFile;
  RefusedDropHandler m_refusedDrop;
  std::function<QStringList()> m_games;
  std::optional<qint64> m_since;
  QStringList m_reserved;
  std::unique_ptr<FolderWatch> m_watch;
  bool m_processing = false;
  bool m_processAgain = false;
  quint64 m_scanSerial = 0;
  quint64 m_appliedScan = 0;
  QString m_lastWriteError;
  std::shared_ptr<OwnFile> m_own;  // shared with the file jobs
};

// Calls on another window (through the runner); a record without handle is left alone.
void focusInstanceWindow(const InstanceRecord& record);
void closeInstanceWindow(const InstanceRecord& record);
// Asks the window to close and waits up to 6 s, in 200 ms steps, for its process to end: true
// once it ended. When the runner cannot be asked, this process looks itself; a window whose end
// cannot be seen counts as still open (so nothing of its game is deleted under it).
QFuture<bool> closeInstanceAndWait(const InstanceRecord& record);
// The same for a window that is asked to close because its game goes: true as well once its
// heartbeat in procs shows that it let the game go and stays open (the emulator window goes
// back to its drop screen, and rewrites its heartbeat once the game's session has stopped).
QFuture<bool> closeInstanceAndWait(const InstanceRecord& record, const QString& procs, const QString& gameId);

// A live window that already has the game is focused (true); else the program starts again,
// detached, as that game's window with its saved size (550 × 450 without one): true when the
// process started; a failure is logged "Mở cửa sổ riêng lỗi: " and answers false.
bool openGameWindow(WindowCoordinator* coordinator, const QString& gameId, const QString& title);
// Focuses a live main window (a fresh heartbeat without window whose process runs and whose
// window takes the focus); when none does, starts the program again without arguments as the
// main window ("Mở App Quản Lý lỗi: " when that fails).
QFuture<void> showMainWindow(WindowCoordinator* coordinator);
// Leaves the request "login" for the main window, then showMainWindow.
QFuture<void> requestLoginInMainWindow(WindowCoordinator* coordinator);

// What the emulator window does with a game the user chose (openGameUnlessElsewhere): bring
// its own window forward (the game is the current one), show the game, or focus the other
// window that runs it (and say so with the info toast "Game Này Đang Mở Ở Cửa Sổ Khác").
struct EmulatorOpenDecision {
  enum class Action { FocusSelf, ShowGame, FocusOther } action = Action::ShowGame;
  std::optional<InstanceRecord> other;
};
EmulatorOpenDecision decideEmulatorOpen(WindowCoordinator* coordinator, const QString& gameId,
                                        const std::optional<QString>& currentGameId, bool force = false);
inline constexpr char16_t kGameOpenElsewhereText[] = u"Game Này Đang Mở Ở Cửa Sổ Khác";

// How new processes are started: the program with its arguments, detached. Tests install their
// own (nullptr: the real one, the running executable again).
using ProcessLauncher = std::function<bool(const QStringList& arguments, QString* error)>;
void setProcessLauncherForTesting(ProcessLauncher launcher);
bool launchThisProgram(const QStringList& arguments, QString* error);

// The open lock (procs/open.lock), held around a game's start check: tried every 10 ms for up
// to 3 s; null when it cannot be had (or there is no registry folder), and the caller goes on
// without it. closeQuietly releases it (also while copies of the handle remain).
using OpenLock = std::shared_ptr<LockFile>;
QFuture<OpenLock> acquireOpenLock(WindowCoordinator* coordinator);
void closeQuietly(OpenLock& lock);
