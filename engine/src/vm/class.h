// Loaded classes and their linking questions. A class is named everywhere by its u32 class
// index in the machine's class table; classes are appended and never removed, so an index
// names the same class for the life of the machine. Members are looked up by MemberId, the
// machine-wide number of a (name, descriptor) pair, never by text on a hot path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "classfile.h"
#include "result.h"
#include "vm/value.h"

namespace kv {

// Access flags as class files hold them.
constexpr uint16_t kAccPublic = 0x0001;
constexpr uint16_t kAccPrivate = 0x0002;
constexpr uint16_t kAccStatic = 0x0008;

struct Vm;
struct MethodInfo;
using MemberId = uint32_t;
using MethodRef = std::shared_ptr<MethodInfo>;

enum class ClassInitState : uint8_t { NotInitialised = 0, Initialising = 1, Initialised = 2, Failed = 3 };

struct ClassInfo;

// One entry of a class's constant resolution cache, one per constant-pool index.
struct ConstantSlot {
  enum Kind : uint8_t {
    Empty = 0,
    ResolvedClass = 1,
    ResolvedField = 2,
    ResolvedMethod = 3,
    InternedString = 4,
    Number = 5,  // an Integer, Float, Long or Double constant read by ldc
  };
  Kind kind = Empty;
  uint8_t is_static = 0;   // ResolvedField
  ValueTag number_tag{};   // Number
  uint32_t cls = 0;        // ResolvedClass, ResolvedField (declaring class)
  uint64_t slot = 0;       // ResolvedField; the Value's 64 payload bits of a Number
  ObjId string = 0;       // InternedString
  MethodRef method;       // ResolvedMethod
  // ResolvedClass: the class; ResolvedField, static: the declaring class. Classes never move;
  // null where the slot was filled by other means.
  ClassInfo* owner = nullptr;
};

struct FieldInfo {
  std::shared_ptr<const std::string> name;
  std::shared_ptr<const std::string> descriptor;
  size_t slot = 0;  // into the instance template, or into the statics when static
  uint16_t access_flags = 0;
  bool is_static() const { return access_flags & 0x0008; }
};

struct MemoTable;

// A native method implementation: the machine, the calling green thread and the arguments
// (receiver first) in; what the invoker does next out.
struct NativeOutcome;
struct CallingThread;
using NativeFn = NativeOutcome (*)(Vm&, CallingThread&, std::span<const Value>);

struct MethodInfo {
  std::vector<char> arg_kinds;  // 'I', 'J', 'F', 'D' or 'L' per declared parameter
  std::shared_ptr<const std::string> name;
  std::shared_ptr<const std::string> descriptor;
  std::shared_ptr<const Code> code;  // after the load-time passes; null for native/abstract
  NativeFn native = nullptr;         // bound on first call
  std::shared_ptr<MemoTable> memo;  // present only on methods the memo pass accepted (memo.h)
  uint32_t cls = 0;
  MemberId member = 0;
  // The method's entry in the virtual-dispatch tables of its class and the classes below it
  // (ClassInfo::vtable): an override has the slot of the method it overrides. kNoSlot for
  // static methods, constructors, interface methods and methods made by hand.
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  uint32_t vslot = kNoSlot;
  // What the interpreter's calls and returns take of the method's code once it has run
  // (prepare_run): the code it runs (the quickened copy or the sealed code), the class's
  // constant cache, and whether a frame at the first instruction runs proven. Made for `code`
  // and not used for other code.
  struct RunInfo {
    const Code* code = nullptr;
    const uint8_t* ops = nullptr;
    const QuickStep* steps = nullptr;
    ConstantSlot* constants = nullptr;
    size_t nconstants = 0;
    size_t len = 0;
    bool proven_entry = false;
    // For a plain method (not native, abstract or synchronized) the same code, else null: a
    // call the loop makes itself. Its arguments' stack entries (receiver included), the frame
    // slots such a call counts, the locals without long or double arguments, and max stack.
    const Code* call = nullptr;
    size_t nargs = 0;
    size_t wide_args = 0;  // long and double parameters, as proven code passes them
    uint64_t frame_slots = 0;
    size_t nlocals = 0;
    size_t max_stack = 0;
    // For a leaf (interp.cpp's leaf_length): its count of instructions, else 0.
    uint32_t leaf = 0;
  } run;
  uint16_t access_flags = 0;
  uint8_t return_kind = 1;  // 0 void, 1 int-like, 2 long, 3 float, 4 double, 5 reference
  bool is_constructor = false;  // named <init>
  // Plain (not native, abstract or synchronized) and its code a lone return, as Object's
  // constructor at the end of every constructor chain: a call to it needs no frame.
  bool empty_body = false;
  // Its class was found initialised, which it stays (interp.cpp's invokestatic).
  bool class_ready = false;

