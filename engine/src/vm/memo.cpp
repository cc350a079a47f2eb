/*
 * Remembers the String results of static bytecode methods that depend on integer arguments and
 * some static fields. memo_analyse scans a method's code and gives a table of those fields, or
 * nothing when an instruction falls outside its list. Before a call, memo_lookup answers from the
 * cache or hands back a MemoCall; after the call, memo_store takes that MemoCall with the result
 * and keeps it if the fields still match. A new snapshot clears the cache and raises the
 * generation, so cached results belong to the current snapshot. memo_roots names the objects the
 * table holds for the collector.
 */
#include "vm/memo.h"

#include <algorithm>
#include <cstring>

#include "classfile.h"
#include "vm/class.h"
#include "vm/fatal.h"
#include "vm/call_frame.h"
#include "vm/gc.h"
#include "vm/opcodes.h"
#include "vm/switches.h"
#include "vm/vm.h"

namespace kv {

namespace {

// static, synchronized, native, abstract: a candidate has only the first.
constexpr uint16_t kCandidateMask = 0x0528;

bool is_primitive_letter(char c) { return std::string_view("BCDFIJSZ").find(c) != std::string_view::npos; }

bool is_primitive_or_array_of_one(std::string_view d) {
  return (d.size() == 1 && is_primitive_letter(d[0])) || (d.size() == 2 && d[0] == '[' && is_primitive_letter(d[1]));
}

bool is_primitive_array(std::string_view d) { return d.size() == 2 && d[0] == '[' && is_primitive_letter(d[1]); }

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// java/lang/...Exception or java/lang/...Error: the throwables a memoised method may make.
bool is_lang_throwable(std::string_view name) {
  return starts_with(name, "java/lang/") && (ends_with(name, "Exception") || ends_with(name, "Error"));
}

// A static field declared by the class (the fields as the loader laid them out).
const FieldInfo* own_static_field(const std::vector<FieldInfo>& fields, std::string_view name,
                                  std::string_view descriptor) {
  for (const FieldInfo& f : fields) {
    if (f.is_static() && *f.name == name && *f.descriptor == descriptor) return &f;
  }
  return nullptr;
}

// The getstatic at `at` of the own class's field, when it names one.
const FieldInfo* getstatic_target(const ClassFile& cf, std::string_view own, const std::vector<FieldInfo>& fields,
                                  std::span<const uint8_t> code, size_t at) {
  auto ref = member_ref(cf.constant_pool, u16_at(code, at + 1));
  if (!ref || ref->class_name != own) return nullptr;
  return own_static_field(fields, ref->name, ref->descriptor);
}

// The field an invokestatic's target initialises lazily: a static ()V method of the own class
// that begins with "getstatic F; ifnonnull <return>" or "getstatic F; ifnull +4; return".
const FieldInfo* lazy_initialised_field(const ClassFile& cf, std::string_view own,
                                        const std::vector<FieldInfo>& fields, uint16_t index) {
  auto ref = member_ref(cf.constant_pool, index);
  if (!ref || ref->class_name != own || ref->descriptor != "()V") return nullptr;
  const Member* m = find_declared_method(cf, ref->name, "()V");
  if (!m || (m->access_flags & kCandidateMask) != kAccStatic || !m->code) return nullptr;
  std::span<const uint8_t> code = m->code->code;
  if (code.size() < 7 || code[0] != uint8_t(Op::Getstatic)) return nullptr;
  const FieldInfo* f = getstatic_target(cf, own, fields, code, 0);
  if (!f || !is_primitive_array(*f->descriptor)) return nullptr;
  if (code[3] == uint8_t(Op::Ifnonnull)) {
    // Branch offsets count from the branch opcode, here at 3: an offset of 10 lands on 13, which
    // must be a return inside the code.
    int64_t target = 3 + s16_at(code, 4);
    if (target < 0 || size_t(target) >= code.size() || code[size_t(target)] != uint8_t(Op::Return)) return nullptr;
    return f;
  }
  // The offset of 4 leads from 3 to 7, just past the one-byte return at 6, so a non-null field
  // returns at once.
  if (code[3] == uint8_t(Op::Ifnull) && s16_at(code, 4) == 4 && code[6] == uint8_t(Op::Return)) return f;
  return nullptr;
}

// The load's width must fit the constant: Long and Double go with ldc2_w, the other three with ldc
// and ldc_w. Class constants and the remaining kinds rule the method out.
bool ldc_allowed(const ClassFile& cf, uint16_t index, bool wide_constant) {
  auto c = constant_at(cf.constant_pool, index);
  if (!c) return false;
  switch ((*c)->kind) {
    case ConstantKind::Integer:
    case ConstantKind::Float:
    case ConstantKind::String: return !wide_constant;
    case ConstantKind::Long:
    case ConstantKind::Double: return wide_constant;
    default: return false;
  }
}

// Opcodes that need no look at their operands: constants, local loads and stores, arithmetic,
// jumps, switches, primitive arrays, areturn and athrow. The gaps matter: 18 to 20 (ldc) are
// checked by memo_analyse, while 50 and 83 (aaload, aastore), 168 and 169 (jsr, ret) and 189
// (anewarray) reject the method.
bool always_allowed(uint8_t op) {
  return op <= 17 || (op >= 21 && op <= 49) || (op >= 51 && op <= 82) || (op >= 84 && op <= 167) || op == 170 ||
         op == 171 || op == 176 || op == 188 || op == 190 || op == 191 || op == 198 || op == 199 || op == 200;
}

// The element letter an array store writes (a boolean array counts as bytes).
char stored_element(uint8_t op) {
  switch (static_cast<Op>(op)) {
    case Op::Iastore: return 'I';
    case Op::Lastore: return 'J';
    case Op::Fastore: return 'F';
    case Op::Dastore: return 'D';
    case Op::Bastore: return 'B';
    case Op::Castore: return 'C';
    case Op::Sastore: return 'S';
    default: return 0;
  }
}

DataKind element_kind(const HeapEntry& e) { return e.data.kind(); }

// ---- The borrow guard.

void take_shared(MemoTable& t) {
  // borrow is the number of readers when positive, -1 during exclusive use and 0 when free. A
  // clash is fatal instead of waited for, as it would mean the table is being changed under a
  // reader.
  if (t.borrow < 0) fatal("memo table already in exclusive use");
  ++t.borrow;
}
void release_shared(MemoTable& t) { --t.borrow; }
void take_exclusive(MemoTable& t) {
  if (t.borrow != 0) fatal("memo table already in use");
  t.borrow = -1;
}
void release_exclusive(MemoTable& t) { t.borrow = 0; }

// Ties the borrow to a scope, so the early returns of memo_lookup and memo_store release it too.
struct SharedUse {
  MemoTable& t;
  explicit SharedUse(MemoTable& table) : t(table) { take_shared(t); }
  ~SharedUse() { release_shared(t); }
};
struct ExclusiveUse {
  MemoTable& t;
  explicit ExclusiveUse(MemoTable& table) : t(table) { take_exclusive(t); }
  ~ExclusiveUse() { release_exclusive(t); }
};

// A fresh snapshot of the dependencies, or nothing when one holds an object or a reference
// array, or the copies would pass the size limit.
std::optional<MemoSnapshot> take_snapshot(const Vm& vm, uint32_t cls, const MemoTable& t) {
  const ClassInfo& c = class_at(vm, cls);
  MemoSnapshot s;
  s.reserve(t.dependencies.size());
  uint64_t counted = 0;
  for (size_t slot : t.dependencies) {
    const Value& v = c.statics.at(slot);
    MemoSnapshotEntry e;
    // A null reference goes to the scalar branch, so a field that later receives an array no
    // longer matches its entry.
    if (v.tag == ValueTag::Ref && v.ref != 0) {
      const HeapEntry& h = heap_entry(vm.heap, v.ref);
      if (!h.data.is_array() || h.data.kind() == DataKind::Ref) return std::nullopt;
      // Elements count as 8 bytes whatever their type, so a byte array of 100 adds 800 here. The
      // saturating sum cannot wrap round to a value below the limit.
      counted = saturating_add(counted, saturating_mul(h.data.length(), 8));
      if (counted > kMemoSnapshotLimit) return std::nullopt;
      e.kind = MemoSnapshotEntry::ArrayCopy;
      e.element = element_kind(h);
      e.length = h.data.length();
      const uint8_t* p = h.data.elements<uint8_t>();
      e.bytes.assign(p, p + h.data.payload_bytes());
    } else {
      e.kind = MemoSnapshotEntry::Scalar;
      e.scalar = v;
    }
    s.push_back(std::move(e));
  }
  return s;
}

bool same_scalar(const Value& now, const Value& then) {
  if (now.tag != then.tag) return false;
  switch (now.tag) {
    case ValueTag::Int: return now.i == then.i;
    // Comparing bits makes a NaN equal to itself and keeps 0.0 apart from -0.0, which can give
    // different strings.
    case ValueTag::Float: return std::memcmp(&now.f, &then.f, sizeof(float)) == 0;
    case ValueTag::Long: return now.j == then.j;
    case ValueTag::Double: return std::memcmp(&now.d, &then.d, sizeof(double)) == 0;
    // take_snapshot stores a reference as a scalar when it is null, so two nulls are the one match
    // possible here.
    case ValueTag::Ref: return now.ref == 0 && then.ref == 0;
    default: return false;
  }
}

uint64_t key_of(std::span<const Value> args) {
  uint64_t key = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].tag != ValueTag::Int) fatal("expected int, got " + value_text(args[i]));
    // The first argument fills the low 32 bits and the second the high ones: (1, -1) gives
    // 0xFFFFFFFF00000001. Going through uint32_t keeps a negative first argument from spreading
    // its sign into the upper half. More than two arguments would not fit, a limit memo_analyse
    // enforces; no arguments give key 0.
    key |= uint64_t(uint32_t(args[i].i)) << (32 * i);
  }
  return key;
}

