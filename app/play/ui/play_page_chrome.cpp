// The play page's chrome: the toolbar or the window's menu bar above the body, the game picker in
// place of the body, a game window's stats bar, the frames-per-second badge, and the commands of
// its toolbar and menus.
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "account/account_controller.h"
#include "library/app_settings.h"
#include "base/coroutine.h"
#include "library/jar_import.h"
#include "library/jar_inspection.h"
#include "base/app_errors.h"
#include "library/library_store.h"
#include "library/ui/jar_file_dialog.h"
#include "play/play_windows.h"
#include "play/ui/game_canvas.h"
#include "play/ui/game_picker.h"
#include "play/ui/play_menus.h"
#include "play/ui/play_page.h"
#include "play/ui/game_settings_page.h"
#include "play/ui/key_mapping_page.h"
#include "play/ui/keypad_settings_page.h"
#include "play/ui/play_keypad.h"
#include "play/ui/play_states.h"
#include "play/ui/play_toolbar.h"
#include "play/ui/play_window_chrome.h"
#include "play/ui/running_game_tabs.h"
#include "kit/app_scope.h"
#include "play/ui/main_play_page_hooks.h"
#include "play/ui/screen_size_controls.h"
#include "kit/toast.h"
#include "kit/ui_zoom_view.h"
#include "startup/ui_zoom.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "core_client/game_core.h"
#include "startup/running_games.h"
#include "startup/window_geometry.h"

namespace {

// The library inspects picked jars through the process's core.
class CoreInspector final : public JarInspector {
 public:
  explicit CoreInspector(GameCore* core) : m_core(core) {}
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override {
    // m_core clears itself when the core is destroyed, so a late inspection ends in a failed
    // future, not in a call through a dangling pointer.
    if (!m_core) return failedFuture<JarDetails>(AppError(QStringLiteral("không có lõi")));
    return m_core->inspectJar(path, bytes);
  }

 private:
  QPointer<GameCore> m_core;
};

MenuAction action(const QString& label, AppIcon icon, std::function<void()> run, std::optional<bool> checked = {}) {
  MenuAction a;
  a.label = label;
  a.icon = icon;
  a.onSelected = std::move(run);
  a.checked = checked;
  return a;
}

// When displayLogicalSize answers an empty size, the window's own size is used with the UI zoom
// divided out: 1200 x 900 at zoom 1.5 gives 800 x 600.
QSizeF windowLogicalSize(QWidget* page) {
  QSizeF logical = displayLogicalSize();
  if (logical.isEmpty()) logical = QSizeF(page->window()->size()) / uiZoomOf(page);
  return logical;
}

// "Mở File .Jar" in a game window: the picked jar becomes a new game in its own window.
QFuture<void> openJarTask(QPointer<PlayPage> page, PlatformJarPicker* testPicker) {
  // The page and the library are held by QPointer because either can be destroyed while the task
  // is suspended; after a co_await they must be checked again before use.
  if (!page) co_return;
  AppServices* services = page->controller().services();
  if (!services || !services->library) co_return;
  QPointer<LibraryStore> library(services->library);
  std::unique_ptr<FileDialogJarPicker> dialog;
  PlatformJarPicker* picker = testPicker;
  if (!picker) {
    dialog = std::make_unique<FileDialogJarPicker>(page->window());
    picker = dialog.get();
  }
  try {
    QFuture<QList<PickedJarFile>> picking = pickJarFiles(nullptr, *picker, false);
    const QList<PickedJarFile> files = co_await picking;
    if (files.isEmpty() || !page || !library) co_return;
    const PickedJarFile file = files.first();
    std::optional<QByteArray> bytes;
    // Bytes are read only for a pick without a path, so addJar gets either a path or the contents.
    if (!file.path) {
      QFuture<QByteArray> reading = readPickedBytes(file);
      bytes = co_await reading;
    }
    if (!page || !library) co_return;
    CoreInspector inspector(page->controller().services()->core);
    QFuture<GameEntry> adding = library->addJar(bytes, inspector, file.name, file.path);
    const GameEntry entry = co_await adding;
    if (page) playWindows().openGameWindow(entry.id, entry.name);
  } catch (const FormatError& e) {
    if (page) showToast(page, e.text(), ToastType::Error);
  } catch (const std::exception& e) {
    // Anything else (an unreadable pick, a full disk) is said too instead of being lost.
    const QString text = errorText(e);
    appLogError(QStringLiteral("Mở file .jar"), text);
    if (page) showToast(page, text, ToastType::Error);
  }
  if (page) page->focusGame();
}

}  // namespace

