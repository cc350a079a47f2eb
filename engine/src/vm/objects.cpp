/*
 * Creates instances and arrays from what the class table records, and reads or writes instance
 * fields through one shared check. Class mirrors are built on top of these services: a mirror is
 * an ordinary instance with the class index stored in one int field, which gives the way back from
 * mirror to class.
 */
#include "vm/objects.h"

#include <string>

#include "vm/fatal.h"
#include "vm/heap.h"
#include "vm/vm.h"

namespace kv {

namespace {

// The kind is tested first because fields() and a slot count make sense only for an instance.
const Value& field_at(const HeapEntry& e, size_t slot) {
  if (e.data.kind() != DataKind::Instance) fatal("field access on array");
  if (slot >= e.data.length()) {
    fatal("field slot out of range: " + std::to_string(slot) + " of " + std::to_string(e.data.length()));
  }
  return e.data.fields()[slot];
}

}  // namespace

ObjId alloc_object(Vm& vm, uint32_t cls) {
  const ClassInfo& info = class_at(vm, cls);
  return heap_alloc_instance(vm.heap, cls, info.instance_template);
}

ObjId alloc_array(Vm& vm, uint32_t array_cls, size_t length) {
  const ClassInfo& info = class_at(vm, array_cls);
  if (!info.is_array()) fatal("not an array class");
  // This must precede the narrowing to uint32_t below, where a length of 2^32 + 1 would become 1.
  if (length > size_t(INT32_MAX)) fatal("array length out of range: " + std::to_string(length));
  return heap_alloc_array(vm.heap, array_cls, array_kind(info.array_element), uint32_t(length));
}

Value get_field(const Vm& vm, ObjId object, size_t slot) {
  return field_at(heap_entry(vm.heap, object), slot);
}

void set_field(Vm& vm, ObjId object, size_t slot, const Value& value) {
  HeapEntry& e = heap_entry(vm.heap, object);
  // The entry was obtained as non-const, so casting away the const that field_at adds is legal and
  // lets reads and writes share its checks.
  const_cast<Value&>(field_at(e, slot)) = value;
}

ObjId class_mirror(Vm& vm, uint32_t cls) {
  if (ObjId cached = class_at(vm, cls).mirror; cached != 0) return cached;
  ObjId mirror = alloc_object(vm, vm.class_class);
  set_field(vm, mirror, vm.class_vm_class_slot, Value::make_int(int32_t(cls)));
  // The cache is set only after the index is stored, so a cached mirror can be mapped back. The
  // class is looked up afresh, with no reference held across the allocation.
  class_at(vm, cls).mirror = mirror;
  return mirror;
}

uint32_t class_index_of_mirror(const Vm& vm, ObjId mirror) {
  // The index was stored as an int32_t; casting back to uint32_t restores the same 32 bits, even
  // above INT32_MAX.
  return uint32_t(as_int(get_field(vm, mirror, vm.class_vm_class_slot)));
}

}  // namespace kv
