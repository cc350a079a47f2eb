// One method call in progress on a green thread. A thread's frames are a vector, bottom first;
// the last frame runs; their values lie in blocks (ValueBlock). A calling frame's pc stays on its invoke instruction while the callee
// runs; the return moves it past the instruction.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vm/class.h"
#include "vm/memo.h"
#include "vm/value.h"

namespace kv {

// Frame storage. A thread's frames take their locals and operand stacks from blocks of values:
// a frame pushed by a call is a window on the block of its caller, starting at the caller's
// arguments, so that the arguments become the callee's first locals where they lie; a call
// that does not fit in the rest of the block starts a new block, which its frame owns. Frames
// leave in the order they came, so a block outlives every frame that lies in it. Frames made
// apart from a call (a thread's first frame, class initialisation, frames built by hand) own
// their values outright, and a call from them starts a block. Only the running (top) frame's
// stack changes depth: a frame below it keeps the values up to its depth, and the slots above
// that depth belong to the frames above.
struct ValueBlock {
  std::unique_ptr<Value[]> values;
  size_t size = 0;
  Value* begin() { return values.get(); }
  Value* end() { return values.get() + size; }
};

// A frame's locals: a window of values, or values of its own once assigned.
class LocalSlots {
 public:
  LocalSlots() = default;
  LocalSlots(LocalSlots&& o) noexcept
      : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)), own_(std::move(o.own_)) {}
  LocalSlots& operator=(LocalSlots&& o) noexcept {
    own_ = std::move(o.own_);
    p_ = std::exchange(o.p_, nullptr);
    n_ = std::exchange(o.n_, 0);
    return *this;
  }
  LocalSlots& operator=(const std::vector<Value>& values) {
    own_ = std::make_unique<Value[]>(values.size());
    std::copy(values.begin(), values.end(), own_.get());
    p_ = own_.get();
    n_ = values.size();
    return *this;
  }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  Value* data() { return p_; }
  const Value* data() const { return p_; }
  Value* begin() { return p_; }
  Value* end() { return p_ + n_; }
  const Value* begin() const { return p_; }
  const Value* end() const { return p_ + n_; }
  Value& operator[](size_t i) { return p_[i]; }
  const Value& operator[](size_t i) const { return p_[i]; }
  Value& at(size_t i) {
    if (i >= n_) throw std::out_of_range("local index");
    return p_[i];
  }

  // The call path's side: the window on a block.
  void bind(Value* p, size_t n) {
    p_ = p;
    n_ = n;
  }

 private:
  Value* p_ = nullptr;
  size_t n_ = 0;
  std::unique_ptr<Value[]> own_;
};