bool PlayPage::keypadShown() const { return m_keypad->controller().keypadShown(); }

bool PlayPage::isArranging() const { return m_keypad->controller().arranging(); }

void PlayPage::focusGame() { setFocus(Qt::OtherFocusReason); }

// Toolbar and menus share this dispatch. Close also stands for a dismissed menu, since
// openPlayMenu answers it when nothing was chosen, so the keyboard goes back to the game either
// way.
void PlayPage::runAction(PlayMenu a) {
  switch (a) {
    case PlayMenu::Keypad: toggleKeypad(); break;
    case PlayMenu::KeypadSettings: openKeypadSettings(); break;
    case PlayMenu::ArrangeKeypad: enterArrangeMode(); break;
    case PlayMenu::Settings: openGameSettings(); break;
    case PlayMenu::Restart: m_controller->restartFromMenu(); break;
    case PlayMenu::Exit: m_controller->exitToNext(); break;
    case PlayMenu::Close: focusGame(); break;
    case PlayMenu::Rotate: m_controller->rotate(windowLogicalSize(this)); break;
    case PlayMenu::Topmost: m_controller->toggleTopmost(); break;
  }
}

// Undoes one layer per call: an open picker first, then arrange mode, and only then the page
// itself.
void PlayPage::onBack() {
  if (m_controller->isPickerOpen()) m_controller->closeGamePicker();
  else if (!isArranging()) m_controller->leavePage();
  else m_keypad->leaveArrangeMode();
}

// Unlike onBack it does not stop at arrange mode, which has its own cancel command in the toolbar.
void PlayPage::toolbarBack() {
  if (m_controller->isPickerOpen()) m_controller->closeGamePicker();
  else m_controller->leavePage();
}

void PlayPage::toggleKeypad() {
  m_keypad->toggleKeypad();
  rebuildChrome();
  if (mainPlayPageHooks().page() == this) mainPlayPageHooks().notify();
  focusGame();
}

void PlayPage::enterArrangeMode() {
  m_keypad->enterArrangeMode();
  // In a game's own window this swaps the menu bar for the toolbar, because topKey then turns from
  // "menus" to "bar".
  rebuildChrome();
}

void PlayPage::openGameSettings() { openGameSettingsForPlay(this, *m_controller); }

void PlayPage::openKeypadSettings() {
  // With the page as context, the continuation is dropped if the page is destroyed while the
  // settings are open.
  openKeypadSettingsPage(this, m_controller->gameId()).then(this, [this] {
    if (m_controller->isMounted()) focusGame();
  });
}

void PlayPage::openKeyMapping() {
  openKeyMappingPage(this).then(this, [this] {
    if (m_controller->isMounted()) focusGame();
  });
}

QFuture<void> PlayPage::openJar() {
  // The emulator window shows the picked game itself, in place of this page.
  if (const PlayPlace& place = m_controller->place(); place.openFile) return place.openFile();
  return openJarTask(QPointer<PlayPage>(this), m_jarPicker);
}

// Tries the places in order: a window that already runs the game is focused, so it is not opened
// twice; a place that can show games itself takes it next; otherwise the game gets a window of its
// own.
void PlayPage::openRecentGame(const GameEntry& entry) {
  PlayWindows& windows = playWindows();
  if (const std::optional<OtherWindow> other = windows.windowRunningGame(entry.id)) {
    windows.focusWindow(*other);
    return;
  }
  if (const PlayPlace& place = m_controller->place(); place.showGame) {
    place.showGame(entry, false);
    return;
  }
  windows.openGameWindow(entry.id, entry.name);
}

// The check mark is a snapshot taken at the call, which is why the code that toggles the keypad
// notifies the hooks these items are lent through.
QList<MenuAction> PlayPage::keypadMenuItems() {
  QPointer<PlayPage> self(this);
  return {
      action(QString::fromUtf16(kShowKeypadText), AppIcon::Keyboard, [self] { if (self) self->toggleKeypad(); },
             keypadShown()),
      action(QStringLiteral("Xoay Dọc / Ngang"), AppIcon::ScreenRotation,
             [self] { if (self) self->runAction(PlayMenu::Rotate); }),
  };
}

