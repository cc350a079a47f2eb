// POSIX threads for the session: pthread attributes give the stack size, pthread_setname_np
// the name that debuggers and the system monitor show.
#include <pthread.h>

#include <string>

#include "session_thread.h"

namespace kv {

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
#if defined(__APPLE__)
  pthread_setname_np(start->name.c_str());
#else
  pthread_setname_np(pthread_self(), start->name.c_str());
#endif
  // Nothing may unwind out of a thread's start routine; the body reports its own failures.
  try {
    start->body();
  } catch (...) {
  }
  return nullptr;
}

class PosixThread final : public OsThread {
 public:
  explicit PosixThread(pthread_t id) : id_(id) {}
  ~PosixThread() override {
    if (!joined_) pthread_detach(id_);
  }
  void join() override {
    if (joined_) return;
    joined_ = true;
    pthread_join(id_, nullptr);
  }

 private:
  pthread_t id_;
  bool joined_ = false;
};

}  // namespace

std::unique_ptr<OsThread> start_os_thread(const char* name, size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return nullptr;
  auto start = std::make_unique<Start>(Start{name, std::move(body)});
  pthread_t id;
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  if (rc == 0) rc = pthread_create(&id, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return nullptr;
  start.release();  // the thread owns it now
  return std::make_unique<PosixThread>(id);
}

}  // namespace kv
