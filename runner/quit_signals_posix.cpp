/*
 * Carries a signal from its handler to ordinary code through a pipe. HandleSignal writes a byte,
 * the event loop activates the notifier, and its slot empties the pipe and calls g_onSignal. The
 * application object owns the notifier, so it must exist before OnQuitSignals.
 */
#include "quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_onSignal;

// Async-signal-safe: one byte into the pipe, errno kept for the code the signal interrupted.
void HandleSignal(int signal) {
  const int saved = errno;
  const char byte = char(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void OnQuitSignals(std::function<void()> onSignal) {
  g_onSignal = std::move(onSignal);
  if (g_pipe[0] >= 0) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qWarning("kavrilo: no pipe for the quit signals: %s", strerror(errno));
    return;
  }
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[16];
    // Reads until the non-blocking pipe is empty, as a byte left behind would activate the
    // notifier again; signals that queued up together give one call.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (g_onSignal) g_onSignal();
  });
  struct sigaction action {};
  action.sa_handler = HandleSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
}

void RestoreQuitSignals() {
  g_onSignal = nullptr;
  if (g_pipe[0] < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
}
