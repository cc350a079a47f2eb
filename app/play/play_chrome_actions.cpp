// The play page's chrome commands on its controller: the game picker, always on top, automatic
// sleep, the menu's restart, moving a game to its own window and rotating the screen.
#include "library/app_settings.h"

#include <QPointer>

#include <cmath>

#include "base/coroutine.h"
#include "library/jar_inspection.h"
#include "library/library_store.h"
#include "play/play_controller.h"
#include "play/play_windows.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "startup/running_games.h"
#include "startup/window_channel.h"

void PlayController::openGamePicker() {
  if (isArranging() || m_pickerOpen) return;
  // Keys are released before the game is hidden, so none stays down in it while the picker covers
  // the page.
  releaseAllKeys(m_session);
  if (m_session) m_session->setVisible(false);
  m_pickerOpen = true;
  Q_EMIT changed();
}

void PlayController::closeGamePicker() {
  if (!m_pickerOpen) return;
  // A sleeping game stays hidden here; wake shows it later.
  if (m_session && !m_asleep) m_session->setVisible(true);
  m_pickerOpen = false;
  Q_EMIT changed();
  Q_EMIT focusGameRequested();
}

void PlayController::pickGame(const GameEntry& entry) {
  if (entry.id == m_gameId) {
    closeGamePicker();
    return;
  }
  if (m_place.gate && !m_place.gate(entry)) return;
  switchGame(entry.id);
}

void PlayController::toggleTopmost() {
  m_topmost = !m_topmost;
  Q_EMIT changed();
  setWindowTopmost(m_topmost);
  Q_EMIT focusGameRequested();
}

void PlayController::toggleAutoSleep() {
  // An unset value counts as on, so the first toggle stores false.
  if (m_services && m_services->settings)
    m_services->settings->update([](AppSettingsValues& v) { v.autoSleep = !v.autoSleep.value_or(true); });
  // wake drops the running sleep timer and arms a new one only if automatic sleep is now on, so
  // the toggle takes effect at once.
  wake();
  Q_EMIT changed();
}

QFuture<void> PlayController::restartFromMenu() {
  if (isMounted()) {
    QFuture<void> restarted = restartGame();
    co_await restarted;
  }
  Q_EMIT focusGameRequested();
}

QFuture<void> PlayController::moveToOwnWindow(const QString& gameId) {
  if (!m_services || !m_services->library) co_return;
  const std::optional<GameEntry> entry = m_services->library->findById(gameId);
  if (!entry) co_return;
  if (gameId != m_gameId) {
    // The game belongs to another page, so its session is closed before the new window opens. A
    // failed close is logged and the window opens all the same.
    QFuture<void> closed = m_services->runningGames->close(gameId);
    try {
      co_await closed;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Dừng game"), errorText(e));
    }
    playWindows().openGameWindow(gameId, entry->name);
    co_return;
  }
  if (!isMounted()) co_return;
  // The window opens from the callback that runs once the session has stopped. Id and name are
  // captured by value because the page may be gone by then.
  QFuture<void> left = leaveToNext([gameId, name = entry->name] { playWindows().openGameWindow(gameId, name); });
  co_await left;
}

void PlayController::rotate(QSizeF windowLogicalSize) {
  // A shown keypad stands where the turned window has room for it.
  const bool keypadShown = m_keypadExtent && m_keypadExtent().wanted > 0;
  if (const std::optional<QSize> fixed = fixedScreenSize()) {
    const QSize turned(fixed->height(), fixed->width());
    if (keypadShown && m_placeKeypad) m_placeKeypad(turned.width() > turned.height());
    setWindowScreenSize(turned);
  } else if (windowLogicalSize.width() > 0 && windowLogicalSize.height() > 0) {
    QSizeF wanted = windowLogicalSize.transposed();
    // A window still within 2 of what the last turn got goes back to the size that turn began
    // with. Say 500 x 1200 asked for 1200 x 500 and got 1000 x 500: the next turn asks for 500 x
    // 1200, not 500 x 1000.
    if (m_lastRotation && std::abs(m_lastRotation->got.width() - windowLogicalSize.width()) <= 2 &&
        std::abs(m_lastRotation->got.height() - windowLogicalSize.height()) <= 2)
      wanted = m_lastRotation->from;
    // Forgotten before the new request, so a resize that reports no size leaves no stale pair
    // behind.
    m_lastRotation.reset();
    if (keypadShown && m_placeKeypad) m_placeKeypad(wanted.width() > wanted.height());
    QPointer<PlayController> self(this);
    setWindowSize(wanted.width(), wanted.height(), true).then(this, [self, from = windowLogicalSize](const std::optional<QSizeF>& got) {
      if (self && got) self->m_lastRotation = Rotation{from, *got};
    });
  }
  Q_EMIT focusGameRequested();
}
