/*
 * Turns native tables into the map from signature to function, and gives natives their shared ways
 * to read arguments and to raise Java exceptions. Tables are entered in the order given, so their
 * order decides which function a repeated signature ends up with. The typed argument readers all
 * pass through native_arg, which checks the position before the value's kind is looked at.
 */
#include "vm/native.h"

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/vm.h"

namespace kv {

void add_native_rows(NativeMap& map, std::span<const NativeRow> rows) {
  for (const NativeRow& row : rows) {
    // The row holds only a view, so the key is copied into a string the map owns. Skipping a null
    // function also means such a row cannot remove an earlier native of the same key.
    if (row.fn) map.insert_or_assign(std::string(row.signature), row.fn);
  }
}

void add_native_rows(NativeMap& map, std::span<const NativeEntry> rows) {
  for (const NativeEntry& row : rows) {
    if (row.fn) map.insert_or_assign(row.signature, row.fn);
  }
}

NativeMap build_native_map(std::span<const std::span<const NativeRow>> tables) {
  // This sum is an upper bound that avoids rehashing while filling: two tables of 3 rows sharing
  // one key reserve room for 6 and enter 5.
  size_t rows = 0;
  for (std::span<const NativeRow> table : tables) rows += table.size();
  NativeMap map;
  map.reserve(rows);
  for (std::span<const NativeRow> table : tables) add_native_rows(map, table);
  return map;
}

// The reference points into the caller's argument storage and is valid only as long as that is.
// With 2 arguments, position 2 is already fatal.
const Value& native_arg(std::span<const Value> args, size_t position) {
  if (position >= args.size()) {
    fatal("native argument " + std::to_string(position) + " missing: " + std::to_string(args.size()) +
          " passed");
  }
  return args[position];
}

int32_t arg_int(std::span<const Value> args, size_t position) { return as_int(native_arg(args, position)); }

int64_t arg_long(std::span<const Value> args, size_t position) { return as_long(native_arg(args, position)); }

float arg_float(std::span<const Value> args, size_t position) { return as_float(native_arg(args, position)); }

double arg_double(std::span<const Value> args, size_t position) { return as_double(native_arg(args, position)); }

ObjId arg_ref(std::span<const Value> args, size_t position) { return as_ref(native_arg(args, position)); }

NativeOutcome throw_outcome(Vm& vm, CallingThread& caller, std::string_view class_name,
                            std::optional<std::string_view> message) {
  return NativeOutcome::make_throw(throw_new(vm, caller.frames, class_name, message));
}

NativeOutcome throw_null_pointer(Vm& vm, CallingThread& caller) {
  return throw_outcome(vm, caller, "java/lang/NullPointerException");
}

}  // namespace kv
