// The java/lang natives that the class library cannot write in Java: object identity and
// copies, class mirrors and the class relations, loading and instantiating classes by name,
// stack traces, the clocks, array copying, system properties and the memory figures and
// collection requests of Runtime, and arrays of a component class chosen at run time.
// Every argument is read with its kind check before any null test, in descriptor order.
// An allocation whose size the game decides (array clones, resources, reflective arrays)
// passes the heap-room test first; the arguments stay on the caller's operand stack meanwhile,
// so the caller's frames keep them alive through a collection.
#include "vm/javase/core_natives.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "vm/class_path.h"
#include "vm/exceptions.h"
#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/init.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

constexpr uint16_t kAccInterface = 0x0200;
constexpr uint16_t kAccAbstract = 0x0400;

// The memory figures games see: a fixed 32 MiB total, and a free amount that shrinks with the
// live object count but never below 2 MiB, so games that size caches from it keep working.
constexpr int64_t kReportedTotalMemory = 33'554'432;
constexpr uint64_t kBytesPerLiveObject = 64;
constexpr uint64_t kMaxReportedUse = 31'457'280;

// Runtime.gc requests closer together than this share one collection.
constexpr auto kMinGcInterval = std::chrono::milliseconds(100);

uint32_t class_of(const Vm& vm, ObjId object) { return heap_entry(vm.heap, object).cls; }

NativeOutcome mirror_or_null(Vm& vm, std::optional<uint32_t> cls) {
  return NativeOutcome::make_ref(cls ? class_mirror(vm, *cls) : 0);
}

NativeOutcome out_of_memory(Vm& vm, CallingThread& caller) {
  return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
}

// Payload bytes of an array of the class, as the array-creating instructions estimate them.
uint64_t array_estimate(const ClassInfo& array_class, uint32_t length) {
  uint64_t size = 4;
  switch (array_class.array_element) {
    case 'Z':
    case 'B': size = 1; break;
    case 'C':
    case 'S': size = 2; break;
    case 'J':
    case 'D': size = 8; break;
    default: break;
  }
  return saturating_mul(length, size);
}

// Whether a non-null element of src[from, from + count) does not fit the component class.
bool has_misfit_element(const Vm& vm, ObjId src, int32_t from, int32_t count, uint32_t component) {
  const ObjId* elements = heap_entry(vm.heap, src).data.elements<ObjId>();
  for (int32_t k = 0; k < count; ++k) {
    ObjId e = elements[from + k];
    if (e != 0 && !is_assignable(vm, class_of(vm, e), component)) return true;
  }
  return false;
}

}  // namespace

// java/lang/Object.getClass()Ljava/lang/Class;
NativeOutcome n_Object_getClass(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_ref(class_mirror(vm, class_of(vm, self)));
}

// java/lang/Object.hashCode()I
NativeOutcome n_Object_hashCode(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_int(int32_t(heap_entry(vm.heap, self).hash));
}

// java/lang/Object.clone()Ljava/lang/Object;
NativeOutcome n_Object_clone(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  const HeapEntry& e = heap_entry(vm.heap, self);
  if (e.data.is_array()) {
    // A copy doubles an array the game sized, so it passes the same room test as the array.
    if (!ensure_heap_room(vm, heap_entry(vm.heap, self).data.payload_bytes(), &caller.frames)) {
      return out_of_memory(vm, caller);
    }
    return NativeOutcome::make_ref(clone_object(vm, self));
  }
  uint32_t cls = e.cls;
  auto cloneable = vm.loaded.find("java/lang/Cloneable");
  if (cloneable != vm.loaded.end() && is_assignable(vm, cls, cloneable->second)) {
    if (!ensure_heap_room(vm, heap_entry(vm.heap, self).data.payload_bytes() + kObjectOverheadBytes, &caller.frames)) {
      return out_of_memory(vm, caller);
    }
    return NativeOutcome::make_ref(clone_object(vm, self));
  }
  return throw_outcome(vm, caller, "java/lang/CloneNotSupportedException", dotted(*class_at(vm, cls).name));
}

// java/lang/Class.getName()Ljava/lang/String;
NativeOutcome n_Class_getName(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  std::string name = dotted(*class_at(vm, class_index_of_mirror(vm, self)).name);
  return NativeOutcome::make_ref(make_string_utf8(vm, name));
}

