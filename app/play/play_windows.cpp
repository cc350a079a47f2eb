#include "play/play_windows.h"

#include <QDateTime>

#include "base/async.h"

namespace {
PlayWindows* g_windows = nullptr;
}

PlayWindows& playWindows() {
  static StandInPlayWindows standIn;
  return g_windows ? *g_windows : standIn;
}

void setPlayWindows(PlayWindows* windows) { g_windows = windows; }

std::optional<OtherWindow> StandInPlayWindows::windowRunningGame(const QString& gameId) {
  return running ? running(gameId) : std::nullopt;
}

std::optional<OtherWindow> StandInPlayWindows::windowReservingGame(const QString& gameId) {
  return reserving ? reserving(gameId) : std::nullopt;
}

// Reservations are not counted: after two reserves one unreserve frees the game, though the log
// keeps all three calls.
void StandInPlayWindows::reserve(const QString& gameId) {
  if (!reserved.contains(gameId)) reserved << gameId;
  reserveLog << QStringLiteral("+") + gameId;
}

void StandInPlayWindows::unreserve(const QString& gameId) {
  reserved.removeAll(gameId);
  reserveLog << QStringLiteral("-") + gameId;
}

QFuture<void> StandInPlayWindows::heartbeat() {
  ++heartbeats;
  return readyFuture();
}

QFuture<std::shared_ptr<void>> StandInPlayWindows::acquireOpenLock() {
  ++locksTaken;
  return readyFuture(std::shared_ptr<void>());
}

bool StandInPlayWindows::openGameWindow(const QString& gameId, const QString&) {
  ownWindows << gameId;
  return true;
}

void StandInPlayWindows::exitProcess(int code) {
  exits.push_back(code);
  if (onExit) onExit(code);
}

qint64 StandInPlayWindows::nowMs() { return fixedNow ? *fixedNow : QDateTime::currentMSecsSinceEpoch(); }

GateDecision decideGameGate(const std::optional<OtherWindow>& running, qint64 nowMs, bool runsHere) {
  if (!running) return GateDecision::Open;
  // Age is tested before runsHere, so an old entry asks for a rescan even when the game runs here.
  // An age of exactly kFreshHeartbeatMs is already old; a time ahead of nowMs counts as fresh.
  if (nowMs - running->at >= kFreshHeartbeatMs) return GateDecision::OpenAndRescan;
  return runsHere ? GateDecision::Open : GateDecision::ShownElsewhere;
}