// Builds a snapshot: labels, check marks and the recent list do not follow later changes. What is
// shown here must therefore be reflected in topKey, or the bar in the window goes stale. The
// callbacks hold the page by QPointer, as a menu can outlive it.
QList<AppMenu> PlayPage::windowMenus() {
  QPointer<PlayPage> self(this);
  AppServices* services = m_controller->services();
  auto run = [self](PlayMenu a) {
    return [self, a] {
      if (self) self->runAction(a);
    };
  };

  QList<MenuEntry> recent;
  const QList<GameEntry> games = services && services->library ? services->library->games() : QList<GameEntry>();
  for (const GameEntry& g : recentOtherGames(games, m_controller->gameId()))
    recent.append(MenuEntry::fromAction(action(g.name, AppIcon::Gamepad, [self, g] {
      if (self) self->openRecentGame(g);
    })));
  if (recent.isEmpty()) recent.append(MenuEntry::fromAction(action(QStringLiteral("Chưa Mở Game Khác"), AppIcon::None, {})));

  AppMenu file{QStringLiteral("File"), {}};
  file.entries = {
      MenuEntry::fromAction(action(QStringLiteral("Mở File .Jar"), AppIcon::FileOpen, [self] { if (self) self->openJar(); })),
      MenuEntry::subMenu(QStringLiteral("File Mở Gần Đây"), AppIcon::History, recent),
      MenuEntry::fromAction(action(QStringLiteral("Khởi Động Lại"), AppIcon::Refresh, run(PlayMenu::Restart))),
      MenuEntry::fromAction(action(QStringLiteral("Mở Website"), AppIcon::Public, [self] {
        AppServices* s = self ? self->controller().services() : nullptr;
        if (s && s->playChrome) s->playChrome->openSitePage(self, QStringLiteral("/"));
      })),
      MenuEntry::separator(),
      MenuEntry::fromAction(action(QStringLiteral("Đóng File"), AppIcon::Close, run(PlayMenu::Exit))),
  };

  PlayController& c = *m_controller;
  // Missing services, settings or value count as on. topKey repeats this expression, and the two
  // have to agree.
  const bool autoSleep = !services || !services->settings || services->settings->values().autoSleep.value_or(true);
  AppMenu config{QStringLiteral("Cấu Hình"), {}};
  config.entries = {
      uiZoomMenu(services ? services->settings : nullptr),
      buildScreenSizeMenu(
          this, [self](std::optional<QSize> s) { if (self) self->controller().setWindowScreenSize(s); },
          c.fixedScreenSize(), c.sessionSize(), c.screenSizeDialogSize()),
      MenuEntry::fromAction(action(QStringLiteral("Xoay Dọc / Ngang"), AppIcon::ScreenRotation, run(PlayMenu::Rotate))),
      MenuEntry::fromAction(action(QStringLiteral("Luôn Trên Cùng"), AppIcon::None, run(PlayMenu::Topmost), c.isTopmost())),
      MenuEntry::fromAction(action(QStringLiteral("Chế Độ Tự Ngủ"), AppIcon::None, [self] {
        if (self) self->controller().toggleAutoSleep();
      }, autoSleep)),
      MenuEntry::fromAction(action(QString::fromUtf16(kShowKeypadText), AppIcon::None, run(PlayMenu::Keypad), keypadShown())),
      MenuEntry::separator(),
      MenuEntry::fromAction(action(QStringLiteral("Cài Đặt Game"), AppIcon::Tune, run(PlayMenu::Settings))),
      MenuEntry::fromAction(action(QStringLiteral("Cài Đặt Bàn Phím"), AppIcon::KeypadSettingsIcon, run(PlayMenu::KeypadSettings))),
      MenuEntry::fromAction(action(QStringLiteral("Gán Phím…"), AppIcon::Keyboard, [self] { if (self) self->openKeyMapping(); })),
      MenuEntry::fromAction(action(QStringLiteral("Sắp Xếp Bàn Phím"), AppIcon::Move, run(PlayMenu::ArrangeKeypad))),
  };
  return {file, config};
}

// Called at the end of the constructor, once the keypad and the area exist. Services may still be
// unknown then, in which case rebuildChrome returns at once.
void PlayPage::setUpChrome() {
  // Arrange mode and the keypad's switch change the top bar and the lent menu items.
  connect(&m_keypad->controller(), &KeypadController::changed, this, [this] {
    rebuildChrome();
    if (mainPlayPageHooks().page() == this) mainPlayPageHooks().notify();
  });
  connect(m_controller.get(), &PlayController::focusGameRequested, this, &PlayPage::focusGame);
  m_fps = new FpsBadge(m_area);
  m_fps->hide();
}

