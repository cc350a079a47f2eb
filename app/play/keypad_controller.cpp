/*
 * Shows, hides and rearranges the on-screen keypad of one game and resizes the window to make room
 * for it. Growing runs after a frame and may wait for the window system, so each continuation
 * checks that the controller and its mode still stand. The growth made for the keypad is kept for
 * the whole process and outlives a page, while arrange mode's growth belongs to one controller;
 * both are given back by subtraction. Layout edits stay in a working copy until saved, and a save
 * also passes them to the template and the games that share it.
 */
#include "play/keypad_controller.h"

#include <QCoreApplication>
#include <QPointer>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "startup/app_services.h"
#include "base/coroutine.h"
#include "base/async.h"
#include "startup/window_channel.h"
#include "startup/window_geometry.h"

namespace {

// The real window behind the KeypadWindow interface. It refers to the given WindowState without
// owning it, so that state must outlive it.
class ProcessKeypadWindow final : public KeypadWindow {
 public:
  explicit ProcessKeypadWindow(WindowState& state) : m_state(state) {}
  QSizeF logicalSize() override { return displayLogicalSize(); }
  bool filled() override { return m_state.windowMaximized(); }
  QFuture<std::optional<Info>> info() override {
    return queryWindowInfo().then([](std::optional<WindowInfo> w) -> std::optional<Info> {
      // An unknown window stays unknown; growForKeypad then grows downwards without a check for
      // room.
      if (!w) return std::nullopt;
      return Info{w->bottom, w->workBottom, w->scale};
    });
  }
  void setSize(double width, double height) override { setWindowSize(width, height); }
  void growBy(QSizeF from, double dw, double dh) override {
    // A maximized window keeps its size, but the count still rises. A loan that noted an earlier
    // count then no longer matches in dispose, and its old size is not restored.
    if (filled()) {
      m_state.raiseWindowResizeCount();
      return;
    }
    setWindowSize(from.width() + dw, from.height() + dh);
  }
  double uiZoom() override { return m_state.currentUiZoom(); }
  int resizeCount() override { return m_state.windowResizeCount(); }

 private:
  WindowState& m_state;
};

bool sameHidden(const std::set<QString>& a, const std::set<QString>& b) { return a == b; }

}  // namespace

namespace {
// A replacement for the real window, not owned here: whoever sets it must keep it alive until it
// is set back to null.
KeypadWindow* g_keypadWindow = nullptr;
}

KeypadWindow& processKeypadWindow() {
  static ProcessKeypadWindow window(WindowState::instance());
  return g_keypadWindow ? *g_keypadWindow : window;
}

void setKeypadWindow(KeypadWindow* window) { g_keypadWindow = window; }

// Held for the process and not per controller, so that a following page knows the window is
// already grown and can give that back.
std::optional<KeypadGrowth>& keypadWindowGrowth() {
  static std::optional<KeypadGrowth> growth;
  return growth;
}

// Holds the window size from before a fit and the resize count at that time; dispose reads both to
// decide whether the size may be restored.
std::optional<WindowLoan>& playWindowLoan() {
  static std::optional<WindowLoan> loan;
  return loan;
}

// Without an explicit givesWindowBack, a standalone page leaves the window's size alone when it
// ends, and any other page gives it back.
KeypadController::KeypadController(AppServices* services, QString gameId, bool standalone, KeypadWindow* window,
                                   QObject* parent, std::optional<bool> givesWindowBack)
    : QObject(parent),
      m_services(services),
      m_gameId(std::move(gameId)),
      m_standalone(standalone),
      m_givesWindowBack(givesWindowBack.value_or(!standalone)),
      m_window(window) {}

KeypadController::~KeypadController() = default;

