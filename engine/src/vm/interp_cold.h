// The interpreter's cold paths, out of the loop's file so that its code stays the hot loop:
// the fatal failures of broken code, raising an exception from an instruction, growing a full
// operand stack, the slow constant loads and array creations, and the switch targets. They run
// on frames the loop has written back (its SAVE), and the loop reloads its state after them.
// Only the interpreter includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vm/call_frame.h"
#include "vm/value.h"

namespace kv {

struct Vm;

namespace interp_cold {

inline uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline int16_t s16_at(const uint8_t* p) { return static_cast<int16_t>(u16_at(p)); }
inline int32_t s32_at(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
}

// Broken code or a broken machine: each stops the machine with its fatal text.
[[noreturn, gnu::cold]] void bad_kind(const char* kind, const Value& v);
[[noreturn, gnu::cold]] void underflow();
[[noreturn, gnu::cold]] void bad_operand(size_t pc, size_t length);
[[noreturn, gnu::cold]] void bad_pc(int64_t pc, size_t length);
[[noreturn, gnu::cold]] void bad_local(size_t index, size_t count);
[[noreturn, gnu::cold]] void dangling();
[[noreturn, gnu::cold]] void bad_wide(uint8_t op);
[[noreturn, gnu::cold]] void bad_ret(const Value& v);
// "0x" and the lowercase hex digits.
std::string hex(uint32_t v);

// ---- Context of the slow paths, which run on frames that have been written back.

struct Ctx {
  Vm& vm;
  size_t thread;
  std::vector<Frame>& frames;
};

// What the loop does after a slow path.
enum class Go : uint8_t { On, Pause };

// Delivers a new exception of the class at the running instruction; OutOfMemoryError instead
// when the heap is past its ceiling and a collection does not help.
void raise(Ctx& x, std::string_view cls, std::optional<std::string_view> message);
Value pop_value(Frame& f);
int32_t pop_int(Frame& f);

// Grows a full operand stack; the loop reloads its pointers from the answer.
struct StackView {
  Value* base;
  Value* top;
  Value* limit;
};
StackView grow_stack(Frame& f, size_t depth, size_t extra);

// ldc of anything but a cached String or a numeric constant: Class and String constants and
// the failures. Completes the instruction (len bytes) or delivers an exception.
void ldc_slow(Ctx& x, uint16_t index, size_t len);
// The allocation check of the array creations; false after OutOfMemoryError was delivered.
bool heap_room(Ctx& x, uint64_t need);
void newarray_slow(Ctx& x, uint8_t atype);
// The array class of newarray (op 0xBC, atype) or anewarray (0xBD, a class constant already
// resolved) at the top frame, loaded if need be; nothing when only running the instruction
// can tell (it then throws).
std::optional<uint32_t> new_array_class(Ctx& x, uint8_t op, uint16_t operand);
void anewarray_slow(Ctx& x, uint16_t index);
void multianewarray_slow(Ctx& x, uint16_t index, uint8_t dims);

// tableswitch and lookupswitch: the absolute target for the key. Every table byte read is
// checked against the code length first.
int64_t switch_target(const uint8_t* code, size_t len, size_t pc, int32_t key, bool table);

}  // namespace interp_cold

}  // namespace kv