// java/lang/Class.forName(Ljava/lang/String;)Ljava/lang/Class;
NativeOutcome n_Class_forName(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name = arg_ref(args, 0);
  if (name == 0) return throw_null_pointer(vm, caller);
  std::string given = string_text(vm, name);
  std::string internal = given;
  std::replace(internal.begin(), internal.end(), '.', '/');
  auto loaded = load_class(vm, internal);
  if (!loaded) {
    // A class that cannot be had for any reason (no file, a broken one, a missing superclass)
    // is not found: a game probing for a class catches ClassNotFoundException alone. When the
    // class is there but cannot load, the loader's own error (its text says why) is the cause.
    const LoadError& e = loaded.error();
    if (e.kind == LoadError::NotFound && e.message == internal) {
      return throw_outcome(vm, caller, "java/lang/ClassNotFoundException", given);
    }
    ObjId why = throw_load_error(vm, caller.frames, e);
    vm.pinned.push_back(why);  // making the second throwable may collect
    ObjId thrown = throw_new(vm, caller.frames, "java/lang/ClassNotFoundException", given);
    std::erase(vm.pinned, why);
    if (is_assignable(vm, heap_entry(vm.heap, thrown).cls, vm.throwable_class)) {
      instance_fields(vm.heap, thrown)[field_slot(vm, vm.throwable_class, "cause", "Ljava/lang/Throwable;")] =
          Value::make_ref(why);
    }
    return NativeOutcome::make_throw(thrown);
  }
  InitResult init = init_class(vm, caller.thread, caller.frames, *loaded);
  switch (init.kind) {
    case InitResult::Ready: return NativeOutcome::make_ref(class_mirror(vm, *loaded));
    case InitResult::InitFailed: return NativeOutcome::make_throw(init.throwable);
    case InitResult::ClinitPushed:
    case InitResult::InitElsewhere: break;
  }
  return NativeOutcome::make_retry();
}

// java/lang/Class.newInstance()Ljava/lang/Object;
NativeOutcome n_Class_newInstance(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  uint32_t cls = class_index_of_mirror(vm, self);
  const ClassInfo& info = class_at(vm, cls);
  if ((info.access_flags & (kAccInterface | kAccAbstract)) || info.is_array()) {
    return throw_outcome(vm, caller, "java/lang/InstantiationException", dotted(*info.name));
  }
  InitResult init = init_class(vm, caller.thread, caller.frames, cls);
  switch (init.kind) {
    case InitResult::Ready: break;
    case InitResult::InitFailed: return NativeOutcome::make_throw(init.throwable);
    case InitResult::ClinitPushed:
    case InitResult::InitElsewhere: return NativeOutcome::make_retry();
  }
  // Only the class's own no-argument constructor counts, whatever its access.
  MemberId init_id = member_id(vm, "<init>", "()V");
  const ClassInfo& ready = class_at(vm, cls);
  auto ctor = ready.method_map.find(init_id);
  if (ctor == ready.method_map.end()) {
    return throw_outcome(vm, caller, "java/lang/InstantiationException", dotted(*ready.name));
  }
  MethodRef method = ready.methods[ctor->second];
  ObjId object = alloc_object(vm, cls);
  // The platform learns of every instance before its constructor runs (the game slots of a
  // combined jar are started this way).
  if (vm.platform_state) vm.platform_state->instance_made(vm, cls, object);
  Value result = Value::make_ref(object);
  return NativeOutcome::make_invoke(std::move(method), {result}, result);
}

// java/lang/Class.isInstance(Ljava/lang/Object;)Z
NativeOutcome n_Class_isInstance(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId object = arg_ref(args, 1);
  if (self == 0) return throw_null_pointer(vm, caller);
  if (object == 0) return NativeOutcome::make_bool(false);
  return NativeOutcome::make_bool(is_assignable(vm, class_of(vm, object), class_index_of_mirror(vm, self)));
}

