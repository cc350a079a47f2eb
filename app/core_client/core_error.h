// The failures of the application's side of the kavrilo_core bridge. Every one is an AppError,
// so it travels through a QFuture like any other failure; its kind tells a caller what went
// wrong without parsing the text: the library could not be opened, an export is missing, the
// bridge is in the wrong state (not initialised, initialised twice, other fingerprint), the
// library answered a call with a panic message, an error message (the jar inspections), or a
// message that does not read as the function's result.
#pragma once

#include "base/async.h"

class CoreError final : public AppError {
 public:
  enum class Kind { Load, Lookup, State, Panic, Error, Format, Argument };

  CoreError(Kind kind, QString text) : AppError(std::move(text)), m_kind(kind) {}
  Kind kind() const { return m_kind; }

  void raise() const override { throw *this; }
  CoreError* clone() const override { return new CoreError(*this); }

 private:
  Kind m_kind;
};
