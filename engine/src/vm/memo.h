// The memo pass: results of static methods that build a String from at most two small integer
// arguments and the static fields of their own class are cached per method. A cached result
// is valid only while the static fields the method reads keep their values; the table keeps a
// snapshot of those fields from the call that installed it and compares it before every hit.
// Invariants: the cache only ever holds results computed under the current snapshot (a call
// that began under another generation stores nothing); every cached String and every array
// recorded by identity is a collection root while it is cached. Only the session thread uses
// the tables; the borrow guard turns a nested exclusive use into a fatal error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vm/heap.h"
#include "vm/value.h"

namespace kv {

struct Vm;
struct Frame;
struct ClassFile;
struct Member;
struct FieldInfo;

// What a snapshot holds of one dependency.
struct MemoSnapshotEntry {
  enum Kind : uint8_t { ArrayCopy, Scalar, Identity };
  Kind kind = Scalar;
  DataKind element = DataKind::Int;  // ArrayCopy
  uint32_t length = 0;               // ArrayCopy: elements
  std::vector<uint8_t> bytes;        // ArrayCopy: the elements as stored
  Value scalar;                      // Scalar: Int, Long, Float, Double or a null Ref
  ObjId identity = 0;                // Identity: a read-only array nothing else references
};
using MemoSnapshot = std::vector<MemoSnapshotEntry>;

// The pending memo call a frame carries from the miss of its caller's invokestatic to its
// return: the key and either a fresh snapshot or the generation the call began under.
struct MemoCall {
  uint64_t key = 0;
  std::variant<MemoSnapshot, uint32_t> basis;
};

inline constexpr size_t kMemoCacheLimit = 65'536;
// Snapshots copy at most this many bytes' worth of elements, counted as 8 bytes an element.
inline constexpr uint64_t kMemoSnapshotLimit = 4'194'304;

struct MemoTable {
  std::vector<size_t> dependencies;   // static-field slots of the declaring class, first use first
  std::vector<size_t> lazy;           // indices into dependencies made sure of by a lazy initialiser
  std::vector<uint8_t> read_only;     // per dependency: 1 for a private static array only ever read
  uint8_t parameters = 0;             // 0, 1 or 2 Int arguments
  int32_t borrow = 0;                 // shared uses, or -1 while in exclusive use
  std::optional<MemoSnapshot> snapshot;
  std::unordered_map<uint64_t, ObjId> cache;
  uint32_t generation = 0;
};

// Whether the method may be memoised: a table when it qualifies, else nothing.
std::optional<MemoTable> memo_analyse(const ClassFile& cf, const std::vector<FieldInfo>& fields,
                                      const Member& method, std::string_view descriptor);

// Whether every getstatic of the field in the class file's code is only followed by reads of
// its elements or length (or a null test), so the array never escapes the class's code.
bool field_only_read(const ClassFile& cf, std::string_view class_name, std::string_view field_name,
                     std::string_view field_descriptor);

struct MemoProbe {
  bool hit = false;                 // the result was pushed and the caller's pc moved past the call
  std::optional<MemoCall> call;     // on a miss: what the callee's return needs to store its result
};

// Before an invokestatic of a method with a table; `caller` holds the arguments on top.
MemoProbe memo_lookup(Vm& vm, Frame& caller, uint32_t cls, MemoTable& table);
// When the frame carrying `call` returns `result`; `frames` are the thread's frames without it.
void memo_store(Vm& vm, std::span<const Frame> frames, uint32_t cls, MemoTable& table, MemoCall call,
                const Value& result);
bool memo_deps_unchanged(const Vm& vm, uint32_t cls, const MemoTable& table, const MemoSnapshot& snapshot);

// The handles a table keeps alive: its cached Strings and the arrays recorded by identity.
void memo_roots(const MemoTable& table, std::vector<ObjId>& out);

}  // namespace kv
