// Fatal machine errors: a broken invariant of the virtual machine. The error unwinds out of
// the interpreter, the scheduler and the runner as a C++ exception; the game session catches
// it and ends that game as failed. It never ends the process and never crosses the C ABI.
#pragma once

#include <exception>
#include <string>

namespace kv {

class FatalError : public std::exception {
 public:
  // located: the text already says where in the game's code the error happened.
  explicit FatalError(std::string text, bool located = false) : text_(std::move(text)), located_(located) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }
  bool located() const { return located_; }

 private:
  std::string text_;
  bool located_;
};

// The session gave up on the machine (it did not stop in time): thrown at the machine's next
// check point, it unwinds like a fatal error so that the session can drop the machine, but it
// is no fault of the game and is not reported as one.
class MachineCutOff : public std::exception {
 public:
  const char* what() const noexcept override { return "machine cut off"; }
};

[[noreturn]] inline void fatal(std::string text) { throw FatalError(std::move(text)); }

}  // namespace kv
