/*
 * Swaps one column between a drop screen and a play page. Picked, dropped and handed-over paths
 * run through openFile and the importer, while recent games skip the import; both reach
 * openGameUnlessElsewhere, which settles whether this window or another shows the game. showGame
 * then stops the old session, tells the coordinator the new window id and calls rebuild. rebuild
 * derives the view from m_currentId and the library, so the id has to be set before the call.
 * Services may be missing at construction: ensureServices looks them up later, and attach connects
 * the home to them once.
 */
#include "shell/ui/emulator_home.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "account/account_controller.h"
#include "library/app_settings.h"
#include "base/coroutine.h"
#include "library/jar_import.h"
#include "base/json_file_store.h"
#include "library/library_store.h"
#include "library/ui/jar_file_dialog.h"
#include "play/play_windows.h"
#include "play/ui/play_page.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "library/ui/import_dialogs.h"
#include "kit/overlay_host.h"
#include "play/ui/screen_size_controls.h"
#include "shell/ui/app_root.h"
#include "shell/ui/site_pages.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "shell/ui/top_bar.h"
#include "play/ui/play_menus.h"
#include "kit/ui_zoom_view.h"
#include "startup/ui_zoom.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "core_client/game_core.h"
#include "library/jar_inspection.h"
#include "startup/running_games.h"
#include "startup/registry_decisions.h"
#include "startup/window_channel.h"
#include "startup/window_geometry.h"
#include "startup/window_coordinator.h"

namespace {

// The jar inspection of the process's core.
class CoreInspector final : public JarInspector {
 public:
  explicit CoreInspector(GameCore* core) : m_core(core) {}
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override {
    // A core destroyed since construction gives a failed future, so the caller meets an ordinary
    // error instead of a null pointer.
    if (!m_core) return failedFuture<JarDetails>(AppError(QStringLiteral("Không Đọc Được File Jar")));
    return GameCoreJarInspector(m_core).inspectJar(std::move(path), std::move(bytes));
  }

 private:
  QPointer<GameCore> m_core;
};

// The import's questions and toasts, drawn over the home.
class HomeImportDialogs final : public ImportDialogs {
 public:
  explicit HomeImportDialogs(QWidget* home) : m_home(home) {}
  // The result has two levels: nullopt means the question was not answered, while a choice whose
  // entry is empty is an answer that names none of the candidates.
  QFuture<std::optional<OverwriteChoice>> chooseOverwriteTarget(QList<GameEntry> candidates) override {
    if (!m_home) return readyFuture(std::optional<OverwriteChoice>());
    QList<OverwriteCandidate> rows;
    for (const GameEntry& e : candidates) {
      const CandidateLines lines = candidateLines(e);
      rows.append(OverwriteCandidate{e.id, lines.name, lines.midletName, lines.detail, e.iconPng.value_or(QByteArray())});
    }
    // The home is the continuation's context: it runs on the home's thread and is cancelled if the
    // home is destroyed first. The candidates are captured by value because they are searched
    // after this call has returned.
    return ::chooseOverwriteTarget(m_home, rows)
        .then(m_home.data(), [candidates](const std::optional<OverwriteAnswer>& answer) -> std::optional<OverwriteChoice> {
          if (!answer) return std::nullopt;
          OverwriteChoice choice;
          if (answer->entryId) {
            for (const GameEntry& e : candidates)
              if (e.id == *answer->entryId) choice.entry = e;
          }
          return choice;
        });
  }
  void showToast(QString text, ImportToastKind kind) override {
    if (!m_home) return;
    const ToastType type = kind == ImportToastKind::success ? ToastType::Success
                           : kind == ImportToastKind::error ? ToastType::Error
                           : kind == ImportToastKind::warning ? ToastType::Warning
                                                              : ToastType::Info;
    ::showToast(m_home, text, type);
  }