// How field_only_read sees an instruction: the stack entries (a long or double counting as
// two) it pops and pushes. Negative pops: not one of the instructions the test allows.
struct ReadStep {
  int pops = -1;
  int pushes = 0;
};

// Stores, dup, calls, returns and plain jumps are absent on purpose: they could write to the
// array, copy or pass on its reference, or leave the straight line that only_read_after follows.
ReadStep read_step(uint8_t op) {
  switch (op) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case 16: case 17: case 18: case 19:
    case 21: case 23: case 25:
    case 26: case 27: case 28: case 29: case 34: case 35: case 36: case 37: case 42: case 43: case 44: case 45:
      return {0, 1};
    case 46: case 48: case 50: case 51: case 52: case 53:
    case 96: case 100: case 104: case 108: case 112: case 120: case 122: case 124: case 126: case 128: case 130:
      return {2, 1};
    case 47: case 49: return {2, 2};
    case 116: case 145: case 146: case 147: case 190: return {1, 1};
    case 132: return {0, 0};
    case 198: case 199: return {1, 0};
    default: return {};
  }
}

// The instructions after the getstatic at `at` only read the array (an element or its length)
// or test it for null, with nothing but simple values computed on top of it meanwhile.
bool only_read_after(const ClassFile& cf, const MemberRef& self, std::span<const uint8_t> code, size_t at,
                     size_t getstatic_length) {
  // d counts the stack entries above the array reference. For "getstatic A; iload_1; iaload" the
  // load of the index makes it 1, then iaload pops 2, reaches the reference and ends the test with
  // true.
  int64_t d = 0;
  for (size_t pc = at + getstatic_length; pc < code.size();) {
    auto len = class_instruction_length(code, pc);
    if (!len) return false;
    const uint8_t op = code[pc];
    if (op == uint8_t(Op::Getstatic)) {
      // Another field stands for one value on top; the same field again, or a wide value
      // (two stack entries this count cannot follow), ends the test.
      auto ref = member_ref(cf.constant_pool, u16_at(code, pc + 1));
      if (!ref || ref->descriptor == "J" || ref->descriptor == "D") return false;
      if (ref->class_name == self.class_name && ref->name == self.name && ref->descriptor == self.descriptor) {
        return false;
      }
      ++d;
      pc += *len;
      continue;
    }
    ReadStep step = read_step(op);
    if (step.pops < 0) return false;
    // Popping more than d entries means reaching the reference. An element load must find exactly
    // its index above it, and a length or null test nothing at all; an addition that got this far
    // down fails both.
    if (step.pops > d) {
      // This instruction takes the array reference itself.
      const bool element_load = op >= 46 && op <= 53 && d == 1;
      const bool length_or_test = (op == 190 || op == 198 || op == 199) && d == 0;
      return element_load || length_or_test;
    }
    // A null test on a value above the array would split the path while the reference is still on
    // the stack, and this scan follows one path.
    if ((op == 198 || op == 199) && d > 0) return false;
    d = d - step.pops + step.pushes;
    pc += *len;
  }
  return false;
}

}  // namespace

