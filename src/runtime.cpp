#include "runtime.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace kv::bridge {
namespace {

std::atomic<KvPostFunction> g_post{nullptr};
std::atomic<int64_t> g_live_engines{0};
std::atomic<bool> g_app_initialised{false};

bool discard_post(int64_t, const uint8_t*, int32_t) { return true; }

void engine_shut_down() {
  if (g_live_engines.fetch_sub(1) == 1) g_post.store(&discard_post);
}

bool deliver(int64_t port, std::span<const uint8_t> message) {
  KvPostFunction post = g_post.load(std::memory_order_acquire);
  if (!post) return false;
  return post(port, message.data(), static_cast<int32_t>(message.size()));
}

// Workers are detached and the pool is never destroyed: jobs may still be running when the
// process exits, and a destroyed queue under a waiting worker would be a use after free.
class WorkerPool {
 public:
  WorkerPool() {
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) std::thread([this] { work(); }).detach();
  }

  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Jobs guard themselves; this catch only keeps a worker alive against a bug there.
      try {
        job();
      } catch (...) {
        std::fputs("kavrilo_core: a bridge job failed outside its guard\n", stderr);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
};

WorkerPool& pool() {
  static WorkerPool* p = new WorkerPool();
  return *p;
}

}  // namespace

void store_post_function(KvPostFunction post) { g_post.store(post, std::memory_order_release); }

KvShutdownFunction add_shutdown_listener() {
  g_live_engines.fetch_add(1);
  return &engine_shut_down;
}

bool has_post_function() { return g_post.load() != nullptr; }

bool post_item(int64_t port, std::span<const uint8_t> message) { return deliver(port, message); }

bool post_to_port(int64_t port, std::span<const uint8_t> message) {
  if (deliver(port, message)) return true;
  std::fprintf(stderr, "kavrilo_core: warning: message of %zu bytes to port %lld was not delivered\n",
               message.size(), static_cast<long long>(port));
  return false;
}

void queue_job(std::function<void()> job) { pool().push(std::move(job)); }

void ensure_runtime() { pool(); }

void mark_app_initialised() { g_app_initialised.store(true); }

StreamSink::StreamSink(int64_t port) : port_(port), closer_(std::make_shared<Closer>(port)) {}

StreamSink::Closer::~Closer() {
  const uint8_t end = 2;  // the stream-end kind
  // A consumer that stopped listening closed its port first: the end then has nobody to tell.
  post_item(port, std::span<const uint8_t>(&end, 1));
}

}  // namespace kv::bridge