// Condenses what the top bar shows into a string, so rebuildChrome replaces the bar only when the
// string changes. A game window that is not topmost, at zoom 1.25 with the keypad shown, auto
// sleep on, three outside changes and no fixed size gives "menus 0 1 1 1.25 3 0x0".
QString PlayPage::topKey() const {
  PlayController& c = *m_controller;
  // The toolbar's key leaves out the outside changes, so a library or settings signal does not
  // replace the toolbar and its tabs.
  const bool toolbar = !c.isStandalone() || isArranging();
  if (toolbar) return QStringLiteral("bar %1 %2").arg(isArranging()).arg(keypadShown());
  AppServices* s = c.services();
  const bool autoSleep = !s || !s->settings || s->settings->values().autoSleep.value_or(true);
  const std::optional<QSize> fixed = c.fixedScreenSize();
  return QStringLiteral("menus %1 %2 %3 %4 %5 %6x%7")
      .arg(c.isTopmost())
      .arg(keypadShown())
      .arg(autoSleep)
      .arg(uiZoomNotifier().value())
      .arg(m_outsideChanges)
      .arg(fixed ? fixed->width() : 0)
      .arg(fixed ? fixed->height() : 0);
}

void PlayPage::rebuildTop() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  PlayController& c = *m_controller;
  AppServices* services = c.services();
  QWidget* top = nullptr;
  if (!c.isStandalone() || isArranging()) {
    QPointer<PlayPage> self(this);
    // Stays null in a game's own window, which gets this toolbar only while arranging.
    RunningGameTabs* tabs = nullptr;
    if (!c.isStandalone()) {
      RunningTabsActions actions;
      actions.select = [self](const QString& id) {
        if (!self) return;
        // The current game's tab only closes the picker. Another tab switches games, except in
        // arrange mode, where it does nothing.
        if (id == self->controller().gameId()) self->controller().closeGamePicker();
        else if (!self->isArranging()) self->controller().switchGame(id);
      };
      actions.exit = [self](const QString& id) {
        if (!self) return;
        AppServices* s = self->controller().services();
        if (id == self->controller().gameId()) self->controller().exitToNext();
        else if (s && s->runningGames) s->runningGames->close(id);
      };
      actions.ownWindow = [self](const QString& id) {
        if (self) self->controller().moveToOwnWindow(id);
      };
      actions.openPicker = [self] {
        if (self) self->controller().openGamePicker();
      };
      tabs = new RunningGameTabs(services, c.gameId(), c.isPickerOpen(), std::move(actions));
    }
    PlayToolbarActions actions;
    actions.back = [self] { if (self) self->toolbarBack(); };
    actions.run = [self](PlayMenu a) { if (self) self->runAction(a); };
    actions.cancelArrange = [self] { if (self) self->keypad().leaveArrangeMode(); };
    actions.saveLayout = [self] { if (self) self->keypad().saveKeypadLayout(); };
    actions.saveTemplate = [self] { if (self) self->keypad().saveKeypadTemplate(); };
    top = new PlayToolbar(isArranging(), keypadShown(), tabs, std::move(actions), this);
  } else {
    // The shell's bar; an empty one where none was handed in.
    top = services && services->playChrome ? services->playChrome->makeBar(services, windowMenus(), this) : new QWidget(this);
  }
  // The old bar may be the very widget whose button led here, so it is hidden now and deleted only
  // once control is back in the event loop.
  if (m_top) {
    m_top->hide();
    m_top->deleteLater();
  }
  m_top = top;
  column->insertWidget(0, top);
  top->show();
}

// The row of the game area keeps its share of the column even with its widgets hidden, so the
// picker takes it over while open.
void PlayPage::setGameRowStretch(int stretch) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // The row is found by the game area inside it, not by a fixed index, because the top bar and the
  // picker are inserted above it and shift its position.
  for (int i = 0; i < column->count(); ++i)
    if (QLayout* row = column->itemAt(i)->layout(); row && row->indexOf(m_area) >= 0) column->setStretch(i, stretch);
}