// True when no method of the class file lets the array out or writes to it through a getstatic of
// the field. Code that cannot be decoded counts as a failure. Assignments to the field are not
// looked at, since a replaced array already fails the Identity comparison in memo_deps_unchanged.
bool field_only_read(const ClassFile& cf, std::string_view class_name, std::string_view field_name,
                     std::string_view field_descriptor) {
  for (const Member& m : cf.methods) {
    if (!m.code) continue;
    std::span<const uint8_t> code = m.code->code;
    for (size_t pc = 0; pc < code.size();) {
      auto len = class_instruction_length(code, pc);
      if (!len) return false;
      if (code[pc] == uint8_t(Op::Getstatic)) {
        auto ref = member_ref(cf.constant_pool, u16_at(code, pc + 1));
        if (ref && ref->class_name == class_name && ref->name == field_name && ref->descriptor == field_descriptor &&
            !only_read_after(cf, *ref, code, pc, *len)) {
          return false;
        }
      }
      pc += *len;
    }
  }
  return true;
}

// Accepts a method when its result can be told from its arguments and the listed static fields.
// The scan is linear over all instructions, reachable or not, and one that is not expressly
// allowed, such as putstatic, getfield or invokevirtual, ends it with nothing.
std::optional<MemoTable> memo_analyse(const ClassFile& cf, const std::vector<FieldInfo>& fields,
                                      const Member& method, std::string_view descriptor) {
  if ((method.access_flags & kCandidateMask) != kAccStatic) return std::nullopt;
  if (EngineSwitches::no_memo()) return std::nullopt;

  constexpr std::string_view kResult = ")Ljava/lang/String;";
  if (descriptor.size() < 1 + kResult.size() || descriptor[0] != '(' || !ends_with(descriptor, kResult)) {
    return std::nullopt;
  }
  // Accepted parameter types are one letter long, so the length of this text is also the parameter
  // count: "(IC)Ljava/lang/String;" leaves "IC", which is 2. Arrays, longs and objects fail on
  // their first unlisted letter.
  std::string_view params = descriptor.substr(1, descriptor.size() - 1 - kResult.size());
  if (params.size() > 2) return std::nullopt;
  for (char p : params) {
    if (std::string_view("BCISZ").find(p) == std::string_view::npos) return std::nullopt;
  }
  if (!method.code) return std::nullopt;
  auto own_name = class_name(cf.constant_pool, cf.this_class);
  if (!own_name || is_platform_name(*own_name)) return std::nullopt;
  const std::string_view own = *own_name;

  MemoTable t;
  std::vector<std::string_view> dep_descriptors;
  // Gives the field's index in t.dependencies, adding it on first sight. dep_descriptors grows in
  // step, and t.lazy and t.read_only use the same indices.
  auto add_dependency = [&](const FieldInfo& f) -> size_t {
    for (size_t i = 0; i < t.dependencies.size(); ++i) {
      if (t.dependencies[i] == f.slot) return i;
    }
    t.dependencies.push_back(f.slot);
    dep_descriptors.push_back(*f.descriptor);
    return t.dependencies.size() - 1;
  };
  std::string stored;

  std::span<const uint8_t> code = method.code->code;
  for (size_t pc = 0; pc < code.size();) {
    auto len = class_instruction_length(code, pc);
    if (!len) return std::nullopt;
    const uint8_t op = code[pc];
    // Noted ahead of the checks below, because array stores are among the always allowed opcodes
    // and matter again once all dependencies are known.
    if (char e = stored_element(op)) stored += e;
    if (always_allowed(op)) {
      pc += *len;
      continue;
    }
    switch (static_cast<Op>(op)) {
      case Op::Ldc:
        if (!ldc_allowed(cf, code[pc + 1], false)) return std::nullopt;
        break;
      case Op::LdcW:
        if (!ldc_allowed(cf, u16_at(code, pc + 1), false)) return std::nullopt;
        break;
      case Op::Ldc2W:
        if (!ldc_allowed(cf, u16_at(code, pc + 1), true)) return std::nullopt;
        break;
      case Op::Getstatic: {
        const FieldInfo* f = getstatic_target(cf, own, fields, code, pc);
        if (!f || !is_primitive_or_array_of_one(*f->descriptor)) return std::nullopt;
        add_dependency(*f);
        break;
      }
      case Op::Invokespecial: {
        auto ref = member_ref(cf.constant_pool, u16_at(code, pc + 1));
        if (!ref || ref->name != "<init>") return std::nullopt;
        // The permitted constructors build the result from a char array, or a java/lang throwable
        // with at most a message.
        const bool string_init =
            ref->class_name == "java/lang/String" && (ref->descriptor == "([CII)V" || ref->descriptor == "([C)V");
        const bool throwable_init = is_lang_throwable(ref->class_name) &&
                                    (ref->descriptor == "(Ljava/lang/String;)V" || ref->descriptor == "()V");
        if (!string_init && !throwable_init) return std::nullopt;
        break;
      }
      case Op::New: {
        auto name = class_name(cf.constant_pool, u16_at(code, pc + 1));
        if (!name || (*name != "java/lang/String" && !is_lang_throwable(*name))) return std::nullopt;
        break;
      }
      // The one kind of call allowed is to a lazy initialiser. A cache hit skips it, so its field
      // becomes a dependency and is marked in t.lazy for memo_store to check.
      case Op::Invokestatic: {
        const FieldInfo* f = lazy_initialised_field(cf, own, fields, u16_at(code, pc + 1));
        if (!f) return std::nullopt;
        size_t i = add_dependency(*f);
        if (std::find(t.lazy.begin(), t.lazy.end(), i) == t.lazy.end()) t.lazy.push_back(i);
        break;
      }
      default:
        return std::nullopt;
    }
    pc += *len;
  }

  // Stores are matched by element type, not by array, as the scan does not know which array is
  // written. A method that fills a new char array from a static byte table passes; one that also
  // reads a static char array is turned down. A boolean dependency is looked up as B, since
  // bastore serves both types.
  for (std::string_view d : dep_descriptors) {
    if (d.size() != 2 || d[0] != '[') continue;
    const char element = d[1] == 'Z' ? 'B' : d[1];
    if (stored.find(element) != std::string::npos) return std::nullopt;
  }
  // Every lazily initialised field is a dependency by construction (add_dependency above).

  t.read_only.assign(t.dependencies.size(), 0);
  for (size_t i = 0; i < t.dependencies.size(); ++i) {
    for (const FieldInfo& f : fields) {
      if (!f.is_static() || f.slot != t.dependencies[i]) continue;
      // Arrays in private fields get the scan of the whole class. A flag of 1 lets memo_store
      // replace the copied contents by the array's identity; with 0 the contents are compared at
      // each lookup.
      if ((f.access_flags & kAccPrivate) && f.descriptor->size() >= 2 && (*f.descriptor)[0] == '[') {
        t.read_only[i] = field_only_read(cf, own, *f.name, *f.descriptor) ? 1 : 0;
      }
      break;
    }
  }
  t.parameters = uint8_t(params.size());
  return t;
}

