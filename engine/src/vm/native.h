// The native calling convention. A native method is a NativeFn: it gets the machine, the
// calling green thread and its arguments (receiver first, one Value per parameter, boolean,
// byte, char and short as Int) and returns a NativeOutcome telling the invoker what to do next.
// Natives run on the session thread inside the caller's slice and never wait on an operating
// system primitive: they set the thread's state and return Block or Park instead.
// Natives are found by signature text (internal class name, '.', method name, descriptor) in
// the machine's native map, filled once from the tables of the machine's platform in their
// order (platform.h); a later row replaces an earlier one of the same key. A wrong argument
// count or kind is a broken invariant (fatal), never a Java exception.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vm/class.h"
#include "vm/call_frame.h"
#include "vm/value.h"

namespace kv {

struct NativeOutcome {
  enum Kind : uint8_t { Return = 0, Throw = 1, Block = 2, Yield = 3, Retry = 4, Park = 5, Invoke = 6, Halt = 7 };
  Kind kind = Return;
  std::optional<Value> result;           // Return: the method's result, none for void
  ObjId thrown = 0;                      // Throw: the throwable to deliver at the call
  MethodRef method;                      // Invoke: the Java method run in the native's place
  std::vector<Value> args;               // Invoke: its arguments, receiver first
  std::optional<Value> result_override;  // Invoke: what the caller receives instead of its result

  static NativeOutcome make_return() { return {}; }
  static NativeOutcome make_return(const Value& v) { NativeOutcome o; o.result = v; return o; }
  static NativeOutcome make_int(int32_t v) { return make_return(Value::make_int(v)); }
  static NativeOutcome make_bool(bool v) { return make_int(v ? 1 : 0); }
  static NativeOutcome make_long(int64_t v) { return make_return(Value::make_long(v)); }
  static NativeOutcome make_float(float v) { return make_return(Value::make_float(v)); }
  static NativeOutcome make_double(double v) { return make_return(Value::make_double(v)); }
  static NativeOutcome make_ref(ObjId v) { return make_return(Value::make_ref(v)); }
  static NativeOutcome make_throw(ObjId throwable) { NativeOutcome o; o.kind = Throw; o.thrown = throwable; return o; }
  static NativeOutcome make_block() { return of(Block); }
  static NativeOutcome make_yield() { return of(Yield); }
  static NativeOutcome make_retry() { return of(Retry); }
  static NativeOutcome make_park() { return of(Park); }
  static NativeOutcome make_halt() { return of(Halt); }
  static NativeOutcome make_invoke(MethodRef method, std::vector<Value> args,
                                   std::optional<Value> result_override = std::nullopt) {
    NativeOutcome o = of(Invoke);
    o.method = std::move(method);
    o.args = std::move(args);
    o.result_override = result_override;
    return o;
  }

 private:
  static NativeOutcome of(Kind k) { NativeOutcome o; o.kind = k; return o; }
};

// The calling green thread: its frames (read for backtraces; class initialisation may push
// frames on them) and its index in the machine's thread table.
struct CallingThread {
  std::vector<Frame>& frames;
  size_t thread = 0;
};

// A row of a native table handed over by a register function.
struct NativeEntry {
  std::string signature;
  NativeFn fn = nullptr;
};

// A row of a static table. A null function marks a row whose native is not built yet; the
// map leaves it out, so the method throws UnsatisfiedLinkError like any unknown native.
struct NativeRow {
  std::string_view signature;
  NativeFn fn = nullptr;
};

using NativeMap = std::unordered_map<std::string, NativeFn>;

// Enter rows in order; a row replaces an earlier one of the same key, a row without a
// function is skipped.
void add_native_rows(NativeMap& map, std::span<const NativeRow> rows);
void add_native_rows(NativeMap& map, std::span<const NativeEntry> rows);
// The map of a new machine: the platform's tables in their order (platform.h).
NativeMap build_native_map(std::span<const std::span<const NativeRow>> tables);

// Arguments by position and kind. A position beyond the arguments is fatal; a value of another
// kind is the fatal "expected int, got " (long, float, double, reference) and its text form.
const Value& native_arg(std::span<const Value> args, size_t position);
int32_t arg_int(std::span<const Value> args, size_t position);
int64_t arg_long(std::span<const Value> args, size_t position);
float arg_float(std::span<const Value> args, size_t position);
double arg_double(std::span<const Value> args, size_t position);
ObjId arg_ref(std::span<const Value> args, size_t position);

// The Throw outcome of a new exception of the class, made with throw_new from the caller's
// frames; a null receiver or required argument throws java/lang/NullPointerException without
// a message.
NativeOutcome throw_outcome(Vm& vm, CallingThread& caller, std::string_view class_name,
                            std::optional<std::string_view> message = std::nullopt);
NativeOutcome throw_null_pointer(Vm& vm, CallingThread& caller);

}  // namespace kv
