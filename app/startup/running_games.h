// The games running in one window process: which game id runs with which core session, which
// one is in front, and whether the application as a whole is in the background. Its ids, in
// registration order, are what the process's heartbeat lists as "games", so other windows know
// where a game runs. Stopping a game always goes through it, and the registry is updated before
// any session is disposed, so listeners and the next heartbeat never list a game being stopped.
// UI thread only; a change notifier (changed()).
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core_client/game_core.h"

struct RunningGame {
  QString gameId;
  std::shared_ptr<CoreSession> session;
  QSize screenSize;  // the play window updates it on every session resize
};

class RunningGames final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RunningGames)

 public:
  explicit RunningGames(QObject* parent = nullptr);

  // The entry, valid until the registry changes; null for an id that does not run here.
  RunningGame* byId(const QString& gameId);
  bool isRunning(const QString& gameId) const;
  QStringList ids() const;
  int count() const { return int(m_games.size()); }

  // Registers the game (an entry with the same id is replaced in its place).
  void add(RunningGame game);
  // Removes the game and disposes its session; completes when that is done (with the
  // dispose's failure, the registry being updated already). Nothing for an unknown id.
  QFuture<void> close(const QString& gameId);
  // Takes every game out at once and disposes their sessions one after another in
  // registration order. A failing dispose does not keep the others from being stopped; the
  // first failure is reported once all were tried.
  QFuture<void> stopAll();

  // Status refresh, then changed().
  void notifyChanged();
  void setBackground(bool background);
  bool inBackground() const { return m_background; }
  void applyBackground();

  const std::optional<QString>& frontGameId() const { return m_front; }
  void setFrontGameId(std::optional<QString> gameId) { m_front = std::move(gameId); }

  // Called for every game while the application is in the background (the wiring's does
  // nothing: screens react to the background state on their own).
  void setBackgroundHook(std::function<void(const QString&)> hook) { m_backgroundHook = std::move(hook); }
  // Receives "Đang Treo <n> Game", or an empty text to clear it.
  void setStatusHook(std::function<void(const QString&)> hook) { m_statusHook = std::move(hook); }

 Q_SIGNALS:
  void changed();

 private:
  void refreshStatus();

  QList<RunningGame> m_games;
  std::optional<QString> m_front;
  bool m_background = false;
  std::function<void(const QString&)> m_backgroundHook;
  std::function<void(const QString&)> m_statusHook;
};

// The application's lifecycle, as the root listens to it: the registry is in the background
// while the application is hidden (AppVisibility: its windows minimised or not exposed);
// onResumed runs whenever the application becomes active again (the main window checks the
// account's session then).
void installLifecycleListener(RunningGames* games, std::function<void()> onResumed);