  bool is_static() const { return access_flags & 0x0008; }
  bool is_abstract() const { return access_flags & 0x0400; }
  bool is_native() const { return access_flags & 0x0100; }
  bool is_synchronized() const { return access_flags & 0x0020; }
};

struct ClassInfo {
  ClassInitState init_state = ClassInitState::NotInitialised;
  size_t init_thread = 0;  // the thread running <clinit> while Initialising
  std::vector<uint32_t> interfaces;
  std::vector<MethodRef> methods;
  std::vector<FieldInfo> fields;
  std::vector<Value> instance_template;
  std::vector<Value> statics;
  std::vector<ConstantSlot> constants;
  std::optional<uint32_t> super;
  std::shared_ptr<const std::string> name;
  std::unordered_map<MemberId, uint32_t> method_map;
  std::unordered_map<MemberId, uint32_t> field_map;
  std::shared_ptr<const ClassFile> class_file;
  struct FibHash {
    size_t operator()(MemberId id) const { return size_t(uint64_t(id) * 0x9E3779B97F4A7C15ull >> 32); }
  };
  std::unordered_map<MemberId, MethodRef, FibHash> dispatch_cache;  // misses recorded as null
  // Virtual and interface calls on instances of this class: the method selected for a resolved
  // method, kept once selected (select_virtual decides; a selection never changes). The vtable
  // is indexed by the resolved method's vslot and checks that it holds that method; the
  // itable, for resolved methods without a slot (interface methods), is a hash table of them
  // (dispatch_hash), a power of two in size. Both are made on the first call that needs them.
  struct Dispatch {
    const MethodInfo* resolved = nullptr;
    MethodInfo* target = nullptr;
  };
  std::vector<Dispatch> vtable;
  std::vector<Dispatch> itable;
  uint32_t itable_used = 0;
  uint32_t vtable_size = 0;  // the slots of this class and its superclasses
  std::shared_ptr<const std::string> source_file;
  // Array: element is 0 for a non-array class, the descriptor char of a primitive element,
  // or 'L' with component = the class index of the element class.
  char array_element = 0;
  uint32_t component = 0;
  uint32_t index = 0;
  // The class's package as a number of the machine's (package_id, invoke.cpp); 0 until asked.
  uint32_t package = 0;
  ObjId mirror = 0;
  uint16_t access_flags = 0;

  bool is_array() const { return array_element != 0; }
  bool is_interface() const { return access_flags & 0x0200; }
};

// The machine's classes by index. Storage comes in fixed blocks, so that a reference to a
// class stays valid while others load, and an index is found with a shift and a mask (a
// deque's indexing divides, and is a call).
template <typename T>
class StableTable {
 public:
  static constexpr size_t kBlockBits = 6;
  static constexpr size_t kBlock = size_t(1) << kBlockBits;

  StableTable() = default;
  explicit StableTable(size_t n) {
    for (size_t i = 0; i < n; ++i) emplace_back();
  }
  StableTable(const StableTable&) = delete;
  StableTable& operator=(const StableTable&) = delete;
  ~StableTable() {
    while (size_ > 0) (*this)[--size_].~T();
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return slot(i); }
  const T& operator[](size_t i) const { return const_cast<StableTable*>(this)->slot(i); }
  T& at(size_t i) {
    if (i >= size_) throw std::out_of_range("table index");
    return slot(i);
  }
  const T& at(size_t i) const { return const_cast<StableTable*>(this)->at(i); }
  T& back() { return slot(size_ - 1); }

  template <typename... A>
  T& emplace_back(A&&... args) {
    if ((size_ >> kBlockBits) == blocks_.size()) blocks_.push_back(std::make_unique<Block>());
    T* made = new (&slot(size_)) T(std::forward<A>(args)...);
    ++size_;
    return *made;
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  template <typename Table, typename Item>
  class Iter {
   public:
    Iter(Table* t, size_t i) : t_(t), i_(i) {}
    Item& operator*() const { return (*t_)[i_]; }
    Item* operator->() const { return &(*t_)[i_]; }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iter& o) const { return i_ == o.i_; }
    bool operator!=(const Iter& o) const { return i_ != o.i_; }

   private:
    Table* t_;
    size_t i_;
  };
  Iter<StableTable, T> begin() { return {this, 0}; }
  Iter<StableTable, T> end() { return {this, size_}; }
  Iter<const StableTable, const T> begin() const { return {this, 0}; }
  Iter<const StableTable, const T> end() const { return {this, size_}; }

 private:
  struct Block {
    alignas(T) unsigned char bytes[sizeof(T) * kBlock];
  };
  T& slot(size_t i) {
    return reinterpret_cast<T*>(blocks_[i >> kBlockBits]->bytes)[i & (kBlock - 1)];
  }

  std::vector<std::unique_ptr<Block>> blocks_;
  size_t size_ = 0;
};

struct ClassInfo;
using ClassTable = StableTable<ClassInfo>;

// Where a resolved method's entry starts its search in an itable of `mask` + 1 entries.
inline size_t dispatch_hash(const MethodInfo* resolved, size_t mask) {
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(resolved)) >> 4) * 0x9E3779B97F4A7C15ull >> 40) & mask;
}

struct LoadError {
  enum Kind : uint8_t { NotFound, Format };
  Kind kind = NotFound;
  std::string message;
};

// NotFound("java/lang/Object") or Format("...").
std::string load_error_debug(const LoadError& e);

Result<uint32_t, LoadError> load_class(Vm& vm, std::string_view name);
MemberId member_id(Vm& vm, std::string_view name, std::string_view descriptor);
std::optional<std::pair<uint32_t, uint32_t>> find_field(const Vm& vm, uint32_t cls, MemberId id);
size_t field_slot(Vm& vm, uint32_t cls, std::string_view name, std::string_view descriptor);
MethodRef find_method(const Vm& vm, uint32_t cls, MemberId id);
MethodRef find_method_cached(Vm& vm, uint32_t cls, MemberId id);
bool is_assignable(const Vm& vm, uint32_t from, uint32_t to);
std::optional<uint32_t> primitive_class(Vm& vm, char descriptor);
std::optional<char> primitive_descriptor(std::string_view keyword);

// Class table access; an out-of-range index is a programming error (fatal).
ClassInfo& class_at(Vm& vm, uint32_t cls);
const ClassInfo& class_at(const Vm& vm, uint32_t cls);

}  // namespace kv
