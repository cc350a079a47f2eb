/*
 * Runs each keychain read, write and removal as a one-shot QtKeychain job and exposes it as a
 * QFuture, settled by the job's answer or by a timer, whichever comes first. Each operation builds
 * its job and gives run() a small handler that maps the job's error code to a result or an
 * exception; run() wires up the shared state, the timer and the start. The conditional write asks
 * first whether the store is open and reaches the ordinary write only on a yes.
 */
#include "account/secure_storage.h"

#include <qt6keychain/keychain.h>

#include <QPromise>

#include <memory>

#include "base/app_clock.h"
#include "base/async.h"
#include "base/coroutine.h"

namespace {

// One call's outcome: the first of the job's answer and the bound settles it.
template <typename T>
struct Pending {
  QPromise<T> promise;
  // The timer and the finished handler both check this before they touch the promise, which can be
  // finished only once. fail() sets it for errors; a success handler must set it itself before it
  // finishes the promise.
  bool settled = false;
  std::unique_ptr<TimerHandle> bound;

  void fail(const QString& text) {
    if (settled) return;
    settled = true;
    bound.reset();
    promise.setException(AppError(text));
    promise.finish();
  }
};

// The backend's own text wins. With an empty text and error code 3 the message ends in "3", so the
// user never sees a blank error.
QString jobError(const QKeychain::Job* job) {
  return job->errorString().isEmpty() ? QStringLiteral("kho bảo mật báo lỗi %1").arg(int(job->error())) : job->errorString();
}

// Starts the job (which deletes itself once finished, also after the bound gave up on it) and
// settles the pending call by onDone or by the bound.
template <typename T, typename Done>
QFuture<T> run(QObject* context, QKeychain::Job* job, int boundMs, Done onDone) {
  auto pending = std::make_shared<Pending<T>>();
  pending->promise.start();
  QFuture<T> future = pending->promise.future();
  job->setAutoDelete(true);
  // Keeps QtKeychain from storing the secret as plain text where no keychain backend is available;
  // the job then fails instead.
  job->setInsecureFallback(false);
  // The captured pointer keeps the pending state alive after run() returns. A job that answers
  // after the bound finds settled true and changes nothing.
  QObject::connect(job, &QKeychain::Job::finished, context, [pending, onDone](QKeychain::Job* done) {
    if (pending->settled) return;
    pending->bound.reset();
    onDone(*pending, done);
  });
  pending->bound = appClock().singleShot(boundMs, context, [pending] {
    pending->fail(QStringLiteral("kho bảo mật không trả lời"));
  });
  // Started last, so that the handler and the bound are both in place before the job can finish.
  job->start();
  return future;
}

}  // namespace

QFuture<bool> SecureStorage::writeIfOpen(const QString& key, const QString& value) {
  // The continuation runs only on success, so a failed write passes its exception on and this
  // default yields no false.
  return write(key, value).then([] { return true; });
}

KeychainStorage::KeychainStorage(QString service, int boundMs, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_boundMs(boundMs) {}

QFuture<std::optional<QString>> KeychainStorage::read(const QString& key) {
  auto* job = new QKeychain::ReadPasswordJob(m_service);
  job->setKey(key);
  return run<std::optional<QString>>(this, job, m_boundMs, [](Pending<std::optional<QString>>& p, QKeychain::Job* done) {
    // A missing entry is an answer, not a failure: the empty optional stays distinct from a stored
    // empty string.
    if (done->error() == QKeychain::EntryNotFound) {
      p.settled = true;
      p.promise.addResult(std::optional<QString>());
      p.promise.finish();
    } else if (done->error() != QKeychain::NoError) {
      p.fail(jobError(done));
    } else {
      p.settled = true;
      p.promise.addResult(std::optional<QString>(static_cast<QKeychain::ReadPasswordJob*>(done)->textData()));
      p.promise.finish();
    }
  });
}

QFuture<void> KeychainStorage::write(const QString& key, const QString& value) {
  auto* job = new QKeychain::WritePasswordJob(m_service);
  job->setKey(key);
  job->setTextData(value);
  return run<void>(this, job, m_boundMs, [](Pending<void>& p, QKeychain::Job* done) {
    if (done->error() != QKeychain::NoError) return p.fail(jobError(done));
    p.settled = true;
    p.promise.finish();
  });
}

QFuture<void> KeychainStorage::remove(const QString& key) {
  auto* job = new QKeychain::DeletePasswordJob(m_service);
  job->setKey(key);
  return run<void>(this, job, m_boundMs, [](Pending<void>& p, QKeychain::Job* done) {
    if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound) return p.fail(jobError(done));
    p.settled = true;
    p.promise.finish();
  });
}

QFuture<bool> KeychainStorage::writeIfOpen(const QString& key, const QString& value) { return writeWhenOpen(key, value); }

// A coroutine taking copies: it resumes after its caller has moved on, when references to the key
// and value could dangle.
QFuture<bool> KeychainStorage::writeWhenOpen(QString key, QString value) {
  // The keyring's own write would make a missing default collection (its "new keyring"
  // password prompt) or unlock a locked one (its unlock prompt).
  QFuture<bool> open = secretStoreOpen(this, m_boundMs);
  // The check and the write each have their own bound, so the whole call can last longer than
  // m_boundMs.
  if (!co_await open) co_return false;
  QFuture<void> written = write(key, value);
  co_await written;
  co_return true;
}