// A window passed to the constructor comes first, then the process-wide replacement, then one
// built on the services' own state.
KeypadWindow& KeypadController::window() const {
  if (m_window) return *m_window;
  WindowState* state = m_services ? m_services->windowState : nullptr;
  if (g_keypadWindow || !state) return processKeypadWindow();
  // The window of the services' state.
  if (!m_servicesWindow || m_servicesWindowState != state) {
    // Kept between calls and rebuilt when the services hold another state, since the old object
    // still refers to the previous one.
    m_servicesWindow = std::make_unique<ProcessKeypadWindow>(*state);
    m_servicesWindowState = state;
  }
  return *m_servicesWindow;
}

// Looks the game up anew at each call, so the answer reflects the library at that moment; it is
// empty once the game is gone.
std::optional<GameEntry> KeypadController::currentGame() const {
  if (!m_services || !m_services->library) return std::nullopt;
  return m_services->library->findById(m_gameId);
}

void KeypadController::start() {
  if (m_started) return;
  m_started = true;
  // A setting that was never stored counts as off.
  m_keypadShown = m_services && m_services->settings && m_services->settings->values().keypadOn.value_or(false);
  // A growth left by an earlier page also tells on which side the keypad stands.
  m_keypadBeside = keypadWindowGrowth() ? keypadWindowGrowth()->beside : false;
}

bool KeypadController::keypadShown() const {
  if (!m_keypadShown) return false;
  // The game's own switch takes part: its keypad shows only when both say so.
  const std::optional<GameEntry> game = currentGame();
  // Without a library entry the page's own switch decides alone.
  return !game || game->settings.showKeypad;
}

bool KeypadController::keypadAreaPresent() const {
  // Arrange mode needs the area on screen even when the keypad is switched off or all its keys are
  // hidden.
  if (arranging()) return true;
  const std::optional<GameEntry> game = currentGame();
  return game && keypadShown() && anyKeypadKeyShown(game->settings.hiddenKeys);
}

KeyLayoutList KeypadController::drawnLayout() const {
  // While arranging, the unsaved working copy is drawn instead of the stored layout.
  if (m_arrangeLayout) return *m_arrangeLayout;
  const std::optional<GameEntry> game = currentGame();
  return game ? keyLayoutList(game->settings.keyLayout) : KeyLayoutList{};
}

