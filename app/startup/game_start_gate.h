// The claim of a game that a game or emulator window is about to start, so that two windows
// never run one game: under procs/open.lock (tried up to 3 s; without it the claim goes on
// unlocked), this window writes a fresh heartbeat and rescans; when another live window runs
// the game, has it reserved, or is its window and has priority (WindowCoordinator::hasPriority),
// that window wins; else the caller's own check may still refuse; else this window reserves the
// game and publishes the reservation before the lock is released.
//
// The play page's start, in order:
//   claimGameStart(coordinator, id, gate) →
//     OtherWindow: focusInstanceWindow(*other); coordinator->shutdown(); exit with code 0
//     Refused:     nothing is reserved; do not start
//     Claimed:     start the session; RunningGames::add; coordinator->unreserve(id) (also when
//                  the start failed)
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

#include "startup/instance_registry.h"

class WindowCoordinator;

struct GameStartClaim {
  enum class Outcome { Claimed, OtherWindow, Refused };
  Outcome outcome = Outcome::Claimed;
  std::optional<InstanceRecord> other;  // OtherWindow: the window that keeps the game
};

// `gate` (may be empty): the library's check that the game may open here (openGameGate); false
// refuses. Completes on the UI thread; never fails.
QFuture<GameStartClaim> claimGameStart(WindowCoordinator* coordinator, const QString& gameId,
                                       std::function<QFuture<bool>()> gate = {});
