// The connect race: a Java thread that opens a socket must not stop the session thread, so
// the socket natives start a race, park the Java thread and poll the race whenever it runs
// again. The race runs connection attempts on detached worker threads: one at first, then
// while one is still under way another every launch interval, at most max_pending listed at a
// time and none at or after the caller's deadline. The first connection wins; an attempt's
// error is kept only if it is the first; when no attempt is left the race fails with that
// first error. Dropping the race sets the shared cancel flag: workers still connecting stop at
// their next look at it, and what they produce later is closed, never delivered.
// A race is touched only by the session thread that owns its socket slot; the workers share
// with it the connector (immutable), the cancel flag and each attempt's one-message channel.
// The poll never waits and costs one look per listed attempt and at most one thread start.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vm/javase/net_io.h"
#include "vm/javase/tls_stream.h"

namespace kv {

using RaceInstant = std::chrono::steady_clock::time_point;

template <class T>
using ConnectFn = std::function<Result<T, IoError>(std::string_view host, uint16_t port, Duration limit,
                                                   const std::atomic<bool>& cancel)>;

// What every attempt of a race calls on its worker thread.
template <class T>
struct RaceConnector {
  std::string host;
  uint16_t port = 0;
  ConnectFn<T> connect;
};

// The fixed rules of every race; tests may change them, and give their own clock and thread
// starter (which returns false when it could not start the thread).
struct RaceOptions {
  Duration launch_interval = std::chrono::seconds(1);
  Duration primary_limit = std::chrono::seconds(15);
  Duration secondary_limit = std::chrono::seconds(5);
  size_t max_pending = 6;
  std::function<RaceInstant()> clock;
  std::function<bool(std::function<void()>)> start_thread;
};

template <class T>
struct RaceChannel;

template <class T>
class ConnectRace {
 public:
  ConnectRace(std::shared_ptr<const RaceConnector<T>> connector, Duration timeout, RaceOptions options = {});
  ~ConnectRace();  // drops the race: cancels the attempts still under way
  ConnectRace(const ConnectRace&) = delete;
  ConnectRace& operator=(const ConnectRace&) = delete;

  // None while pending; else the connection, or the first error of a failed attempt, or
  // Other "connect failed" when every attempt ended without a result.
  std::optional<Result<T, IoError>> poll();

  size_t listed() const { return attempts_.size(); }
  size_t launched() const { return launched_; }
  // Which attempt (1 for the first, in launch order) produced the connection; 0 when only one
  // attempt was ever launched, or before a connection came.
  uint32_t raced() const { return launched_ > 1 ? winner_ : 0; }

 private:
  struct Attempt {
    std::shared_ptr<RaceChannel<T>> channel;
    bool primary = false;
    uint32_t number = 0;  // launch order, from 1
  };

  RaceInstant now() const;
  void launch_attempt();

  RaceOptions options_;
  std::vector<Attempt> attempts_;
  RaceInstant deadline_;
  RaceInstant next_launch_;
  std::shared_ptr<const RaceConnector<T>> connector_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::optional<IoError> first_error_;
  size_t launched_ = 0;
  uint32_t winner_ = 0;
};

using TcpRace = ConnectRace<Socket>;
using TlsRace = ConnectRace<TlsStream>;

// Races whose attempts are resolve_host (plain TCP) or connect_attempt (TLS).
std::unique_ptr<TcpRace> start_tcp_race(std::string host, uint16_t port, Duration timeout, RaceOptions options = {});
std::unique_ptr<TlsRace> start_tls_race(std::string host, uint16_t port, Duration timeout, RaceOptions options = {});
std::optional<Result<Socket, IoError>> poll_tcp_race(TcpRace& race);
std::optional<Result<TlsStream, IoError>> poll_tls_race(TlsRace& race);

// A Java time-out in milliseconds (negative taken as 0) as a race time-out.
Duration race_timeout_from_millis(int64_t millis);

}  // namespace kv