// A frame's operand stack: the values up to the depth in room for more. The interpreter runs a
// frame on the whole room (its method's max_stack) and only sets the depth when it leaves, so
// calls and returns never write or free the slots above it. Everything else sees the values up
// to the depth; the slots above it are never read. Pushing past the room moves the stack to
// storage of its own.
class ValueStack {
 public:
  ValueStack() = default;
  ValueStack(const std::vector<Value>& values) { *this = values; }
  ValueStack(std::initializer_list<Value> values) { *this = std::vector<Value>(values); }
  ValueStack(ValueStack&& o) noexcept
      : base_(std::exchange(o.base_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        room_(std::exchange(o.room_, 0)),
        limit_(std::exchange(o.limit_, nullptr)),
        own_(std::move(o.own_)) {}
  ValueStack& operator=(ValueStack&& o) noexcept {
    own_ = std::move(o.own_);
    base_ = std::exchange(o.base_, nullptr);
    limit_ = std::exchange(o.limit_, nullptr);
    size_ = std::exchange(o.size_, 0);
    room_ = std::exchange(o.room_, 0);
    return *this;
  }
  ValueStack& operator=(const std::vector<Value>& values) {
    own_ = std::make_unique<Value[]>(values.size());
    std::copy(values.begin(), values.end(), own_.get());
    base_ = own_.get();
    size_ = room_ = values.size();
    limit_ = nullptr;
    return *this;
  }
  ValueStack& operator=(std::initializer_list<Value> values) { return *this = std::vector<Value>(values); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return room_; }
  Value* data() { return base_; }
  const Value* data() const { return base_; }
  Value* begin() { return base_; }
  Value* end() { return base_ + size_; }
  const Value* begin() const { return base_; }
  const Value* end() const { return base_ + size_; }
  Value& operator[](size_t i) { return base_[i]; }
  const Value& operator[](size_t i) const { return base_[i]; }
  Value& back() { return base_[size_ - 1]; }
  const Value& back() const { return base_[size_ - 1]; }

  void push_back(const Value& v) {
    if (size_ == room_) [[unlikely]] {
      const Value copy = v;  // v may lie in the storage that moves
      move_to_own(std::max<size_t>(room_ * 2, 8));
      base_[size_++] = copy;
      return;
    }
    base_[size_++] = v;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  // Values added by lengthening are Int(0), as a vector's would be.
  void resize(size_t n) {
    if (n > room_) move_to_own(n);
    for (size_t i = size_; i < n; ++i) base_[i] = Value();
    size_ = n;
  }

  // The interpreter's and the call path's side: slots in the room, and setting the depth
  // within them.
  size_t room() const { return room_; }
  void make_room(size_t n) {
    if (room_ < n) move_to_own(n);
  }
  void set_depth(size_t n) { size_ = n; }
  // The end of the block the stack lies in, up to which a call from this frame may place its
  // callee; null for storage of its own.
  Value* limit() const { return limit_; }
  void bind(Value* base, size_t room, Value* limit) {
    base_ = base;
    size_ = 0;
    room_ = room;
    limit_ = limit;
  }
  // Moves the values and the room to the start of a block that ends at `limit`.
  void move_into(Value* base, Value* limit) {
    std::copy(base_, base_ + size_, base);
    own_.reset();
    base_ = base;
    limit_ = limit;
  }

 private:
  void move_to_own(size_t room) {
    auto fresh = std::make_unique<Value[]>(room);
    std::copy(base_, base_ + size_, fresh.get());
    own_ = std::move(fresh);
    base_ = own_.get();
    room_ = room;
    limit_ = nullptr;
  }

  Value* base_ = nullptr;
  size_t size_ = 0;
  size_t room_ = 0;
  Value* limit_ = nullptr;
  std::unique_ptr<Value[]> own_;
};

// Spare blocks of the machine, so that a call that starts a block and its return allocate
// nothing once the program has run for a while.
struct FramePools {
  static constexpr size_t kBlockValues = 8192;  // a block's size unless one frame needs more
  // The block a frame of its own values moves its stack to on its first call: a thread's
  // first frame, a class initialiser, a frame a native has invoked. Small, since frames of
  // that kind can nest as deep as the frame limit (recursion through a native).
  static constexpr size_t kFirstBlockValues = 1024;
  static constexpr size_t kMaxSpare = 8;

  std::vector<std::unique_ptr<ValueBlock>> spare;

  std::unique_ptr<ValueBlock> take(size_t need) {
    if (need <= kBlockValues && !spare.empty()) {
      std::unique_ptr<ValueBlock> b = std::move(spare.back());
      spare.pop_back();
      return b;
    }
    return fresh(std::max(need, kBlockValues));
  }
  static std::unique_ptr<ValueBlock> fresh(size_t size) {
    auto b = std::make_unique<ValueBlock>();
    b->size = size;
    b->values = std::make_unique<Value[]>(size);
    return b;
  }
  void give_back(std::unique_ptr<ValueBlock> b) {
    if (b && b->size == kBlockValues && spare.size() < kMaxSpare) spare.push_back(std::move(b));
  }
};

// The method a frame keeps alive (make_frame). Held through a pointer and released out of
// line, so that taking a frame off stays a few tests.
class KeptMethod {
 public:
  KeptMethod() = default;
  KeptMethod(KeptMethod&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  KeptMethod& operator=(KeptMethod&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  KeptMethod& operator=(MethodRef m);
  ~KeptMethod() {
    if (p_) [[unlikely]] release();
  }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) release();
  }

 private:
  void release();
  MethodRef* p_ = nullptr;
};

// A memo call deleted out of line, for the same reason.
struct MemoCallDelete {
  void operator()(MemoCall* call) const;
};
using MemoCallPtr = std::unique_ptr<MemoCall, MemoCallDelete>;

struct Frame {
  // Provided, so that a frame made in place sets its members one by one: value-initialising
  // an aggregate this size clears it with a string instruction that costs more than a call.
  Frame() {}
  // The frame of a call the interpreter makes in place: its locals and stack on a block.
  Frame(Value* locals_at, size_t nlocals, size_t max_stack, Value* limit, MethodInfo* m, const Code* c,
        uint64_t depth, uint8_t plain)
      : method(m), code(c), depth_slots(depth), plain_return(plain) {
    locals.bind(locals_at, nlocals);
    stack.bind(locals_at + nlocals, max_stack, limit);
  }

  LocalSlots locals;  // a long or double takes its slot and a Top slot after it
  ValueStack stack;   // a long or double is one entry
  std::optional<uint32_t> initialising;  // set on a frame running a class's <clinit>
  std::optional<Value> result_override;
  // The running method and its code. Methods live as long as their class (classes are never
  // unloaded), so the call path keeps plain pointers and counts no references; a frame made
  // for a method that no class holds (make_frame) keeps it alive in `owner`.
  MethodInfo* method = nullptr;
  const Code* code = nullptr;
  KeptMethod owner;
  size_t pc = 0;
  MemoCallPtr memo_call;  // the pending memo call of an invokestatic miss
  ObjId monitor = 0;  // entered because the method is synchronized
  // Value slots counted for this frame and every frame below it on its thread (see
  // frame_cost); the top frame's figure is what the thread's frames hold.
  uint64_t depth_slots = 0;
  // The block this frame started (see ValueBlock); the frames above may lie in it too.
  std::unique_ptr<ValueBlock> block;
  // Set on a frame the interpreter's loop made in place (kPlain...), which holds nothing its
  // return must release or store.
  uint8_t plain_return = 0;
  static constexpr uint8_t kPlainChecked = 1;  // its caller ran checked at the invoke
  static constexpr uint8_t kPlainVoid = 2;     // its caller ran proven; the method is void
  static constexpr uint8_t kPlainValue = 3;    // its caller ran proven; the method returns a value
};

}  // namespace kv