bool memo_deps_unchanged(const Vm& vm, uint32_t cls, const MemoTable& t, const MemoSnapshot& s) {
  const ClassInfo& c = class_at(vm, cls);
  const size_t n = std::min(s.size(), t.dependencies.size());
  for (size_t i = 0; i < n; ++i) {
    const Value& v = c.statics.at(t.dependencies[i]);
    const MemoSnapshotEntry& e = s[i];
    switch (e.kind) {
      case MemoSnapshotEntry::Scalar:
        if (!same_scalar(v, e.scalar)) return false;
        break;
      case MemoSnapshotEntry::ArrayCopy: {
        // A field that was an array and is now null has changed. A different array object with the
        // same type, length and bytes still counts as unchanged.
        if (v.tag != ValueTag::Ref || v.ref == 0) return false;
        const HeapEntry& h = heap_entry(vm.heap, v.ref);
        if (!h.data.is_array() || h.data.kind() == DataKind::Ref) return false;
        if (h.data.kind() != e.element || h.data.length() != e.length) return false;
        if (!e.bytes.empty() && std::memcmp(h.data.elements<uint8_t>(), e.bytes.data(), e.bytes.size()) != 0) {
          return false;
        }
        break;
      }
      case MemoSnapshotEntry::Identity:
        // Contents are not compared here: field_only_read and the reference count in memo_store
        // established beforehand that the array is not written elsewhere.
        if (v.tag != ValueTag::Ref || v.ref == 0 || v.ref != e.identity) return false;
        break;
    }
  }
  return true;
}

