// One method call in progress on a green thread. A thread's frames are a vector, bottom first;
// the last frame runs. A calling frame's pc stays on its invoke instruction while the callee
// runs; the return moves it past the instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "vm/class.h"
#include "vm/memo.h"
#include "vm/value.h"

namespace kv {

// A frame's operand stack: its values up to the depth, in storage that keeps its slots when
// the depth goes down. The interpreter runs a frame on the whole storage (sized to the
// method's max_stack once) and only sets the depth when it leaves, so calls and returns never
// write or free the slots above it. Everything else sees a vector of the values up to the
// depth; the slots above it are never read.
class ValueStack {
 public:
  ValueStack() = default;
  ValueStack(std::vector<Value> values) : buf_(std::move(values)), size_(buf_.size()) {}
  ValueStack(std::initializer_list<Value> values) : buf_(values), size_(buf_.size()) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return buf_.capacity(); }
  Value* data() { return buf_.data(); }
  const Value* data() const { return buf_.data(); }
  Value* begin() { return buf_.data(); }
  Value* end() { return buf_.data() + size_; }
  const Value* begin() const { return buf_.data(); }
  const Value* end() const { return buf_.data() + size_; }
  Value& operator[](size_t i) { return buf_.data()[i]; }
  const Value& operator[](size_t i) const { return buf_.data()[i]; }
  Value& back() { return buf_.data()[size_ - 1]; }
  const Value& back() const { return buf_.data()[size_ - 1]; }

  void push_back(const Value& v) {
    if (size_ == buf_.size()) {
      buf_.push_back(v);
    } else {
      buf_.data()[size_] = v;
    }
    ++size_;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  // Values added by lengthening are Int(0), as a vector's would be.
  void resize(size_t n) {
    if (n > buf_.size()) buf_.resize(n);
    for (size_t i = size_; i < n; ++i) buf_.data()[i] = Value();
    size_ = n;
  }

  // The interpreter's side: slots in storage, and setting the depth within them.
  size_t room() const { return buf_.size(); }
  void make_room(size_t n) {
    if (buf_.size() < n) buf_.resize(n);
  }
  void reserve_room(size_t n) { buf_.reserve(n); }
  void set_depth(size_t n) { size_ = n; }
  std::vector<Value>& storage() { return buf_; }

 private:
  std::vector<Value> buf_;
  size_t size_ = 0;
};

// Spare locals and operand-stack storage for new frames. Storage moves between a frame and
// the pool by swapping, so a call and its return allocate nothing once the pool has storage
// of the sizes the program uses.
struct FramePools {
  static constexpr size_t kMax = 512;           // spare vectors of each kind kept
  static constexpr size_t kMaxCapacity = 1024;  // larger storage is freed, not kept

  std::vector<std::vector<Value>> values;
  std::vector<std::vector<Value>> stacks;

  // Into an empty vector.
  void take(std::vector<Value>& v) {
    if (!values.empty()) {
      v.swap(values.back());
      values.pop_back();
    }
  }
  // Operand-stack storage keeps its slots.
  void take(ValueStack& stack) {
    if (!stacks.empty()) {
      stack.storage().swap(stacks.back());
      stacks.pop_back();
    }
    stack.set_depth(0);
  }
  void give_back(std::vector<Value>& v) {
    if (values.size() < kMax && v.capacity() >= 1 && v.capacity() <= kMaxCapacity) {
      v.clear();
      values.emplace_back().swap(v);
    } else {
      std::vector<Value>().swap(v);
    }
  }
  void give_back(ValueStack& stack) {
    std::vector<Value>& v = stack.storage();
    if (stacks.size() < kMax && v.capacity() >= 1 && v.capacity() <= kMaxCapacity) {
      stacks.emplace_back().swap(v);
    } else {
      std::vector<Value>().swap(v);
    }
    stack.set_depth(0);
  }
};

struct Frame {
  // Provided, so that a frame made in place sets its members one by one: value-initialising
  // an aggregate this size clears it with a string instruction that costs more than a call.
  Frame() {}

  std::vector<Value> locals;  // a long or double takes its slot and a Top slot after it
  ValueStack stack;           // a long or double is one entry
  std::optional<uint32_t> initialising;  // set on a frame running a class's <clinit>
  std::optional<Value> result_override;
  // The running method and its code. Methods live as long as their class (classes are never
  // unloaded), so the call path keeps plain pointers and counts no references; a frame made
  // for a method that no class holds (make_frame) keeps it alive in `owner`.
  MethodInfo* method = nullptr;
  const Code* code = nullptr;
  MethodRef owner;
  size_t pc = 0;
  std::unique_ptr<MemoCall> memo_call;  // the pending memo call of an invokestatic miss
  ObjId monitor = 0;  // entered because the method is synchronized
  // Value slots counted for this frame and every frame below it on its thread (see
  // frame_cost); the top frame's figure is what the thread's frames hold.
  uint64_t depth_slots = 0;
};

}  // namespace kv
