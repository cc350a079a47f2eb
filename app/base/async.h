// How the application waits and fails. Work that may take time (files, the core, the network)
// returns a QFuture<T>; its continuation is attached with a context object on the UI thread
// (`future.then(this, ...)`), so a screen that is gone never receives it. A failure travels in
// the future as an AppError (a QException, so that QFuture carries it across threads) whose
// text is what the log line or the toast shows.
//
// then() is attached only to a future that settles on the UI thread (the core's answers, a
// continuation's own future). Qt 6.4's then() attached while another thread is finishing the
// future may run the continuation twice, the second time on a promise already moved away, which
// crashes: a future of QtConcurrent::run is awaited (co_await, corofuture::whenSettled) or
// handed on through corofuture::fromPool (coroutine.h).
#pragma once

#include <QCoreApplication>
#include <QException>
#include <QFuture>
#include <QPromise>
#include <QString>

class AppError : public QException {
 public:
  explicit AppError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
  const QString& text() const { return m_text; }
  const char* what() const noexcept override { return m_utf8.constData(); }
  void raise() const override { throw *this; }
  AppError* clone() const override { return new AppError(*this); }

 private:
  QString m_text;
  QByteArray m_utf8;
};

// The context of continuations that belong to no screen but must run on the UI thread.
inline QObject* uiThreadContext() { return QCoreApplication::instance(); }

// A future that is already finished with `value` (or, for void, finished).
template <typename T>
QFuture<T> readyFuture(T value) {
  QPromise<T> promise;
  promise.start();
  promise.addResult(std::move(value));
  promise.finish();
  return promise.future();
}
inline QFuture<void> readyFuture() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

// A future that is already finished with the failure `error`.
template <typename T>
QFuture<T> failedFuture(const AppError& error) {
  QPromise<T> promise;
  promise.start();
  promise.setException(error);
  promise.finish();
  return promise.future();
}