MemoProbe memo_lookup(Vm& vm, Frame& caller, uint32_t cls, MemoTable& t) {
  const size_t n = t.parameters;
  if (caller.stack.size() < n) fatal("operand stack underflow");
  // The arguments are read without popping, so on a miss the caller's stack is still ready for the
  // real call.
  const uint64_t key = key_of(std::span<const Value>(caller.stack).last(n));
  SharedUse use(t);
  MemoProbe probe;
  if (t.snapshot && memo_deps_unchanged(vm, cls, t, *t.snapshot)) {
    if (auto it = t.cache.find(key); it != t.cache.end()) {
      // On a hit the call is skipped: the arguments are replaced by the cached reference, the same
      // object an earlier call returned, and pc moves past the 3 bytes of the invokestatic.
      caller.stack.resize(caller.stack.size() - n);
      caller.stack.push_back(Value::make_ref(it->second));
      caller.pc += 3;
      probe.hit = true;
      return probe;
    }
    // The current snapshot holds but lacks this key, so the generation number is enough for
    // memo_store and no copies are made.
    probe.call = MemoCall{key, t.generation};
    return probe;
  }
  // Taken before the method runs, so that memo_store can tell whether the fields changed during
  // the call. Without a snapshot probe.call stays empty and there is nothing to store afterwards.
  if (auto s = take_snapshot(vm, cls, t)) probe.call = MemoCall{key, std::move(*s)};
  return probe;
}