// Runs again on each change, so each part first looks at what already exists and creates, updates
// or removes only what differs. The top bar comes first because the picker is placed relative to
// it.
void PlayPage::rebuildChrome() {
  PlayController& c = *m_controller;
  AppServices* services = c.services();
  if (!services) return;
  if (!m_chromeWired) {
    // The signals are connected once, here and not in the constructor, because the services may
    // only be found when the page is shown.
    m_chromeWired = true;
    // Counts each change but queues one rebuild per burst: three signals in a row raise the
    // counter by 3 and run one rebuild. The flag is cleared before the rebuild, so a change made
    // during it queues another.
    auto outside = [this] {
      ++m_outsideChanges;
      if (m_chromePending) return;
      m_chromePending = true;
      QTimer::singleShot(0, this, [this] {
        m_chromePending = false;
        rebuildChrome();
      });
    };
    if (services->library) connect(services->library, &LibraryStore::changed, this, outside);
    if (services->settings) connect(services->settings, &AppSettings::changed, this, outside);
    if (services->account) connect(services->account, &AccountController::changed, this, outside);
    connect(&uiZoomNotifier(), &UiZoomNotifier::changed, this, outside);
    connect(&c, &PlayController::sizeChanged, this, outside);
  }
  auto* column = static_cast<QVBoxLayout*>(layout());

  const QString key = topKey();
  if (!m_top || key != m_topKey) {
    m_topKey = key;
    rebuildTop();
  } else if (auto* bar = qobject_cast<PlayToolbar*>(m_top.data())) {
    // The picker's state is not part of the key, so an unchanged toolbar is told of it directly.
    if (auto* tabs = qobject_cast<RunningGameTabs*>(bar->tabs())) tabs->setPickerOpen(c.isPickerOpen());
  }

  // The picker takes the place of everything between the top bar and a game window's stats bar.
  if (c.isPickerOpen() && !m_picker) {
    QPointer<PlayPage> self(this);
    m_picker = new GamePicker(services, c.gameId(), [self](const GameEntry& entry) {
      if (self) self->controller().pickGame(entry);
    }, this);
    // The keypad leaves by itself while the picker is open (PlayKeypad::refresh).
    QList<QWidget*> body{m_area};
    // widget() is null for a nested row, so the loop finds only widgets standing directly in the
    // column; the game area sits in a row and is listed by hand.
    for (int i = 0; i < column->count(); ++i) body.append(column->itemAt(i)->widget());
    for (QWidget* w : body) {
      // Widgets that are already hidden are not recorded, or closing the picker would show
      // something that was hidden before it opened.
      if (!w || w == m_top || w == m_statsBar || w == m_keypad->area() || w->isHidden()) continue;
      m_hiddenForPicker.append(w);
      w->hide();
    }
    column->insertWidget(m_top ? column->indexOf(m_top) + 1 : 0, m_picker, 1);
    setGameRowStretch(0);
    m_picker->show();
  } else if (!c.isPickerOpen() && m_picker) {
    m_picker->hide();
    m_picker->deleteLater();
    m_picker = nullptr;
    for (const QPointer<QWidget>& w : std::as_const(m_hiddenForPicker))
      if (w) w->show();
    m_hiddenForPicker.clear();
    setGameRowStretch(1);
  }

  if (c.isStandalone() && !m_statsBar) {
    m_statsBar = new StatsBar(this);
    column->addWidget(m_statsBar);
    // Shown at once (a layout shows it only later): the game's area must not change after start.
    m_statsBar->show();
  }
  if (m_statsBar) {
    const std::optional<QSize> size = c.gameScreenSize();
    // Later passes hand the new size to the existing panel; only the first creates one.
    if (auto* panel = qobject_cast<ScreenSizePanel*>(m_statsBar->child())) {
      panel->setSize(size);
    } else {
      QPointer<PlayPage> self(this);
      m_statsBar->setChild(new ScreenSizePanel(size, !c.isEmulator(), [self](int w, int h) {
        if (self) self->controller().setWindowScreenSize(QSize(w, h));
      }));
    }
  }

  const bool showFps = services->settings && services->settings->values().showStats && c.session() &&
                       c.view() == PlayController::View::Running && !c.isAsleep();
  if (m_fps) {
    // placeArea reads m_fpsStrip, so the flag is set first. It runs here only when the strip
    // appears or goes, since each placing also reports a layout to the controller.
    if (showFps != m_fpsStrip) {
      m_fpsStrip = showFps;
      placeArea();
    }
    m_fps->setVisible(showFps);
    if (showFps) {
      // The rate is as fresh as the last rebuild, rounded to whole frames: 59.94 reads 60.
      m_fps->setText(QString::number(c.lastStats().fps, 'f', 0));
      // In its strip, over the picture's left edge.
      const FrameRect r = m_canvas->frameRect();
      // Both values are in the area's coordinates: with the canvas at (0, strip height) and a
      // picture starting 120 px in, the badge goes to (120, 0). An empty frame rectangle puts it
      // at the canvas's left edge.
      m_fps->move(m_canvas->geometry().left() + (r.isEmpty() ? 0 : int(r.left)), m_canvas->geometry().top() - kFpsBadgeHeight);
      m_fps->raise();
    }
  }
}
