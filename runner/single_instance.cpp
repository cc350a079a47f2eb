#include "single_instance.h"

MainWindowDecision EnsureOneMainWindow(MainWindowLock* lock, MainWindowPeers& peers) {
  if (!lock) return MainWindowDecision::BecomeMain;
  const bool heldByOther = !lock->TryAcquire();
  for (int attempt = 0; attempt < kMainWindowAttempts; ++attempt) {
    if (const auto pid = peers.FindMainWindow()) {
      const auto state = peers.QueryWindow(*pid);
      if (state && state->visible) {
        peers.BringForward(*pid);
        peers.Sleep(kBringForwardSettleMs);
        const auto after = peers.QueryWindow(*pid);
        if (after && after->visible) return MainWindowDecision::OtherBroughtForward;
        continue;  // it went away while we looked: look again at once
      }
    }
    // Free from the start, or released (or abandoned by an ended process) while we waited.
    if (!heldByOther || lock->Wait(kMainWindowLockWaitMs)) return MainWindowDecision::BecomeMain;
  }
  return MainWindowDecision::BecomeMain;
}
