// Fatal machine errors: a broken invariant of the virtual machine. The error unwinds out of
// the interpreter, the scheduler and the runner as a C++ exception; the game session catches
// it and ends that game as failed. It never ends the process and never crosses the C ABI.
#pragma once

#include <exception>
#include <string>

namespace kv {

class FatalError : public std::exception {
 public:
  explicit FatalError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

[[noreturn]] inline void fatal(std::string text) { throw FatalError(std::move(text)); }

}  // namespace kv
