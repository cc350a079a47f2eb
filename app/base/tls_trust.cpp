#include "base/tls_trust.h"

#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include "base/async.h"
#include "base/coroutine.h"

namespace {

struct TrustState {
  QMutex mutex;
  std::function<void()> complete;
  std::optional<QFuture<void>> done;
};

TrustState& state() {
  static TrustState s;
  return s;
}

// The completion's future, started on the first call.
QFuture<void> started() {
  TrustState& s = state();
  const QMutexLocker lock(&s.mutex);
  if (!s.done) {
    if (std::function<void()> complete = s.complete) {
      s.done = QtConcurrent::run([complete] {
        // A completion that fails leaves the configuration as it was; connections still go.
        try {
          complete();
        } catch (...) {
        }
      });
    } else {
      s.done = readyFuture();
    }
  }
  return *s.done;
}

}  // namespace

void setTlsTrustCompletion(std::function<void()> complete) {
  TrustState& s = state();
  const QMutexLocker lock(&s.mutex);
  s.complete = std::move(complete);
  s.done.reset();
}

QFuture<void> tlsTrustReady() {
  const QFuture<void> done = started();
  // A finished one is taken as it is (an await of it goes on at once); a pending one is shared,
  // each caller getting a future of its own.
  return done.isFinished() ? done : corofuture::share(done);
}

void waitForTlsTrust() { started().waitForFinished(); }
