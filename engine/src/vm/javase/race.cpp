/*
 * Races several connection attempts to one host and port and hands out the first success found.
 * Creating a race starts its first attempt on a detached thread; further ones start only from
 * within poll, so the owner has to keep polling. Each worker shares with the race a mutex-guarded
 * channel for its result and a common cancel flag, both kept alive by shared pointers because a
 * worker may outlive the race. Failures are held back until no attempt is pending, and then the
 * first one seen is reported. Destroying the race signals cancellation but does not wait for the
 * workers.
 */
#include "vm/javase/race.h"

#include <mutex>
#include <thread>
#include <utility>

namespace kv {

// The one-message channel of an attempt: its worker sends at most one result; the race looks
// without waiting. A result that arrives after the race stopped listening is dropped by the
// worker (which closes its socket).
template <class T>
struct RaceChannel {
  std::mutex mutex;
  std::optional<Result<T, IoError>> message;
  // Also set when the thread could not start; without a message it means that nothing will come.
  bool sender_done = false;
  bool receiver_gone = false;
};

namespace {

template <class T>
void race_worker(std::shared_ptr<RaceChannel<T>> channel, std::shared_ptr<const RaceConnector<T>> connector,
                 Duration limit, std::shared_ptr<std::atomic<bool>> cancel) {
  std::optional<Result<T, IoError>> result;
  try {
    result.emplace(connector->connect(connector->host, connector->port, limit, *cancel));
  } catch (...) {
    // A worker that stopped abnormally leaves no result: its channel reads as disconnected.
    result.reset();
  }
  std::optional<Result<T, IoError>> unwanted;
  {
    // The test and the delivery share one lock with the destructor's update, so a result is either
    // taken by the race or seen as unwanted here, and cannot be stranded between them.
    std::lock_guard<std::mutex> lock(channel->mutex);
    if (channel->receiver_gone) {
      unwanted = std::move(result);
    } else {
      channel->message = std::move(result);
    }
    channel->sender_done = true;
  }
  // unwanted (a late connection of a dropped race) is closed here, outside the lock.
}

bool start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

template <class T>
ConnectRace<T>::ConnectRace(std::shared_ptr<const RaceConnector<T>> connector, Duration timeout, RaceOptions options)
    : options_(std::move(options)), connector_(std::move(connector)), cancel_(std::make_shared<std::atomic<bool>>(false)) {
  // The clock is read from options_, since the parameter has already been moved from.
  RaceInstant start = now();
  // With a timeout of zero or less the deadline equals the start, so the first attempt still runs
  // but no other follows.
  deadline_ = start + std::max(timeout, Duration::zero());
  next_launch_ = start + options_.launch_interval;
  launch_attempt();
}

template <class T>
ConnectRace<T>::~ConnectRace() {
  // Set before the channels are visited, so that workers can notice it as early as possible.
  cancel_->store(true);
  for (Attempt& a : attempts_) {
    // Declared outside the locked block so that an unclaimed connection is destroyed after the
    // mutex is released.
    std::optional<Result<T, IoError>> left;
    {
      std::lock_guard<std::mutex> lock(a.channel->mutex);
      a.channel->receiver_gone = true;
      left = std::move(a.channel->message);
      a.channel->message.reset();
    }
  }
}

template <class T>
RaceInstant ConnectRace<T>::now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

// An attempt is primary when no pending one is. If the primary fails while a secondary is still
// running, the next launch becomes the new primary and gets primary_limit.
template <class T>
void ConnectRace<T>::launch_attempt() {
  bool primary = true;
  for (const Attempt& a : attempts_) {
    if (a.primary) primary = false;
  }
  Duration limit = primary ? options_.primary_limit : options_.secondary_limit;
  auto channel = std::make_shared<RaceChannel<T>>();
  auto body = [channel, connector = connector_, limit, cancel = cancel_] { race_worker<T>(channel, connector, limit, cancel); };
  bool started = options_.start_thread ? options_.start_thread(std::move(body)) : start_detached(std::move(body));
  if (!started) {
    // Marking the channel finished lets the next poll drop this attempt as if its worker had died.
    std::lock_guard<std::mutex> lock(channel->mutex);
    channel->sender_done = true;
  }
  ++launched_;
  attempts_.push_back(Attempt{std::move(channel), primary, uint32_t(launched_)});
}

// Looks at the attempts oldest first, so if two have succeeded since the last call, the older one
// wins. The losers stay pending until the race is destroyed. Stop polling after a result: once
// nothing is pending, a further call yields an error even after a win.
template <class T>
std::optional<Result<T, IoError>> ConnectRace<T>::poll() {
  for (size_t k = 0; k < attempts_.size();) {
    RaceChannel<T>& ch = *attempts_[k].channel;
    std::optional<Result<T, IoError>> message;
    bool disconnected = false;
    {
      std::lock_guard<std::mutex> lock(ch.mutex);
      // The message is tested first because a worker sets sender_done along with it; the other
      // order would discard results.
      if (ch.message) {
        message = std::move(ch.message);
        ch.message.reset();
      } else if (ch.sender_done) {
        disconnected = true;
      }
    }
    if (message) {
      if (message->ok()) {
        winner_ = attempts_[k].number;
        attempts_.erase(attempts_.begin() + std::ptrdiff_t(k));
        return message;
      }
      if (!first_error_) first_error_ = message->error();
      attempts_.erase(attempts_.begin() + std::ptrdiff_t(k));
      // k stays put, as erasing moved the next attempt into this position.
      continue;
    }
    if (disconnected) {
      attempts_.erase(attempts_.begin() + std::ptrdiff_t(k));
      continue;
    }
    ++k;
  }
  if (!attempts_.empty()) {
    RaceInstant t = now();
    // The deadline only stops new launches; attempts already running may still win after it.
    if (t >= next_launch_ && t < deadline_ && attempts_.size() < options_.max_pending) {
      // Counted from this poll and not from the missed launch time, so a late call starts one
      // attempt and no burst. With a 300 ms interval, a poll at 1000 ms sets the next launch to
      // 1300.
      next_launch_ = t + options_.launch_interval;
      launch_attempt();
    }
    return std::nullopt;
  }
  // Reached as soon as nothing is pending, even with time left before the deadline. The generic
  // text serves when each attempt ended without a result.
  IoError e = first_error_ ? std::move(*first_error_) : IoError{IoKind::Other, "connect failed"};
  first_error_.reset();
  return Result<T, IoError>(Err<IoError>{std::move(e)});
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here.
template class ConnectRace<Socket>;
template class ConnectRace<TlsStream>;

std::unique_ptr<TcpRace> start_tcp_race(std::string host, uint16_t port, Duration timeout, RaceOptions options) {
  auto connector = std::make_shared<const RaceConnector<Socket>>(RaceConnector<Socket>{std::move(host), port, resolve_host});
  return std::make_unique<TcpRace>(std::move(connector), timeout, std::move(options));
}

std::unique_ptr<TlsRace> start_tls_race(std::string host, uint16_t port, Duration timeout, RaceOptions options) {
  auto connector =
      std::make_shared<const RaceConnector<TlsStream>>(RaceConnector<TlsStream>{std::move(host), port, connect_attempt});
  return std::make_unique<TlsRace>(std::move(connector), timeout, std::move(options));
}

std::optional<Result<Socket, IoError>> poll_tcp_race(TcpRace& race) { return race.poll(); }

std::optional<Result<TlsStream, IoError>> poll_tls_race(TlsRace& race) { return race.poll(); }

// Negative input becomes zero, which limits the race to its first attempt.
Duration race_timeout_from_millis(int64_t millis) {
  return std::chrono::milliseconds(std::max<int64_t>(millis, 0));
}

}  // namespace kv
