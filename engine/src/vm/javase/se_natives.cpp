/*
 * Answers two small queries of the class library, the class object for a primitive keyword and the
 * length of an array, and hands native code a copy of a byte[]. Each function tests its handle for
 * null before using it, and none keeps state between calls.
 */
#include "vm/javase/se_natives.h"

#include "vm/heap.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

NativeOutcome n_Class_getPrimitiveClass(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name = arg_ref(args, 0);
  if (name == 0) return throw_null_pointer(vm, caller);
  auto ch = primitive_descriptor(string_text(vm, name));
  // An unknown keyword gives a Java null and no exception, as does one without a synthetic class
  // below.
  if (!ch) return NativeOutcome::make_ref(0);
  auto cls = primitive_class(vm, *ch);
  return NativeOutcome::make_ref(cls ? class_mirror(vm, *cls) : 0);
}

NativeOutcome n_Array_getLength(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId array = arg_ref(args, 0);
  if (array == 0) return throw_null_pointer(vm, caller);
  const HeapEntry& e = heap_entry(vm.heap, array);
  if (!e.data.is_array()) return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", "Argument is not an array");
  return NativeOutcome::make_int(static_cast<int32_t>(e.data.length()));
}

std::optional<std::vector<uint8_t>> object_bytes(const Vm& vm, ObjId object) {
  if (object == 0) return std::nullopt;
  const HeapEntry& e = heap_entry(vm.heap, object);
  if (e.data.kind() != DataKind::Byte) return std::nullopt;
  const uint8_t* bytes = e.data.elements<uint8_t>();
  return std::vector<uint8_t>(bytes, bytes + e.data.length());
}

}  // namespace kv
