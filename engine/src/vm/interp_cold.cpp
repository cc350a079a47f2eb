/*
 * Does the interpreter's rarer work on the top frame: fatal stops, exceptions, stack growth,
 * constant loads, array creation and switch lookup. The array creations share one order: take the
 * counts off the stack, refuse negative ones, find the array class, ask heap_room, allocate, and
 * only then push the reference and move pc. Until that last step pc stays on the instruction, so
 * an exception is delivered at the right place. A helper that has delivered an exception returns
 * at once, and after loading or allocating the top frame is fetched from the vector again.
 */
#include "vm/interp_cold.h"

#include <algorithm>
#include <memory>

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/gc.h"
#include "vm/init.h"
#include "vm/interp.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv::interp_cold {

[[noreturn, gnu::cold, gnu::noinline]] void bad_kind(const char* kind, const Value& v) {
  fatal(std::string("expected ") + kind + ", got " + value_text(v));
}

[[noreturn, gnu::cold, gnu::noinline]] void underflow() { fatal("operand stack underflow"); }

// The pc named in the text is the start of the instruction, not the position of the operand byte
// that lies outside the code.
[[noreturn, gnu::cold, gnu::noinline]] void bad_operand(size_t pc, size_t length) {
  fatal("bytecode operand out of range: instruction at " + std::to_string(pc) + " of code length " +
        std::to_string(length));
}

[[noreturn, gnu::cold, gnu::noinline]] void bad_pc(int64_t pc, size_t length) {
  fatal("pc out of range: " + std::to_string(pc) + " of code length " + std::to_string(length));
}

[[noreturn, gnu::cold, gnu::noinline]] void bad_local(size_t index, size_t count) {
  fatal("local index out of range: " + std::to_string(index) + " of " + std::to_string(count));
}

[[noreturn, gnu::cold, gnu::noinline]] void dangling() { fatal("dangling object reference"); }

// Digits are taken from the low end and put in front, so 0xc4 yields "4", then "c4". The test
// comes after the first round, which gives zero its one digit: "0x0".
std::string hex(uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return "0x" + s;
}

[[noreturn, gnu::cold, gnu::noinline]] void bad_wide(uint8_t op) { fatal("bad wide opcode " + hex(op)); }

[[noreturn, gnu::cold, gnu::noinline]] void bad_ret(const Value& v) {
  fatal("ret on non-address " + value_text(v));
}

// The instruction is over once this returns: callers must leave without pushing a result or moving
// pc, since the frames may now stand at a handler.
[[gnu::noinline]] void raise(Ctx& x, std::string_view cls, std::optional<std::string_view> message) {
  // The exception and its backtrace are made without the heap check. Once other unchecked
  // allocations have taken the heap past its ceiling, the instruction gets OutOfMemoryError
  // instead, unless a collection makes room.
  if (heap_past_ceiling(x.vm)) {
    run_collection(x.vm, &x.frames);
    if (heap_past_ceiling(x.vm)) {
      cls = "java/lang/OutOfMemoryError";
      message.reset();
    }
  }
  ObjId e = throw_new(x.vm, x.frames, cls, message);
  throw_in_thread(x.vm, x.thread, x.frames, e);
}

Value pop_value(Frame& f) {
  if (f.stack.empty()) underflow();
  Value v = f.stack.back();
  f.stack.pop_back();
  return v;
}

int32_t pop_int(Frame& f) {
  Value v = pop_value(f);
  if (v.tag != ValueTag::Int) bad_kind("int", v);
  return v.i;
}

// Unverified code may push past the declared max stack; what it grows by counts toward the
// thread's frame memory like the declared slots.
[[gnu::noinline]] StackView grow_stack(Frame& f, size_t depth, size_t extra) {
  ValueStack& stack = f.stack;
  // The depth is passed in because the loop keeps the stack top in a pointer of its own; the
  // frame's stored depth may lag behind it until set_depth below.
  size_t need = depth + extra;
  if (need > kMaxOperandStack) fatal("operand stack overflow");
  // Doubling keeps repeated growth rare. With room 4, depth 4 and extra 1 this gives max(8, 5, 8)
  // = 8. The cap cannot fall below need, which was checked against the same maximum just before.
  size_t cap = std::min(std::max({stack.room() * 2, need, size_t{8}}), kMaxOperandStack);
  // Only slots not yet charged are added. With max_stack 4, growing from 4 to 8 adds 4, and
  // growing again from 8 to 16 adds 8, because the room of 8 was charged the first time.
  uint64_t counted = std::max<uint64_t>(stack.room(), f.code ? f.code->max_stack : 0);
  if (cap > counted) f.depth_slots += cap - counted;
  if (f.depth_slots > kMaxThreadFrameSlots) fatal("operand stack overflow");
  stack.set_depth(depth);
  stack.make_room(cap);
  return {stack.data(), stack.data() + depth, stack.data() + stack.room()};
}

