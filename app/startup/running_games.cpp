/*
 * Keeps an ordered list of running games and makes sure a session object outlives its own
 * asynchronous dispose. The list is changed first, then listeners hear of it through
 * notifyChanged, and only then does a dispose start. close handles one session through
 * disposeKeepingAlive; stopAll moves all of them into a shared StopAll record, which stopNext
 * works through by calling itself again from each dispose's continuation. setBackground, fed by
 * installLifecycleListener, decides whether the background hook is called.
 */
#include "startup/running_games.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>

#include <utility>

#include "base/async.h"
#include "startup/app_visibility.h"

namespace {

// Lets go of a session on the next turn of the event loop. A session may own the promise of a
// future whose continuation is running; destroying that promise inside the continuation would
// deadlock on the future's own lock.
void releaseLater(std::shared_ptr<CoreSession> session) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [keep = std::move(session)] {}, Qt::QueuedConnection);
}

// The registry held the last reference: the session stays alive until it is stopped.
QFuture<void> disposeKeepingAlive(std::shared_ptr<CoreSession> session) {
  auto holder = std::make_shared<std::shared_ptr<CoreSession>>(session);
  // Taking the QFuture itself makes this run after a failed dispose too. The session goes to
  // releaseLater first because waitForFinished rethrows a failure and would skip what follows.
  return session->dispose().then(QCoreApplication::instance(), [holder](QFuture<void> f) {
    releaseLater(std::move(*holder));
    f.waitForFinished();  // passes a failure on
  });
}

}  // namespace

RunningGames::RunningGames(QObject* parent) : QObject(parent) {}

RunningGame* RunningGames::byId(const QString& gameId) {
  for (RunningGame& g : m_games)
    if (g.gameId == gameId) return &g;
  return nullptr;
}

bool RunningGames::isRunning(const QString& gameId) const {
  return std::any_of(m_games.cbegin(), m_games.cend(), [&](const RunningGame& g) { return g.gameId == gameId; });
}

QStringList RunningGames::ids() const {
  QStringList out;
  for (const RunningGame& g : m_games) out << g.gameId;
  return out;
}

void RunningGames::add(RunningGame game) {
  // The id is looked up before the move. In the background, applyBackground then calls the hook
  // for the whole list, not just the new entry.
  if (RunningGame* existing = byId(game.gameId)) *existing = std::move(game);
  else m_games.append(std::move(game));
  applyBackground();
  notifyChanged();
}

QFuture<void> RunningGames::close(const QString& gameId) {
  for (qsizetype i = 0; i < m_games.size(); ++i) {
    if (m_games[i].gameId != gameId) continue;
    std::shared_ptr<CoreSession> session = m_games.takeAt(i).session;
    notifyChanged();
    if (!session) return readyFuture();
    return disposeKeepingAlive(std::move(session));
  }
  return readyFuture();
}

namespace {

struct StopAll {
  QList<std::shared_ptr<CoreSession>> sessions;
  qsizetype next = 0;
  std::exception_ptr firstFailure;
  QPromise<void> done;
};

void stopNext(const std::shared_ptr<StopAll>& run) {
  while (run->next < run->sessions.size()) {
    // The session is taken out of the record, which no longer holds it. With [A, null, B], A is
    // disposed with next at 1; its continuation skips the null, disposes B with next at 3, and the
    // call after that leaves the loop and finishes done.
    std::shared_ptr<CoreSession> s = std::exchange(run->sessions[run->next++], nullptr);
    if (!s) continue;
    QFuture<void> disposed;
    try {
      disposed = s->dispose();
    } catch (...) {
      // A dispose that throws at once has no future to wait for, so the loop goes straight on.
      if (!run->firstFailure) run->firstFailure = std::current_exception();
      continue;
    }
    auto holder = std::make_shared<std::shared_ptr<CoreSession>>(std::move(s));
    disposed.then(QCoreApplication::instance(), [run, holder](QFuture<void> f) {
      releaseLater(std::move(*holder));
      try {
        f.waitForFinished();
      } catch (...) {
        if (!run->firstFailure) run->firstFailure = std::current_exception();
      }
      stopNext(run);
    });
    return;
  }
  if (run->firstFailure) run->done.setException(run->firstFailure);
  run->done.finish();
}

}  // namespace

QFuture<void> RunningGames::stopAll() {
  auto run = std::make_shared<StopAll>();
  for (const RunningGame& g : std::as_const(m_games)) run->sessions << g.session;
  m_games.clear();
  notifyChanged();
  run->done.start();
  QFuture<void> f = run->done.future();
  // With no sessions this finishes the promise before returning, so the caller gets a future that
  // is already done.
  stopNext(run);
  return f;
}

void RunningGames::refreshStatus() {
  if (!m_statusHook) return;
  const int n = count();
  m_statusHook(n >= 1 ? QStringLiteral("Đang Treo %1 Game").arg(n) : QString());
}

void RunningGames::notifyChanged() {
  refreshStatus();
  Q_EMIT changed();
}

void RunningGames::applyBackground() {
  if (!m_background || !m_backgroundHook) return;
  // A copy of the ids, so a hook that changes the registry does not disturb the loop.
  const QStringList games = ids();
  for (const QString& id : games) m_backgroundHook(id);
}

void RunningGames::setBackground(bool background) {
  if (background == m_background) return;
  m_background = background;
  applyBackground();
  refreshStatus();
}

void installLifecycleListener(RunningGames* games, std::function<void()> onResumed) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  AppVisibility* visibility = AppVisibility::instance();
  if (!app || !visibility) return;
  // hiddenChanged reports later changes, so the present state is taken over here first.
  games->setBackground(visibility->hidden());
  QObject::connect(visibility, &AppVisibility::hiddenChanged, games, &RunningGames::setBackground);
  QObject::connect(app, &QGuiApplication::applicationStateChanged, games,
                   [onResumed = std::move(onResumed)](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive && onResumed) onResumed();
                   });
}