 private:
  QPointer<QWidget> m_home;
};

// The runner's own dialog over the window channel ("pickJar"); none when it has no such method.
class ChannelJarPicker final : public WindowJarPicker {
 public:
  QFuture<std::optional<QStringList>> pickJar(bool multiple, QString title) override {
    if (!windowChannel()) return readyFuture(std::optional<QStringList>());
    QVariantMap args;
    args.insert(QStringLiteral("multiple"), multiple);
    args.insert(QStringLiteral("title"), title);
    return windowChannel()
        ->invoke(QStringLiteral("pickJar"), args)
        .then(qApp, [](const QVariant& v) -> std::optional<QStringList> {
          // A reply that holds no list converts to an empty one, so the result is then a list
          // without paths, distinct from the nullopt given when there is no channel.
          QStringList paths;
          for (const QVariant& p : v.toList()) paths.append(p.toString());
          return paths;
        });
  }
};

// The drop screen's pick area: a click runs the pick action.
class PickArea final : public QWidget {
 public:
  PickArea(std::function<void()> onPick, QWidget* parent) : QWidget(parent), m_onPick(std::move(onPick)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("pickArea"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = appTheme();
    // The inset is half of the 1.5 px pen, which keeps the whole outline inside the widget.
    const QPainterPath shape = roundedPath(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14);
    p.fillPath(shape, withAlpha(t.primary, 0.06));
    p.setPen(QPen(withAlpha(t.primary, 0.35), 1.5));
    p.drawPath(shape);
    // The content is placed around the middle: at a height of 300 cy is 150, the icon takes 88 to
    // 140, the title 150 to 174 and the hint 176 to 196.
    const double cy = height() / 2.0;
    paintIcon(p, AppIcon::UploadFile, QRectF(width() / 2.0 - 26, cy - 62, 52, 52), t.primary);
    p.setFont(appFont(16, 700));
    p.setPen(t.onSurface);
    p.drawText(QRectF(0, cy, width(), 24), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromUtf16(kDropTitle));
    p.setFont(appFont(13, 500));
    p.setPen(t.muted);
    p.drawText(QRectF(0, cy + 26, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromUtf16(kDropHint));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Letting go outside the area cancels the click, as with a button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onPick) m_onPick();
  }

 private:
  std::function<void()> m_onPick;
};

}  // namespace

// Games that were never played are dropped first, which is what lets the comparison dereference
// lastPlayedAt without a check. The sort is stable, so games with equal times keep their library
// order. With 11 played games the 8 newest remain.
QList<GameEntry> recentGames(const QList<GameEntry>& games) {
  QList<GameEntry> played;
  for (const GameEntry& g : games)
    if (g.lastPlayedAt) played.append(g);
  std::stable_sort(played.begin(), played.end(),
                   [](const GameEntry& a, const GameEntry& b) { return *a.lastPlayedAt > *b.lastPlayedAt; });
  if (played.size() > 8) played.resize(8);
  return played;
}

// The importer is handed the inspector and the dialogs, so it is declared after them: members are
// built in this order and destroyed in reverse. The constructor dereferences the library, so
// importer() creates this only once there is one.
struct EmulatorHome::Import {
  CoreInspector inspector;
  HomeImportDialogs dialogs;
  ChannelJarPicker runnerPicker;
  FileDialogJarPicker platformPicker;
  JarImporter importer;
  Import(EmulatorHome* home, AppServices* s)
      : inspector(s->core),
        dialogs(home),
        platformPicker(home),
        importer(*s->library, inspector, dialogs, [games = QPointer<RunningGames>(s->runningGames)](QString id) {
          return games ? games->close(id) : readyFuture();
        }) {}
};

// rebuild runs here with no current id and so builds the drop screen, even when services is null.
// The timer has this home as its context, so a home deleted before it fires gets no attach call.
EmulatorHome::EmulatorHome(AppServices* services, QWidget* parent) : QWidget(parent), m_services(services) {
  setObjectName(QStringLiteral("emulatorHome"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  rebuild();
  // After the first frame, as the window's own set-up.
  QTimer::singleShot(0, this, &EmulatorHome::attach);
}

EmulatorHome::~EmulatorHome() {
  // Only a home that installed the handlers clears them; one that never attached leaves the
  // coordinator's handlers alone.
  if (m_attached && m_services && m_services->coordinator) {
    m_services->coordinator->setEmulatorFileHandler({});
    m_services->coordinator->setRefusedDropHandler({});
  }
  // The page is a child widget and is deleted later by the QWidget destructor, so its controller
  // can still be reached here.
  if (m_page) m_page->controller().dispose();
}

PlayPage* EmulatorHome::playPage() const { return m_page; }
TopBar* EmulatorHome::topBar() const { return m_topBar; }

// The walk starts at w itself, so a home passed in is its own answer.
EmulatorHome* EmulatorHome::of(const QWidget* w) {
  for (const QWidget* p = w; p; p = scopeParent(p))
    if (auto* home = qobject_cast<EmulatorHome*>(const_cast<QWidget*>(p))) return home;
  return nullptr;
}

// A failed lookup is not remembered: each call tries again until the home sits below a scope.
bool EmulatorHome::ensureServices() {
  if (!m_services) m_services = AppScope::find(this);
  return m_services != nullptr;
}

// Builds the import helpers on first use and keeps them. The result stays null while services or
// the library are missing, and callers then give up quietly.
JarImporter* EmulatorHome::importer() {
  if (!m_import && ensureServices() && m_services->library) m_import = std::make_unique<Import>(this, m_services);
  return m_import ? &m_import->importer : nullptr;
}

const EmulatorCallbacks& EmulatorHome::callbacks() {
  if (!m_callbacks) {
    // Copies of these callbacks go into each play page's place, so they hold a guarded pointer and
    // do nothing once the home is gone.
    QPointer<EmulatorHome> self(this);
    EmulatorCallbacks c;
    c.closeFile = [self]() -> QFuture<void> { return self ? self->showGame(std::nullopt) : readyFuture(); };
    c.openFile = [self]() -> QFuture<void> { return self ? self->pickAndOpenJar() : readyFuture(); };
    c.showGame = [self](const GameEntry& entry, bool force) {
      if (self) self->openGameUnlessElsewhere(entry, force);
    };
    m_callbacks = std::move(c);
  }
  return *m_callbacks;
}

void EmulatorHome::attach() {
  // The flag is set only after these checks, so a call that finds no coordinator can be followed
  // by one that succeeds.
  if (m_attached || !ensureServices() || !m_services->coordinator) return;
  m_attached = true;
  WindowCoordinator* c = m_services->coordinator;
  QPointer<EmulatorHome> self(this);
  c->setEmulatorFileHandler([self](const QString& path) {
    if (self) self->openFile(path);
  });
  c->setRefusedDropHandler([self](const QList<RefusedDrop>& refused, bool openedSome) {
    if (self) showRefusedDropToast(self, refused, openedSome);
  });
  // Taken after the handlers are in place, so a path that arrives later already has a receiver.
  if (const std::optional<WindowCoordinator::PendingFile> first = c->takePendingFirstFile()) openFile(first->path);
  // On the drop screen a library change refreshes the top bar, whose menu lists recent games. A
  // page whose game is still in the library is left alone, so playing is not interrupted.
  if (m_services->library)
    connect(m_services->library, &LibraryStore::changed, this, [this] {
      // A game removed from the library while shown falls back to the drop screen.
      if (m_currentId && !m_services->library->findById(*m_currentId) && m_page) rebuild();
      else if (!m_page) rebuildTopBar();
    });
  if (m_services->account) connect(m_services->account, &AccountController::changed, this, &EmulatorHome::rebuildTopBar);
  rebuildTopBar();
}

QFuture<void> EmulatorHome::openFile(QString path) {
  // A second path is dropped, not queued. Both early returns come before m_opening is set, so
  // neither leaves the home blocked.
  if (m_opening) co_return;
  JarImporter* imports = importer();
  if (!imports) co_return;
  m_opening = true;
  std::optional<std::pair<bool, GameEntry>> found;
  try {
    QFuture<std::optional<std::pair<bool, GameEntry>>> opening = imports->openJarPath(this, path);
    found = co_await opening;
  } catch (const std::exception& e) {
    // The exception is caught here so that the function still reaches the line that clears
    // m_opening; otherwise later opens would be ignored for good.
    appLogError(QStringLiteral("Mở file .jar"), errorText(e));
  }
  // found is empty after an error or when the importer returned no game, and the view then stays
  // as it is. The importer's flag is passed on as force.
  if (found) openGameUnlessElsewhere(found->second, found->first);
  m_opening = false;
}

// The decision weighs the game's id against this window's current one and what the coordinator
// knows of other windows. Showing a game only starts showGame; its future is not awaited here.
void EmulatorHome::openGameUnlessElsewhere(const GameEntry& entry, bool force) {
  if (!ensureServices()) return;
  const EmulatorOpenDecision d = decideEmulatorOpen(m_services->coordinator, entry.id, m_currentId, force);
  switch (d.action) {
    case EmulatorOpenDecision::Action::FocusSelf:
      invokeFocusSelf();
      break;
    case EmulatorOpenDecision::Action::ShowGame:
      showGame(entry);
      break;
    case EmulatorOpenDecision::Action::FocusOther:
      // The other window may not be known. The toast appears either way, so the user learns why
      // nothing opened here.
      if (d.other) focusInstanceWindow(*d.other);
      ::showToast(this, QString::fromUtf16(kGameOpenElsewhereText), ToastType::Info);
      break;
  }
}

bool EmulatorHome::letGameGo() {
  if (!m_currentId) return false;
  // The answer does not wait for the session to stop; showGame finishes that on its own.
  showGame(std::nullopt);
  return true;
}

// Switches in a fixed order: the old page goes, its session is closed, the coordinator is told,
// and only then does the new page appear. Loading the current game again takes the same path, so
// it restarts with a new page.
QFuture<void> EmulatorHome::showGame(std::optional<GameEntry> entry) {
  if (!ensureServices()) co_return;
  if (m_currentId) {
    const QString old = *m_currentId;
    // Cleared before rebuild, which then finds no game, disposes the old page's controller and
    // shows the drop screen during the wait.
    m_currentId.reset();
    rebuild();
    // The old page goes with this frame; its session stops after it.
    QFuture<void> frame = delayMs(0);
    co_await frame;
    if (m_services->runningGames) {
      QFuture<void> closing = m_services->runningGames->close(old);
      try {
        co_await closing;
      } catch (const std::exception& e) {
        // A session that fails to close is only logged, and the switch to the new game goes on.
        appLogError(QStringLiteral("Dừng game"), errorText(e));
      }
    }
  }
  if (WindowCoordinator* c = m_services->coordinator) {
    // Comes after the old session was closed, so the id changes only then; the immediate heartbeat
    // saves waiting for the next regular one.
    c->setWindowId(entry ? std::optional<QString>(entry->id) : std::nullopt);
    c->heartbeatNow();
  }
  if (!entry) {
    ::setWindowTitle(QString::fromUtf16(kEmulatorTitle));
    resetWindowIcon();
  } else {
    ::setWindowTitle(entry->name);
    if (entry->iconPng && !entry->iconPng->isEmpty()) ::setWindowIcon(*entry->iconPng);
  }
  m_currentId = entry ? std::optional<QString>(entry->id) : std::nullopt;
  // Goes up on closing as well as on opening. Opening game "abc", closing it and opening it again
  // names the pages "abc#1" and "abc#3".
  ++m_counter;
  rebuild();
}

QFuture<void> EmulatorHome::pickAndOpenJar() {
  // This check also creates m_import, which the call below dereferences.
  if (!importer()) return readyFuture();
  QPointer<EmulatorHome> self(this);
  return ::pickAndOpenJar(this, &m_import->runnerPicker, m_import->platformPicker, [self](QString path) {
    if (self) self->openFile(path);
  });
}

void EmulatorHome::rebuild() {
  QWidget* next = nullptr;
  // An id the library no longer has counts as no game, which is how a removed game leads back to
  // the drop screen.
  const bool hasGame = m_currentId && ensureServices() && m_services->library && m_services->library->findById(*m_currentId);
  if (m_page) {
    m_page->controller().dispose();
    m_column->removeWidget(m_page);
    m_page->hide();
    // Deletion is deferred because the call may come from a menu or button inside the view being
    // removed.
    m_page->deleteLater();
    // Cleared by hand, since the guarded pointer would keep naming the dying page until the event
    // loop deletes it.
    m_page = nullptr;
  }
  if (m_drop) {
    m_column->removeWidget(m_drop);
    m_drop->hide();
    m_drop->deleteLater();
    m_drop = nullptr;
  }
  if (hasGame) {
    QPointer<EmulatorHome> self(this);
    PlayPlace place;
    place.closeFile = callbacks().closeFile;
    place.openFile = callbacks().openFile;
    place.showGame = callbacks().showGame;
    auto* page = new PlayPage(m_services, *m_currentId, true, std::move(place), true, this);
    page->setObjectName(*m_currentId + u'#' + QString::number(m_counter));
    m_page = page;
    next = page;
  } else {
    m_drop = buildDropScreen();
    next = m_drop;
  }
  m_column->addWidget(next, 1);
  next->show();
  if (m_page) m_page->setFocus(Qt::OtherFocusReason);
  // Emitted last, so receivers already find the new view through playPage and dropScreen.
  Q_EMIT shownChanged();
}

QList<AppMenu> EmulatorHome::dropMenus() {
  QPointer<EmulatorHome> self(this);
  AppMenu file{QStringLiteral("File"), {}};
  file.entries.append(MenuEntry::fromAction({QStringLiteral("Mở File .Jar"), QString(), AppIcon::Folder, [self] {
                                               if (self) self->pickAndOpenJar();
                                             }, std::nullopt}));
  QList<MenuEntry> recent;
  const QList<GameEntry> games = ensureServices() && m_services->library ? recentGames(m_services->library->games()) : QList<GameEntry>();
  for (const GameEntry& g : games) {
    // The entry is captured by value, so the menu item does not depend on the list it was built
    // from.
    recent.append(MenuEntry::fromAction({g.name, QString(), AppIcon::None, [self, g] {
                                           if (self) self->openGameUnlessElsewhere(g, false);
                                         }, std::nullopt}));
  }
  // An item without an action stands in for an empty list, so the submenu has something to show.
  if (recent.isEmpty()) recent.append(MenuEntry::fromAction({QString::fromUtf16(kNoRecentText), QString(), AppIcon::None, {}, std::nullopt}));
  file.entries.append(MenuEntry::subMenu(QStringLiteral("File Mở Gần Đây"), AppIcon::Refresh, recent));
  file.entries.append(MenuEntry::fromAction({QStringLiteral("Mở Website"), QString(), AppIcon::Public, [self] {
                                               if (self) openSitePage(self, QStringLiteral("/"));
                                             }, std::nullopt}));
  file.entries.append(MenuEntry::separator());
  AppServices* services = m_services;
  file.entries.append(MenuEntry::fromAction({QStringLiteral("Thoát"), QString(), AppIcon::Close, [self, services] {
                                               if (!self || !services) return;
                                               if (services->coordinator) services->coordinator->shutdown();
                                               // Has to come before exitProcess, since nothing
                                               // after that call gets a chance to finish the
                                               // writes.
                                               waitForQueuedWrites();
                                               playWindows().exitProcess(0);
                                             }, std::nullopt}));
  AppMenu config{QStringLiteral("Cấu Hình"), {uiZoomMenu(m_services ? m_services->settings : nullptr)}};
  return {file, config};
}

QList<MenuAction> EmulatorHome::dropActions() {
  QList<MenuAction> actions;
  AppServices* services = m_services;
  actions.append({QStringLiteral("Mở App Quản Lý"), QStringLiteral("Mở App"), AppIcon::GridView, [services] {
                    if (services && services->coordinator) showMainWindow(services->coordinator);
                  }, std::nullopt});
  // The sign-in button appears only when there is an account service and nobody is signed in; a
  // change of account rebuilds the bar.
  if (services && services->account && !services->account->isSignedIn()) {
    actions.append({QStringLiteral("Đăng Nhập"), QString(), AppIcon::Person, [services] {
                      if (services->coordinator) requestLoginInMainWindow(services->coordinator);
                    }, std::nullopt});
  }
  return actions;
}

void EmulatorHome::rebuildTopBar() {
  // The bar belongs to the drop screen, so the guarded pointer is null once that screen is deleted
  // and calls made during a game do nothing.
  if (!m_topBar) return;
  StatusBar* status = m_topBar->statusBar();
  AccountController* account = m_services ? m_services->account : nullptr;
  // The status button is made on the first rebuild with a signed-in account, then reused and
  // refreshed, also after a sign-out. Its game count is read when asked for, not fixed here.
  if (!status && account && account->isSignedIn()) {
    QPointer<AppServices> services(m_services);
    status = new StatusBar(
        account, [services] { return services && services->library ? int(services->library->games().size()) : 0; },
        [services] {
          if (services && services->coordinator) showMainWindow(services->coordinator);
        });
  } else if (status) {
    status->refresh();
  }
  m_topBar->setContent(dropMenus(), dropActions(), status);
}

QWidget* EmulatorHome::buildDropScreen() {
  auto* screen = new QWidget(this);
  screen->setObjectName(QStringLiteral("dropScreen"));
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_topBar = new TopBar(screen);
  column->addWidget(m_topBar);
  QPointer<EmulatorHome> self(this);
  auto* middle = new QWidget(screen);
  auto* margin = new QVBoxLayout(middle);
  margin->setContentsMargins(16, 16, 16, 16);
  margin->addWidget(new PickArea([self] {
                      if (self) self->pickAndOpenJar();
                    },
                                 middle));
  column->addWidget(middle, 1);
  m_statsBar = new StatsBar(screen);
  // The panel deals in sizes without the 58 px that showViewSize takes off, so they are added back
  // here: choosing 240x320 asks for a 240x378 window.
  m_sizePanel = new ScreenSizePanel(std::nullopt, false, [](int w, int h) { setWindowSize(w, h + 58, true); });
  m_statsBar->setChild(m_sizePanel);
  column->addWidget(m_statsBar);
  rebuildTopBar();
  // Before the window's first layout there is no size to tell: the first resize brings it.
  if (isVisible()) showViewSize();
  return screen;
}

void EmulatorHome::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  showViewSize();
}

// Covers a drop screen built while the home was hidden, which skipped its size.
void EmulatorHome::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  showViewSize();
}

void EmulatorHome::showViewSize() {
  // There is no panel while a game is shown, so resizing then needs nothing here.
  if (!m_sizePanel) return;
  QSizeF view = displayLogicalSize();
  // Without the root's view (a home shown on its own) the home fills what there is.
  if (view.isEmpty()) view = QSizeF(size());
  // A view of 1280x720 is shown as 1280x662. An empty view clears the panel's size, which avoids a
  // negative height.
  m_sizePanel->setSize(view.isEmpty() ? std::nullopt
                                      : std::optional<QSize>(QSize(qRound(view.width()), qRound(view.height() - 58))));
}