void memo_store(Vm& vm, std::span<const Frame> frames, uint32_t cls, MemoTable& t, MemoCall m, const Value& r) {
  if (r.tag != ValueTag::Ref || r.ref == 0) return;
  ExclusiveUse use(t);
  if (const uint32_t* g = std::get_if<uint32_t>(&m.basis)) {
    // A nested call may have installed a new snapshot meanwhile: a lookup made at generation 4 is
    // dropped if the table has reached 5. A full cache takes no more entries until a new snapshot
    // empties it.
    if (*g == t.generation && t.snapshot && memo_deps_unchanged(vm, cls, t, *t.snapshot) &&
        t.cache.size() < kMemoCacheLimit) {
      t.cache[m.key] = r.ref;
    }
    return;
  }
  MemoSnapshot& s = std::get<MemoSnapshot>(m.basis);
  // A first call that runs a lazy initialiser ends here, as its field went from null to an array;
  // a later call finds the array in place and can be stored.
  if (!memo_deps_unchanged(vm, cls, t, s)) return;
  for (size_t i : t.lazy) {
    // With the field still null, a hit would skip an initialiser that has work to do. A non-null
    // array means it would return at once.
    if (i >= s.size() || s[i].kind != MemoSnapshotEntry::ArrayCopy) return;
  }
  const ClassInfo& c = class_at(vm, cls);
  std::optional<std::vector<ObjId>> roots;
  for (size_t i = 0; i < t.dependencies.size() && i < s.size(); ++i) {
    if (t.read_only[i] != 1 || s[i].kind != MemoSnapshotEntry::ArrayCopy) continue;
    const Value& v = c.statics.at(t.dependencies[i]);
    if (v.tag != ValueTag::Ref || v.ref == 0) continue;
    // Collected at most once, and not before a field qualifies, because it gathers the roots of
    // the whole machine.
    if (!roots) roots = collect_roots(vm, frames, false);
    // A single reference is the field's own, so no local, object or other field can reach the
    // array to change it. The entry then drops its byte copy, which makes later comparisons
    // independent of the array's length.
    if (count_references(vm.heap, *roots, v.ref) == 1) {
      s[i] = MemoSnapshotEntry{};
      s[i].kind = MemoSnapshotEntry::Identity;
      s[i].identity = v.ref;
    }
  }
  // Raised with the new snapshot, so calls still running on the old generation cannot add their
  // results to it.
  ++t.generation;
  t.snapshot = std::move(s);
  // The old results were computed from other field contents.
  t.cache.clear();
  t.cache[m.key] = r.ref;
}

// The table holds these objects by id. Reporting an Identity array keeps it alive even after the
// field lets go of it, so its id cannot pass to a new array that would then seem unchanged. Byte
// copies belong to the snapshot and need no root.
void memo_roots(const MemoTable& t, std::vector<ObjId>& out) {
  for (const auto& [key, id] : t.cache) out.push_back(id);
  if (t.snapshot) {
    for (const MemoSnapshotEntry& e : *t.snapshot) {
      if (e.kind == MemoSnapshotEntry::Identity) out.push_back(e.identity);
    }
  }
}

}  // namespace kv
