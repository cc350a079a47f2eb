// The bridge runtime under the numbered functions: the stored post function through which
// every asynchronous result and stream item reaches the application's ports, the worker pool
// that runs asynchronous jobs, and the stream sink whose last copy posts the stream's end.
//
// Invariants: the post function is a single atomic pointer (stored once before any call; the
// shutdown callback may swap in a discarding one); posting never calls back into the library
// and the bytes are the post function's to copy for the length of the call only. The pool has
// one worker per logical processor, takes jobs first in first out, is made on first use and
// lives until the process ends; no job runs on the thread that queued it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "kavrilo_core.h"

namespace kv::bridge {

void store_post_function(KvPostFunction post);
// Adds one live engine; the returned function removes it and, at zero, discards every
// later post.
KvShutdownFunction add_shutdown_listener();

// Hands a message to the stored post function. A refused or undeliverable message is
// dropped; post_to_port also writes a warning to standard error, post_item (for stream
// items and stream ends, whose port the consumer may have closed on purpose) stays silent.
bool post_to_port(int64_t port, std::span<const uint8_t> message);
bool post_item(int64_t port, std::span<const uint8_t> message);
bool has_post_function();

// Queues a job on the worker pool, making the pool on first use.
void queue_job(std::function<void()> job);
// Makes the pool if it is not made yet; the first call through either entry does this.
void ensure_runtime();

// Whether init_app ran; panic texts are the same either way (they always carry the
// failure's own text).
void mark_app_initialised();

// The port of a stream plus a shared closer: copies share the closer, and when the last copy
// goes the stream-end message is posted to the port.
class StreamSink {
 public:
  explicit StreamSink(int64_t port);
  int64_t port() const { return port_; }
  // Posts one item; false when it was refused or no post function is stored.
  bool post(std::span<const uint8_t> message) const { return post_item(port_, message); }

 private:
  struct Closer {
    explicit Closer(int64_t p) : port(p) {}
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    ~Closer();
    int64_t port;
  };
  int64_t port_;
  std::shared_ptr<Closer> closer_;
};

}  // namespace kv::bridge