// java/lang/Class.isAssignableFrom(Ljava/lang/Class;)Z
NativeOutcome n_Class_isAssignableFrom(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId other = arg_ref(args, 1);
  if (self == 0 || other == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_bool(
      is_assignable(vm, class_index_of_mirror(vm, other), class_index_of_mirror(vm, self)));
}

// java/lang/Class.isInterface()Z
NativeOutcome n_Class_isInterface(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_bool(class_at(vm, class_index_of_mirror(vm, self)).is_interface());
}

// java/lang/Class.isArray()Z
NativeOutcome n_Class_isArray(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_bool(class_at(vm, class_index_of_mirror(vm, self)).is_array());
}

// java/lang/Class.getComponentType()Ljava/lang/Class;
NativeOutcome n_Class_getComponentType(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  const ClassInfo& info = class_at(vm, class_index_of_mirror(vm, self));
  if (!info.is_array()) return NativeOutcome::make_ref(0);
  if (info.array_element == 'L') return mirror_or_null(vm, info.component);
  return mirror_or_null(vm, primitive_class(vm, info.array_element));
}

// java/lang/Class.getSuperclass()Ljava/lang/Class;
NativeOutcome n_Class_getSuperclass(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  const ClassInfo& info = class_at(vm, class_index_of_mirror(vm, self));
  if (info.is_interface()) return NativeOutcome::make_ref(0);
  return mirror_or_null(vm, info.super);
}

// java/lang/Class.getResourceBytes(Ljava/lang/String;)[B
NativeOutcome n_Class_getResourceBytes(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name = arg_ref(args, 0);
  if (name == 0) return NativeOutcome::make_ref(0);
  auto bytes = find_resource(vm.class_path, string_text(vm, name));
  if (!bytes) return NativeOutcome::make_ref(0);
  // The jar decides the size, so the copy passes the room test like any game-sized array.
  if (bytes->size() > size_t(INT32_MAX) || !ensure_heap_room(vm, bytes->size(), &caller.frames)) {
    return out_of_memory(vm, caller);
  }
  ObjId array = alloc_array(vm, vm.byte_array_class, bytes->size());
  if (!bytes->empty()) {
    std::memcpy(heap_entry(vm.heap, array).data.elements<uint8_t>(), bytes->data(), bytes->size());
  }
  return NativeOutcome::make_ref(array);
}

// java/lang/Throwable.fillInStackTrace()Ljava/lang/Throwable;
NativeOutcome n_Throwable_fillInStackTrace(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  ObjId trace = build_backtrace(vm, caller.frames, self);
  set_field(vm, self, vm.throwable_backtrace_slot, Value::make_ref(trace));
  return NativeOutcome::make_ref(self);
}

// java/lang/System.currentTimeMillis()J
NativeOutcome n_System_currentTimeMillis(Vm&, CallingThread&, std::span<const Value>) {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return NativeOutcome::make_long(0);
  return NativeOutcome::make_long(
      int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count()));
}

