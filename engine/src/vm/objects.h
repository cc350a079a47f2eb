// Object services shared by the core and the natives: instances and arrays of a class, field
// slots by index, and the java/lang/Class object (mirror) of a class. None of these collects
// garbage; the allocations a game asks for pass ensure_heap_room (gc.h) first.
// A class has at most one mirror, cached in its ClassInfo and kept for the life of the
// machine (the class table is a collection root).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/value.h"

namespace kv {

struct Vm;

// An instance with the class's field template; no constructor, no class initialisation.
ObjId alloc_object(Vm& vm, uint32_t cls);
// A zero-filled array of the array class's element kind; a non-array class is the fatal
// "not an array class", a length beyond a Java int a fatal error too.
ObjId alloc_array(Vm& vm, uint32_t array_cls, size_t length);

// Instance field slots by index; an array is the fatal "field access on array", a slot beyond
// the object's fields the fatal "field slot out of range".
Value get_field(const Vm& vm, ObjId object, size_t slot);
void set_field(Vm& vm, ObjId object, size_t slot, const Value& value);

ObjId class_mirror(Vm& vm, uint32_t cls);
uint32_t class_index_of_mirror(const Vm& vm, ObjId mirror);

}  // namespace kv