void KeypadController::runAfterFrame(std::function<void()> f) {
  if (afterFrame) {
    afterFrame(std::move(f));
    return;
  }
  // The queued call is tied to this object and is dropped if the controller is destroyed first.
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void KeypadController::toggleKeypad() {
  // Read before any change is signalled, so that growing and shrinking both start from the size
  // the window had when the user pressed the switch.
  const QSizeF size = window().logicalSize();
  const std::optional<GameEntry> game = currentGame();
  if (keypadShown()) {
    m_keypadShown = false;
    // While arranging the keypad stays on screen, so its side must stay as it is.
    if (!arranging()) m_keypadBeside = false;
    Q_EMIT changed();
    shrinkForKeypad(size);
    if (m_services && m_services->settings)
      m_services->settings->update([](AppSettingsValues& v) { v.keypadOn = false; });
  } else {
    m_keypadShown = true;
    m_keypadBeside = false;
    // keypadShown needs both switches on, so a game that had its own off gets it turned on here.
    if (game && !game->settings.showKeypad)
      m_services->library->setGameSettings(m_gameId, game->settings.copyWith({.showKeypad = true}));
    Q_EMIT changed();
    if (m_services && m_services->settings)
      m_services->settings->update([](AppSettingsValues& v) { v.keypadOn = true; });
    QPointer<KeypadController> self(this);
    // Growing waits until the area that changed() brings in can be laid out: growForKeypad does
    // nothing while m_areaHeight is not above zero.
    runAfterFrame([self, size] {
      if (!self || self->m_disposed) return;
      self->growForKeypad(size).then(self, [self](std::optional<KeypadGrowth> g) {
        // An empty answer means nothing was resized and leaves no growth to undo later.
        if (self && g) keypadWindowGrowth() = g;
      });
    });
  }
  if (focusGame) focusGame();
}

void KeypadController::growAfterFirstFrame() {
  // A recorded growth means the window already has room for the keypad; growing again would add it
  // twice.
  if (!keypadAreaPresent() || keypadWindowGrowth()) return;
  m_growing = true;
  QPointer<KeypadController> self(this);
  // Both ways out end here, and the flag lets growthSettled go out once per growth.
  auto settled = [self] {
    if (!self || !self->m_growing) return;
    self->m_growing = false;
    Q_EMIT self->growthSettled();
  };
  runAfterFrame([self, settled] {
    if (!self || self->m_disposed) return settled();
    self->growForKeypad(self->window().logicalSize()).then(self, [self, settled](std::optional<KeypadGrowth> g) {
      if (self && g) keypadWindowGrowth() = g;
      // The new size reaches the layout after the window system's answer.
      if (self) self->runAfterFrame(settled);
    });
  });
}

// Makes room for the keypad below the game if the screen allows it, else beside it, and returns
// what was added so that the caller can record it for the way back. An empty result means the
// window was left alone.
QFuture<std::optional<KeypadGrowth>> KeypadController::growForKeypad(QSizeF size) {
  // Without a known window size there is nothing to grow from: a zero width would hide the
  // window altogether.
  if (m_disposed || !(m_areaHeight > 0) || size.isEmpty()) co_return std::nullopt;
  QPointer<KeypadController> self(this);
  const double kh = m_areaHeight;
  // A filled window cannot grow, so the keypad goes beside the game. The growth of zero is still
  // returned, which marks the keypad as placed.
  if (window().filled()) {
    m_keypadBeside = true;
    Q_EMIT changed();
    window().growBy(size, 0, 0);
    co_return KeypadGrowth{0, 0, true};
  }
  QFuture<std::optional<KeypadWindow::Info>> asking = window().info();
  std::optional<KeypadWindow::Info> info;
  // A failed query is treated like an unknown window.
  try {
    info = co_await asking;
  } catch (...) {
  }
  // The page may have ended during the wait. Nothing has been resized yet, so there is nothing to
  // give back.
  if (!self || self->m_disposed) co_return std::nullopt;
  // The keypad's height is scaled to the units of the window's bottom edge. With bottom 900,
  // height 200, scale 1.5 and zoom 1, the edge would reach 1200; a work area ending at 1040 is too
  // short, so the keypad goes beside.
  if (!info || info->bottom + kh * info->scale * window().uiZoom() <= info->workBottom) {
    window().setSize(size.width(), size.height() + kh);
    // KeypadGrowth takes the height first, then the width.
    co_return KeypadGrowth{kh, 0, m_keypadBeside};
  }
  m_keypadBeside = true;
  Q_EMIT changed();
  window().setSize(size.width() + kKeypadSideWidth, size.height());
  co_return KeypadGrowth{0, kKeypadSideWidth, true};
}

void KeypadController::shrinkForKeypad(QSizeF size) {
  if (!keypadWindowGrowth()) return;
  const KeypadGrowth g = *keypadWindowGrowth();
  // Cleared together with the resize, so the same growth cannot be subtracted twice. A window of
  // 440 × 720 with a growth of 200 in height returns to 440 × 520.
  keypadWindowGrowth().reset();
  window().growBy(size, -g.width, -g.height);
}

void KeypadController::dispose(bool handedOver) {
  if (m_disposed) return;
  m_disposed = true;
  // Arrange mode's growth is this page's alone: it goes with the page however the page ends (a
  // game switch too); a growth still being made is dropped by growForKeypad.
  KeypadGrowth back;
  if (m_arrangeGrowth) back = *m_arrangeGrowth;
  m_arrangeGrowth.reset();
  m_arrangeLayout.reset();
  // Makes a growth still under way for arrange mode out of date.
  ++m_arrangeSerial;
  // When another page takes over, or this one does not give the window back, the recorded growth
  // stays for whoever comes next.
  if (m_started && !handedOver && m_givesWindowBack) {
    // The window a fit took goes back to its size from before, keypad and all, unless the user
    // has resized it since: the size set by hand stays and only the growths are given back.
    const std::optional<WindowLoan> loan = playWindowLoan();
    // The loan is cleared whether or not it is honoured, so a later page cannot restore an
    // outdated size.
    playWindowLoan().reset();
    if (loan && loan->resizeCount == window().resizeCount() && !window().filled() && !loan->home.isEmpty()) {
      // The size from before already excludes every growth; subtracting them as well would make
      // the window too small.
      keypadWindowGrowth().reset();
      window().setSize(loan->home.width(), loan->home.height());
      return;
    }
    if (keypadWindowGrowth()) {
      back.width += keypadWindowGrowth()->width;
      back.height += keypadWindowGrowth()->height;
      keypadWindowGrowth().reset();
    }
  }
  // One resize for both: a second one would start from the size before the first.
  if (back.width != 0 || back.height != 0) window().growBy(window().logicalSize(), -back.width, -back.height);
}

void KeypadController::placeForRotation(bool beside, double belowHeight) {
  if (!keypadAreaPresent() || beside == m_keypadBeside) return;
  m_keypadBeside = beside;
  if (keypadWindowGrowth()) {
    // Swaps the recorded growth for that of the new side: 200 below becomes zero height and
    // kKeypadSideWidth. The window is not resized here, so the record holds only if the caller's
    // own resize matches it.
    keypadWindowGrowth() = beside ? KeypadGrowth{0, kKeypadSideWidth, true} : KeypadGrowth{belowHeight, 0, false};
  }
  Q_EMIT changed();
}

void KeypadController::enterArrangeMode() {
  const std::optional<GameEntry> game = currentGame();
  if (!game) return;
  // Already arranging: the edit and its growth stay (a second growth would never be undone).
  if (arranging()) return;
  const QSizeF size = window().logicalSize();
  // Must be read before the working copy is set, because arrange mode itself makes
  // keypadAreaPresent true.
  const bool visible = keypadAreaPresent();
  m_arrangeLayout = normalizeKeyLayout(game->settings.keyLayout);
  // Marks this stay in arrange mode. If entering gives 1, leaving 2 and entering again 3, a late
  // growth from the first stay still carries 1 and is not taken for the third's.
  const int serial = ++m_arrangeSerial;
  Q_EMIT changed();
  if (visible) return;
  QPointer<KeypadController> self(this);
  runAfterFrame([self, size, serial] {
    if (!self || self->m_disposed || !self->arranging() || self->m_arrangeSerial != serial) return;
    self->growForKeypad(size).then(self, [self, serial](std::optional<KeypadGrowth> g) {
      if (!self || !g || !self->arranging() || self->m_arrangeSerial != serial) {
        // Arrange mode ended while the window grew: give the growth back at once.
        if (self && g && (!self->arranging() || self->m_arrangeSerial != serial))
          self->window().growBy(self->window().logicalSize(), -g->width, -g->height);
        return;
      }
      // Recorded apart from the keypad's own growth, so that leaving arrange mode gives back just
      // this part.
      self->m_arrangeGrowth = g;
    });
  });
}

void KeypadController::moveKeypadKey(const QString& id, KeypadCell cell) {
  if (!m_arrangeLayout) return;
  const std::optional<GameEntry> game = currentGame();
  // The leading :: selects the free function; without it the name would resolve to this method.
  // The extra keys in use are passed along so that the move takes them into account.
  m_arrangeLayout = ::moveKeypadKey(*m_arrangeLayout, id, cell,
                                    game ? shownExtraKeys(game->settings.hiddenKeys) : std::set<QString>{});
  Q_EMIT changed();
  if (game && game->settings.haptics && haptic) haptic();
}

bool KeypadController::hasUnsavedLayout() const {
  if (!m_arrangeLayout) return false;
  const std::optional<GameEntry> game = currentGame();
  const KeyLayoutList saved = game ? normalizeKeyLayout(game->settings.keyLayout) : KeyLayoutList{};
  // Both sides are normalized and compared as maps, so tidying the stored layout on entry does not
  // count as an edit.
  return keyLayoutMap(*m_arrangeLayout) != keyLayoutMap(saved);
}

// Asks before dropping unsaved moves. Without a confirmDiscard callback, or when the question
// fails, the answer counts as no and arrange mode goes on.
QFuture<void> KeypadController::leaveArrangeMode() {
  QPointer<KeypadController> self(this);
  if (hasUnsavedLayout()) {
    bool discard = false;
    if (confirmDiscard) {
      QFuture<bool> asking = confirmDiscard();
      try {
        discard = co_await asking;
      } catch (...) {
        discard = false;
      }
    }
    if (!self || !discard) co_return;
  }
  // Checked again because the mode or the page may have ended while the question was open.
  if (self && !self->m_disposed && self->arranging()) self->endArrangeMode();
}

void KeypadController::endArrangeMode() {
  m_arrangeLayout.reset();
  ++m_arrangeSerial;
  const std::optional<KeypadGrowth> growth = m_arrangeGrowth;
  // The growth may have put the keypad beside the game; that placement ends with it. Without such
  // a growth the side is left as it was.
  if (growth) m_keypadBeside = false;
  Q_EMIT changed();
  if (growth) {
    window().growBy(window().logicalSize(), -growth->width, -growth->height);
    m_arrangeGrowth.reset();
  }
  if (focusGame) focusGame();
}

void KeypadController::saveKeypadLayout(std::optional<QString> toastText, std::optional<QString> templateName) {
  const std::optional<GameEntry> game = currentGame();
  if (!game || !m_arrangeLayout) return;
  GameSettings::Changes changes;
  // Taken from the working copy here, since endArrangeMode below discards it.
  changes.keyLayout = keyLayoutMap(*m_arrangeLayout);
  if (templateName) changes.keyTemplate = std::optional<QString>(*templateName);
  const GameSettings next = game->settings.copyWith(changes);
  m_services->library->setGameSettings(m_gameId, next);
  // Runs after the game is stored, so that the game itself already matches when the template's
  // other users are compared.
  syncKeypadTemplate(m_services, next);
  endArrangeMode();
  if (toast) toast(toastText.value_or(QString::fromUtf16(kLayoutSavedToast)));
}

QFuture<void> KeypadController::saveKeypadTemplate() {
  if (!arranging() || !askTemplateName) co_return;
  QPointer<KeypadController> self(this);
  const QList<KeypadTemplate> templates =
      m_services && m_services->settings ? m_services->settings->values().keypadTemplates.value_or(QList<KeypadTemplate>())
                                         : QList<KeypadTemplate>();
  QFuture<std::optional<QString>> asking = askTemplateName(templates);
  std::optional<QString> name;
  try {
    name = co_await asking;
  } catch (...) {
  }
  // A cancelled or failed question, or arrange mode ended meanwhile, saves nothing.
  if (!self || self->m_disposed || !name || !self->arranging()) co_return;
  const std::optional<GameEntry> game = self->currentGame();
  // The template is written before the game refers to it, so that the sync inside saveKeypadLayout
  // can find it by name.
  if (self->m_services && self->m_services->settings)
    updateKeypadTemplate(*self->m_services->settings, *name, *self->m_arrangeLayout,
                         game ? std::optional<std::set<QString>>(game->settings.hiddenKeys) : std::nullopt,
                         game ? std::optional<KeySize>(game->settings.keySize) : std::nullopt);
  self->saveKeypadLayout(QString::fromUtf16(kTemplateSavedToast) + *name, name->trimmed());
}

// Returns none both for a game without a template and for one whose template no longer exists.
std::optional<KeypadTemplate> findKeypadTemplate(const AppSettings& settings, const GameSettings& game) {
  if (!game.keyTemplate) return std::nullopt;
  const QList<KeypadTemplate> list = settings.values().keypadTemplates.value_or(QList<KeypadTemplate>());
  for (const KeypadTemplate& t : list)
    if (sameTemplateName(t.name, *game.keyTemplate)) return t;
  return std::nullopt;
}

// Layouts are normalized first, so two stored forms of the same arrangement count as equal.
bool sameKeypad(const GameSettings& a, const GameSettings& b) {
  return keyLayoutMap(normalizeKeyLayout(a.keyLayout)) == keyLayoutMap(normalizeKeyLayout(b.keyLayout)) &&
         a.keySize == b.keySize && sameHidden(a.hiddenKeys, b.hiddenKeys);
}

// Carries a game's keypad over to its template and then to the other games that use that template.
// A game without an existing template changes nothing else.
void syncKeypadTemplate(AppServices* services, const GameSettings& settings) {
  if (!services || !services->settings || !services->library) return;
  const std::optional<KeypadTemplate> t = findKeypadTemplate(*services->settings, settings);
  if (!t) return;
  // A template that has no hidden keys recorded counts as different, so it gets them filled in
  // now.
  const bool differs = keyLayoutMap(normalizeKeyLayout(t->layout)) != keyLayoutMap(normalizeKeyLayout(settings.keyLayout)) ||
                       t->keySize != settings.keySize || !t->hiddenKeys || !sameHidden(*t->hiddenKeys, settings.hiddenKeys);
  if (differs)
    updateKeypadTemplate(*services->settings, t->name, keyLayoutList(settings.keyLayout), settings.hiddenKeys,
                         settings.keySize);
  // A list of its own to loop over, because updateEntry changes the library meanwhile.
  const QList<GameEntry> games = services->library->games();
  for (const GameEntry& g : games) {
    if (!g.settings.keyTemplate || !sameTemplateName(*g.settings.keyTemplate, t->name)) continue;
    // Skips games that already match, including the one just saved, and so avoids needless
    // updates.
    if (sameKeypad(g.settings, settings)) continue;
    const auto layout = settings.keyLayout;
    const KeySize size = settings.keySize;
    const auto hidden = settings.hiddenKeys;
    // The change is applied to the entry as the library holds it at that moment, replacing the
    // three keypad settings and leaving the rest alone.
    services->library->updateEntry(g.id, [layout, size, hidden](const GameEntry& e) {
      GameEntry next = e;
      next.settings = e.settings.copyWith({.keySize = size, .hiddenKeys = hidden, .keyLayout = layout});
      return next;
    });
  }
}

GameSettings applyKeypadTemplate(const GameSettings& settings, const KeypadTemplate& t) {
  GameSettings::Changes changes;
  changes.keyTemplate = std::optional<QString>(t.name);
  changes.keyLayout = keyLayoutMap(normalizeKeyLayout(t.layout));
  // A template may lack a key size or hidden keys; the game then keeps its own.
  if (t.keySize) changes.keySize = *t.keySize;
  if (t.hiddenKeys) changes.hiddenKeys = *t.hiddenKeys;
  return settings.copyWith(changes);
}

// Games that name the deleted template are not touched: findKeypadTemplate finds nothing for them,
// and they keep their keypad as it is.
void deleteKeypadTemplate(AppSettings& settings, const QString& name) {
  settings.update([&](AppSettingsValues& v) {
    // A list that was never stored stays absent and does not become an empty one.
    if (!v.keypadTemplates) return;
    QList<KeypadTemplate> kept;
    for (const KeypadTemplate& t : *v.keypadTemplates)
      if (!sameTemplateName(t.name, name)) kept.append(t);
    v.keypadTemplates = std::move(kept);
  });
}
