// The one OS-specific piece of a game session: starting its thread with a name and a stack
// size of our choosing. Each platform supplies start_os_thread in its own file
// (session_thread_posix.cpp); everything else about the session is plain C++.
// A handle is joined at most once; dropping it unjoined leaves the thread running detached.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kv {

class OsThread {
 public:
  virtual ~OsThread() = default;
  // Waits for the thread's body to return.
  virtual void join() = 0;
};

// Runs body on a new thread named name (at most 15 bytes, the Linux limit) whose stack holds
// stack_bytes. The name is set from inside the thread before body runs. A failure escaping
// body is dropped there. Null when the OS refuses to start the thread.
std::unique_ptr<OsThread> start_os_thread(const char* name, size_t stack_bytes, std::function<void()> body);

}  // namespace kv