[[gnu::noinline]] void ldc_slow(Ctx& x, uint16_t index, size_t len) {
  uint32_t cls = x.frames.back().method->cls;
  // This reference keeps the class file alive for the whole call; pool and the constant read from
  // it point into it while other classes may be loaded.
  std::shared_ptr<const ClassFile> cf = class_at(x.vm, cls).class_file;
  if (!cf) fatal("class file");
  const ConstantPool& pool = cf->constant_pool;
  auto entry = constant_at(pool, index);
  if (!entry) {
    raise(x, "java/lang/ClassFormatError", "unsupported ldc constant Err(\"" + entry.error().message + "\")");
    return;
  }
  const Constant& c = **entry;
  Value v;
  switch (c.kind) {
    case ConstantKind::Integer: v = Value::make_int(c.int_value()); break;
    case ConstantKind::Float: v = Value::make_float(c.float_value()); break;
    case ConstantKind::Long: v = Value::make_long(c.long_value()); break;
    case ConstantKind::Double: v = Value::make_double(c.double_value()); break;
    case ConstantKind::Class: {
      Resolved r = resolve_class_constant(x.vm, x.frames, cls, index);
      if (!r.ok) {
        throw_in_thread(x.vm, x.thread, x.frames, r.throwable);
        return;
      }
      v = Value::make_ref(class_mirror(x.vm, r.cls));
      break;
    }
    case ConstantKind::String: {
      auto text = utf8_entry(pool, c.a);
      std::vector<uint16_t> units;
      if (text) units = utf16_units(**text);
      ObjId s = intern_string(x.vm, units);
      // Keeping the interned string in the constant's slot lets later loads of this index take it
      // from the cache. The slot is cleared of a method first, so that it holds one kind of entry
      // only.
      ConstantSlot& slot = class_at(x.vm, cls).constants.at(index);
      slot.method.reset();
      slot.kind = ConstantSlot::InternedString;
      slot.string = s;
      v = Value::make_ref(s);
      break;
    }
    default:
      raise(x, "java/lang/ClassFormatError", "unsupported ldc constant Ok(" + constant_debug(c) + ")");
      return;
  }
  // Reached only with a value in hand; every failure above has returned with pc still on the ldc.
  // The length comes from the caller because the short and wide forms differ in size.
  Frame& f = x.frames.back();
  f.stack.push_back(v);
  f.pc += len;
}

// The need is in bytes. On false the exception is already delivered, so the caller just returns;
// raising another would replace it.
bool heap_room(Ctx& x, uint64_t need) {
  if (ensure_heap_room(x.vm, need, &x.frames)) return true;
  raise(x, "java/lang/OutOfMemoryError", std::nullopt);
  return false;
}

namespace {

// The array class name of a newarray type code; an unknown code makes a long array.
const char* primitive_array_name(uint8_t atype) {
  switch (atype) {
    case 4: return "[Z";
    case 5: return "[C";
    case 6: return "[F";
    case 7: return "[D";
    case 8: return "[B";
    case 9: return "[S";
    case 10: return "[I";
    default: return "[J";
  }
}

// A component that is itself an array only gains a bracket: "[I" becomes "[[I". A plain class is
// wrapped: "java/lang/String" becomes "[Ljava/lang/String;".
std::string object_array_name(const std::string& component) {
  return !component.empty() && component[0] == '[' ? "[" + component : "[L" + component + ";";
}

}  // namespace

[[gnu::noinline]] void newarray_slow(Ctx& x, uint8_t atype) {
  int32_t count = pop_int(x.frames.back());
  if (count < 0) {
    raise(x, "java/lang/NegativeArraySizeException", std::to_string(count));
    return;
  }
  const char* name = primitive_array_name(atype);
  auto cls = load_class(x.vm, name);
  if (!cls) fatal("primitive array class");
  // The letter after the bracket gives the element size; long and double keep the 8. An int array
  // of 1000 elements thus asks for 4000 bytes. The count is known to be non-negative here, so
  // widening it to unsigned does not change it.
  uint64_t size = 8;
  switch (name[1]) {
    case 'Z': case 'B': size = 1; break;
    case 'C': case 'S': size = 2; break;
    case 'I': case 'F': size = 4; break;
    default: break;
  }
  if (!heap_room(x, saturating_mul(uint64_t(count), size))) return;
  ObjId a = heap_alloc_array(x.vm.heap, *cls, array_kind(name[1]), uint32_t(count));
  Frame& f = x.frames.back();
  f.stack.push_back(Value::make_ref(a));
  f.pc += 2;
}

std::optional<uint32_t> new_array_class(Ctx& x, uint8_t op, uint16_t operand) {
  if (op == 0xBC) {
    auto cls = load_class(x.vm, primitive_array_name(uint8_t(operand)));
    if (!cls) return std::nullopt;
    return *cls;
  }
  const ClassInfo& caller = class_at(x.vm, x.frames.back().method->cls);
  // The slot is read but never resolved here: resolving could throw, and this query must leave the
  // frames as they are.
  if (operand >= caller.constants.size() || caller.constants[operand].kind != ConstantSlot::ResolvedClass) {
    return std::nullopt;
  }
  auto cls = load_class(x.vm, object_array_name(*class_at(x.vm, caller.constants[operand].cls).name));
  if (!cls) return std::nullopt;
  return *cls;
}

