// Coroutines over QFuture: a function declared to return QFuture<T> may use co_await and
// co_return. Its body runs at once on the calling thread up to the first co_await of an
// unfinished future; it resumes on the application object's thread (the UI thread), always from
// the event loop, never inside the code that finished the awaited future; awaiting a future that
// has already finished goes on at once. A throw inside the body, or a failure of an awaited
// future rethrown by co_await, fails the returned future with that same exception; an awaited
// future that was cancelled without a failure throws AppError("đã hủy").
//
// A member function of a QObject is never resumed once its object is gone: its frame is
// destroyed at that await instead (locals released, the returned future cancelled).
// Parameters of such a function must be taken by value: the body outlives the call. Lambdas
// are not made coroutines here (their captures die with the lambda object). Only a named future
// is awaited (`QFuture<T> job = ...; co_await job;`): GCC 12 destroys temporaries of a co_await
// expression twice (a lambda's captures) or refuses them (initializer lists).
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "base/async.h"

namespace corofuture {

// Calls fn on the UI thread from the event loop once the future has finished in any way
// (result, failure, cancellation), also when it had finished already. Called on the UI thread
// (a QCoreApplication must exist). A QFutureWatcher, not QFuture::then: a future holds one
// continuation only, while any number of watchers may wait on it.
template <typename T, typename F>
void whenSettled(QFuture<T> future, F fn) {
  auto* watcher = new QFutureWatcher<T>(QCoreApplication::instance());
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, fn = std::move(fn)]() mutable {
    watcher->disconnect();
    watcher->deleteLater();
    fn();
  });
  watcher->setFuture(future);
}

// The future's value; rethrows its failure; a plain cancellation becomes AppError("đã hủy").
template <typename T>
T settledValue(QFuture<T>& future) {
  future.waitForFinished();  // rethrows a stored exception
  if constexpr (std::is_void_v<T>) {
    if (future.isCanceled()) throw AppError(QStringLiteral("đã hủy"));
  } else {
    if (future.isCanceled() || future.resultCount() == 0) throw AppError(QStringLiteral("đã hủy"));
    return future.result();
  }
}

// A future of its own that settles as the source does, for handing one completion to several
// callers (each of whom may attach its own continuation). It settles on the UI thread, so a
// future that another thread finishes (QtConcurrent::run) may be given on through it to callers
// that attach their continuation with then() (async.h).
template <typename T>
QFuture<T> share(QFuture<T> source) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> out = promise->future();
  whenSettled(source, [source, promise]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        settledValue(source);
      } else {
        promise->addResult(settledValue(source));
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return out;
}

namespace detail {
// Hand-overs of pool futures that have not yet reached their shared future. The application
// object's destructor runs the ones left while the object still exists (after that the
// watchers go, and a shared future that settled then would call then() continuations whose
// context has gone: Qt fails an assertion there). Called on the UI thread.
quint64 holdUntilExit(std::function<void()> handOver);
void releaseHold(quint64 id);
// What the application object's destructor calls: every hand-over still held runs.
void runHeldHandOvers();
}  // namespace detail

// share() for a future that a pool thread finishes (QtConcurrent::run): it settles on the UI
// thread, and also when the application object goes first, with the source's own outcome
// (the pool's jobs end before the application does), rather than cancelled.
template <typename T>
QFuture<T> fromPool(QFuture<T> source) {
  struct HandOver {
    QFuture<T> source;
    QPromise<T> promise;
    bool done = false;
    void run() {
      if (std::exchange(done, true)) return;
      try {
        if constexpr (std::is_void_v<T>) {
          settledValue(source);
        } else {
          promise.addResult(settledValue(source));
        }
      } catch (...) {
        promise.setException(std::current_exception());
      }
      promise.finish();
    }
  };
  auto handOver = std::make_shared<HandOver>();
  handOver->source = source;
  handOver->promise.start();
  QFuture<T> out = handOver->promise.future();
  const quint64 id = detail::holdUntilExit([handOver] { handOver->run(); });
  whenSettled(source, [handOver, id] {
    detail::releaseHold(id);
    handOver->run();
  });
  return out;
}

// A frame suspended at an await. When the wait never ends (the application object and with it
// the watcher go away while the process exits) the frame is destroyed with the last holder, its
// locals released and its future cancelled, rather than left behind.
class SuspendedFrame {
 public:
  explicit SuspendedFrame(std::coroutine_handle<> handle) : m_handle(handle) {}
  ~SuspendedFrame() {
    if (m_handle) m_handle.destroy();
  }
  SuspendedFrame(const SuspendedFrame&) = delete;
  SuspendedFrame& operator=(const SuspendedFrame&) = delete;
  std::coroutine_handle<> take() { return std::exchange(m_handle, {}); }

 private:
  std::coroutine_handle<> m_handle;
};

template <typename T>
struct Awaiter {
  QFuture<T> future;
  bool await_ready() const { return future.isFinished(); }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> handle) {
    QPointer<QObject> owner = handle.promise().owner;
    const bool owned = handle.promise().owned;
    auto frame = std::make_shared<SuspendedFrame>(handle);
    whenSettled(future, [frame, owner, owned]() {
      const std::coroutine_handle<> h = frame->take();
      if (!h) return;
      // The object whose member this is has gone: the body must not go on. Its frame is
      // destroyed instead (its locals released, its future cancelled).
      if (owned && !owner) h.destroy();
      else h.resume();
    });
  }
  T await_resume() { return settledValue(future); }
};

template <typename T>
struct PromiseBase {
  QPromise<T> promise;
  QPointer<QObject> owner;  // for a member function of a QObject: the object
  bool owned = false;
  PromiseBase() { promise.start(); }
  template <typename First, typename... Rest>
  explicit PromiseBase(First& first, Rest&...) {
    promise.start();
    if constexpr (std::is_base_of_v<QObject, std::remove_cvref_t<First>>) {
      owner = &first;
      owned = true;
    }
  }
  QFuture<T> get_return_object() { return promise.future(); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() {
    promise.setException(std::current_exception());
    promise.finish();
  }
};

template <typename T>
struct Promise : PromiseBase<T> {
  using PromiseBase<T>::PromiseBase;
  void return_value(T value) {
    this->promise.addResult(std::move(value));
    this->promise.finish();
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  using PromiseBase<void>::PromiseBase;
  void return_void() { promise.finish(); }
};

}  // namespace corofuture

template <typename T>
corofuture::Awaiter<T> operator co_await(QFuture<T> future) {
  return corofuture::Awaiter<T>{std::move(future)};
}

template <typename T, typename... Args>
struct std::coroutine_traits<QFuture<T>, Args...> {
  using promise_type = corofuture::Promise<T>;
};
