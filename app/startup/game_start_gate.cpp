/*
 * Runs the claim as a chain of continuations on the UI thread. One shared holder carries the lock
 * from step to step, and the endings inside the chain close it through the same small function.
 * The coordinator is watched, not owned, so it is tested again after each wait that could outlive
 * it.
 */
#include "startup/game_start_gate.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/async.h"
#include "startup/registry_system.h"
#include "startup/window_coordinator.h"

namespace {

QObject* uiThread() { return QCoreApplication::instance(); }

}  // namespace

QFuture<GameStartClaim> claimGameStart(WindowCoordinator* coordinator, const QString& gameId, std::function<QFuture<bool>()> gate) {
  QPointer<WindowCoordinator> self(coordinator);
  auto lock = std::make_shared<OpenLock>();
  return acquireOpenLock(coordinator)
      .then(uiThread(),
            [self, lock](const OpenLock& taken) -> QFuture<void> {
              *lock = taken;
              // With the coordinator gone the chain still goes on, so that the next step reaches
              // release and closes the lock just taken.
              if (!self) return readyFuture();
              return self->heartbeat();
            })
      .unwrap()
      .then(uiThread(),
            [self, gameId, gate, lock]() -> QFuture<GameStartClaim> {
              auto release = [lock] { closeQuietly(*lock); };
              if (!self) {
                release();
                return readyFuture(GameStartClaim{GameStartClaim::Outcome::Refused, std::nullopt});
              }
              std::optional<InstanceRecord> other = self->windowRunningGame(gameId);
              if (!other) other = self->windowReservingGame(gameId);
              if (other) {
                release();
                return readyFuture(GameStartClaim{GameStartClaim::Outcome::OtherWindow, other});
              }
              QFuture<bool> allowed = gate ? gate() : readyFuture(true);
              return allowed
                  .then(uiThread(),
                        [self, gameId, release](bool ok) -> QFuture<GameStartClaim> {
                          // The gate may take a while to answer, so the coordinator is tested
                          // again before it is used.
                          if (!ok || !self) {
                            release();
                            return readyFuture(GameStartClaim{GameStartClaim::Outcome::Refused, std::nullopt});
                          }
                          self->reserve(gameId);
                          // The lock stays held until the heartbeat is done; released earlier, the
                          // next holder could scan before the reservation is published.
                          return self->heartbeat().then(uiThread(), [release] {
                            release();
                            return GameStartClaim{GameStartClaim::Outcome::Claimed, std::nullopt};
                          });
                        })
                  .unwrap()
                  .onFailed(uiThread(), [release] {
                    // A gate whose future fails counts as a refusal, and the lock does not stay
                    // behind.
                    release();
                    return GameStartClaim{GameStartClaim::Outcome::Refused, std::nullopt};
                  });
            })
      .unwrap();
}