[[gnu::noinline]] void anewarray_slow(Ctx& x, uint16_t index) {
  int32_t count = pop_int(x.frames.back());
  if (count < 0) {
    raise(x, "java/lang/NegativeArraySizeException", std::to_string(count));
    return;
  }
  Resolved r = resolve_class_constant(x.vm, x.frames, x.frames.back().method->cls, index);
  if (!r.ok) {
    throw_in_thread(x.vm, x.thread, x.frames, r.throwable);
    return;
  }
  auto cls = load_class(x.vm, object_array_name(*class_at(x.vm, r.cls).name));
  if (!cls) {
    throw_in_thread(x.vm, x.thread, x.frames, throw_load_error(x.vm, x.frames, cls.error()));
    return;
  }
  // References are counted at 4 bytes each. The product saturates, so a huge count is refused
  // rather than wrapping round to a small need.
  if (!heap_room(x, saturating_mul(uint64_t(count), 4))) return;
  ObjId a = alloc_array(x.vm, *cls, size_t(count));
  Frame& f = x.frames.back();
  f.stack.push_back(Value::make_ref(a));
  f.pc += 3;
}

[[gnu::noinline]] void multianewarray_slow(Ctx& x, uint16_t index, uint8_t dims) {
  Frame& top = x.frames.back();
  if (top.stack.size() < dims) underflow();
  std::vector<int32_t> counts(dims);
  // The counts lie in the order they were pushed, so the entry at base is the outermost dimension
  // and the last one is on top.
  size_t base = top.stack.size() - dims;
  for (size_t k = 0; k < dims; ++k) {
    const Value& v = top.stack[base + k];
    if (v.tag != ValueTag::Int) bad_kind("int", v);
    counts[k] = v.i;
  }
  top.stack.resize(base);
  for (int32_t c : counts) {
    if (c < 0) {
      raise(x, "java/lang/NegativeArraySizeException", std::to_string(c));
      return;
    }
  }
  Resolved r = resolve_class_constant(x.vm, x.frames, x.frames.back().method->cls, index);
  if (!r.ok) {
    throw_in_thread(x.vm, x.thread, x.frames, r.throwable);
    return;
  }
  // Every level that is made: 8 bytes per element and the overhead of each array of it. An
  // empty inner dimension must not hide a huge outer one (counts 2^31-1 and 0 still make the
  // whole outer array), and many small inner arrays cost more than their elements.
  uint64_t arrays = 1;
  uint64_t need = 0;
  for (int32_t c : counts) {
    // For counts 2 and 3, the first level is one array of 2 elements, 16 bytes and one overhead;
    // the second is two arrays with 6 elements in all, 48 bytes and two overheads. The need is 64
    // bytes plus three overheads.
    uint64_t elements = saturating_mul(arrays, uint64_t(c));
    uint64_t level = saturating_add(saturating_mul(arrays, kObjectOverheadBytes), saturating_mul(elements, 8));
    need = saturating_add(need, level);
    arrays = elements;
    if (arrays == 0) break;
  }
  if (!heap_room(x, need)) return;
  ObjId a = alloc_multi_array(x.vm, r.cls, counts);
  Frame& f = x.frames.back();
  f.stack.push_back(Value::make_ref(a));
  f.pc += 4;
}

int64_t switch_target(const uint8_t* code, size_t len, size_t pc, int32_t key, bool table) {
  // The operands start at the next multiple of four after the opcode: a switch at pc 4, 5, 6 or 7
  // has its first word at 8.
  const size_t base = (pc & ~size_t{3}) + 4;
  auto word = [&](uint64_t at) -> int32_t {
    if (at + 4 > len) bad_operand(pc, len);
    return s32_at(code + at);
  };
  const int64_t here = int64_t(pc);
  const int32_t def = word(base);
  if (table) {
    const int32_t low = word(base + 4);
    const int32_t high = word(base + 8);
    // This also covers a table whose low exceeds its high, since no key passes both tests.
    // Otherwise the key's distance from low picks the word: low 10 and key 12 read the third
    // offset, at base + 20.
    if (key < low || key > high) return here + def;
    return here + word(base + 12 + 4 * (uint64_t(int64_t(key) - low)));
  }
  const int32_t npairs = word(base + 4);
  if (npairs <= 0) return here + def;
  // Binary search over pairs sorted by ascending match value, with hi exclusive. With matches 1,
  // 5, 9 and key 9, mid is 1, 5 is too small, lo becomes 2, and the third pair matches. An emptied
  // range gives the default.
  int64_t lo = 0;
  int64_t hi = npairs;
  for (;;) {
    const int64_t mid = (lo + hi) / 2;
    const int32_t match = word(base + 8 + 8 * uint64_t(mid));
    if (match == key) return here + word(base + 12 + 8 * uint64_t(mid));
    if (match < key) {
      lo = mid + 1;
      if (lo >= hi) return here + def;
    } else {
      if (mid <= lo) return here + def;
      hi = mid;
    }
  }
}

}  // namespace kv::interp_cold
