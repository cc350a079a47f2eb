// A request to end from outside the window (SIGTERM from a session manager or `kill`, SIGINT from
// a terminal) ends the runner as a close of its window does, so the event loop returns and the
// window socket, the main window's marker and the heartbeat are removed on the normal way out
// instead of being left behind. The signal only writes to a pipe; the reaction runs on the UI
// thread when the event loop reads it.
#pragma once

#include <functional>

// Installs the handlers; onSignal runs on the UI thread for each signal received. Once per
// process, after the QApplication; later calls replace the reaction.
void OnQuitSignals(std::function<void()> onSignal);
// On the way out: the reaction is dropped and a further signal ends the process at once, as
// it would without the handlers.
void RestoreQuitSignals();