// java/lang/System.nanoTime()J
NativeOutcome n_System_nanoTime(Vm& vm, CallingThread&, std::span<const Value>) {
  auto elapsed = Clock::now() - vm.started_at;
  return NativeOutcome::make_long(int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
}

// java/lang/System.arraycopy(Ljava/lang/Object;ILjava/lang/Object;II)V
NativeOutcome n_System_arraycopy(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId src = arg_ref(args, 0);
  int32_t src_pos = arg_int(args, 1);
  ObjId dest = arg_ref(args, 2);
  int32_t dest_pos = arg_int(args, 3);
  int32_t length = arg_int(args, 4);
  if (src == 0 || dest == 0) return throw_null_pointer(vm, caller);

  const HeapEntry* s = array_entry(vm.heap, src);
  const HeapEntry* d = array_entry(vm.heap, dest);
  if (!s || !d || s->data.kind() != d->data.kind()) {
    return throw_outcome(vm, caller, "java/lang/ArrayStoreException", "arraycopy: type mismatch");
  }
  if (src_pos < 0 || dest_pos < 0 || length < 0 || int64_t(src_pos) + length > int64_t(s->data.length()) ||
      int64_t(dest_pos) + length > int64_t(d->data.length())) {
    return throw_outcome(vm, caller, "java/lang/ArrayIndexOutOfBoundsException",
                         "arraycopy: last source index out of bounds");
  }
  if (length == 0) return NativeOutcome::make_return();

  DataKind kind = s->data.kind();
  if (kind == DataKind::Ref) {
    uint32_t from = class_at(vm, s->cls).component;
    uint32_t to = class_at(vm, d->cls).component;
    // Every element is checked before anything moves, so a failed copy leaves dest as it was.
    if (!is_assignable(vm, from, to) && has_misfit_element(vm, src, src_pos, length, to)) {
      return throw_outcome(vm, caller, "java/lang/ArrayStoreException");
    }
  }
  // memmove gives the copy-through-a-temporary result for overlapping ranges of one array.
  size_t unit = element_bytes(kind);
  HeapEntry& target = heap_entry(vm.heap, dest);
  const HeapEntry& source = heap_entry(vm.heap, src);
  std::memmove(target.data.elements<uint8_t>() + size_t(dest_pos) * unit,
               source.data.elements<uint8_t>() + size_t(src_pos) * unit, size_t(length) * unit);
  return NativeOutcome::make_return();
}

// java/lang/System.identityHashCode(Ljava/lang/Object;)I
NativeOutcome n_System_identityHashCode(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId object = arg_ref(args, 0);
  if (object == 0) return NativeOutcome::make_int(0);
  return NativeOutcome::make_int(int32_t(heap_entry(vm.heap, object).hash));
}

// java/lang/System.getProperty(Ljava/lang/String;)Ljava/lang/String;
NativeOutcome n_System_getProperty(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId key = arg_ref(args, 0);
  if (key == 0) return throw_null_pointer(vm, caller);
  auto it = vm.properties.find(string_text(vm, key));
  if (it == vm.properties.end()) return NativeOutcome::make_ref(0);
  return NativeOutcome::make_ref(make_string_utf8(vm, it->second));
}

// java/lang/Runtime.freeMemory()J
NativeOutcome n_Runtime_freeMemory(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  if (arg_ref(args, 0) == 0) return throw_null_pointer(vm, caller);
  uint64_t used = std::min(saturating_mul(vm.heap.live_objects, kBytesPerLiveObject), kMaxReportedUse);
  return NativeOutcome::make_long(kReportedTotalMemory - int64_t(used));
}

// java/lang/Runtime.totalMemory()J
NativeOutcome n_Runtime_totalMemory(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  if (arg_ref(args, 0) == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_long(kReportedTotalMemory);
}

// java/lang/Runtime.gc()V
NativeOutcome n_Runtime_gc(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  if (arg_ref(args, 0) == 0) return throw_null_pointer(vm, caller);
  // Games call gc() every frame; collecting each time would cost more than the frame.
  if (Clock::now() - vm.last_gc < kMinGcInterval) return NativeOutcome::make_return();
  run_collection(vm, &caller.frames);
  return NativeOutcome::make_return();
}

// java/lang/Runtime.exit0(I)V
NativeOutcome n_Runtime_exit0(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  int32_t status = arg_int(args, 1);
  if (self == 0) return throw_null_pointer(vm, caller);
  vm.exit_request = status;
  return NativeOutcome::make_halt();
}

// java/lang/reflect/Array.newArray(Ljava/lang/Class;I)Ljava/lang/Object;
NativeOutcome n_Array_newArray(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId component = arg_ref(args, 0);
  int32_t length = arg_int(args, 1);
  if (component == 0) return throw_null_pointer(vm, caller);
  uint32_t cls = class_index_of_mirror(vm, component);
  std::string name = *class_at(vm, cls).name;

  std::string array_name;
  std::optional<char> primitive = primitive_descriptor(name);
  if (primitive && primitive_class(vm, *primitive) == cls) {
    if (*primitive == 'V') return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", "void");
    array_name = std::string("[") + *primitive;
  } else if (name.starts_with('[')) {
    array_name = "[" + name;
  } else {
    array_name = "[L" + name + ";";
  }
  auto array_class = load_class(vm, array_name);
  if (!array_class) return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", array_name);

  // The Java callers reject negative lengths; a direct caller gets what newarray would give.
  if (length < 0) {
    return throw_outcome(vm, caller, "java/lang/NegativeArraySizeException", std::to_string(length));
  }
  if (!ensure_heap_room(vm, array_estimate(class_at(vm, *array_class), uint32_t(length)), &caller.frames)) {
    return out_of_memory(vm, caller);
  }
  return NativeOutcome::make_ref(alloc_array(vm, *array_class, size_t(length)));
}

}  // namespace kv
