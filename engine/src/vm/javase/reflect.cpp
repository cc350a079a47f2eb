// The reflection natives: method lookup by name and parameter types, the declared fields of a
// class, Method.invoke and Field.get. The Method and Field objects are made without running a
// constructor and their fields are filled and read back by name; the natives keep nothing
// between calls. Access is never checked, and an exception of an invoked method reaches the
// caller of invoke unwrapped: the invoked method simply runs as a frame above it.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vm/fatal.h"
#include "vm/heap.h"
#include "vm/init.h"
#include "vm/invoke.h"
#include "vm/javase/se_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

// Keeps the low twelve bits of the access flags for the Java-visible modifiers of methods and
// fields, so 0x1001 becomes 0x0001.
constexpr uint16_t kModifierBits = 0x0FFF;

// The boxing table: a primitive, its wrapper and the parameter types its value widens to.
struct Box {
  // Doubles as the one-character descriptor of the wrapper's value field: callers make a
  // string_view of length 1 on this member, which stays valid because the table is static.
  char primitive;
  std::string_view wrapper;
  // Begins with the primitive itself, followed by the types Java widens it to. Byte does not list
  // C, since byte to char is no widening conversion.
  std::string_view accepts;
};

// Both lookups below scan the rows and stop at the first hit, so each primitive and each wrapper
// must have one row only.
constexpr Box kBoxes[] = {
    {'Z', "java/lang/Boolean", "Z"},      {'B', "java/lang/Byte", "BSIJFD"},
    {'C', "java/lang/Character", "CIJFD"}, {'S', "java/lang/Short", "SIJFD"},
    {'I', "java/lang/Integer", "IJFD"},   {'J', "java/lang/Long", "JFD"},
    {'F', "java/lang/Float", "FD"},       {'D', "java/lang/Double", "D"},
};

const Box* box_of_primitive(char c) {
  for (const Box& b : kBoxes) {
    if (b.primitive == c) return &b;
  }
  // Null is how n_Field_get learns that a descriptor starting with L or [ holds a reference that
  // needs no boxing.
  return nullptr;
}

const Box* box_of_wrapper(std::string_view class_name) {
  for (const Box& b : kBoxes) {
    if (b.wrapper == class_name) return &b;
  }
  // An object of any other class has no row, which convert_argument turns into a type mismatch for
  // a primitive parameter.
  return nullptr;
}

uint32_t class_of(const Vm& vm, ObjId object) { return heap_entry(vm.heap, object).cls; }

// Fields of reflection objects and wrappers, found in the object's own class by name and
// descriptor; a missing field (or an array in place of the object) is fatal.
size_t slot_of(Vm& vm, ObjId object, std::string_view name, std::string_view descriptor) {
  if (heap_entry(vm.heap, object).data.is_array()) fatal("field access on array");
  return field_slot(vm, class_of(vm, object), name, descriptor);
}

// The slot is searched for again on each access, so the order of the fields in the Java class does
// not matter, but their names and descriptors must match the text given here.
Value read_field(Vm& vm, ObjId object, std::string_view name, std::string_view descriptor) {
  return get_field(vm, object, slot_of(vm, object, name, descriptor));
}

void write_field(Vm& vm, ObjId object, std::string_view name, std::string_view descriptor, const Value& v) {
  set_field(vm, object, slot_of(vm, object, name, descriptor), v);
}

// The class named by a primitive keyword whose synthetic class is cls itself.
std::optional<char> primitive_of(Vm& vm, uint32_t cls) {
  // The name alone does not decide, since an ordinary class could also be called int; only the
  // index of the synthetic class settles it.
  std::optional<char> ch = primitive_descriptor(*class_at(vm, cls).name);
  if (ch && primitive_class(vm, *ch) == cls) return ch;
  return std::nullopt;
}

// The parameter descriptors of a method descriptor, one text each ("I", "[J", "Ljava/a/B;").
std::vector<std::string_view> parameter_types(std::string_view descriptor) {
  std::vector<std::string_view> out;
  // Starts behind the opening parenthesis. "(I[JLa/B;)V" yields "I", "[J" and "La/B;". The results
  // are views into the descriptor, which must outlive them.
  size_t i = 1;
  while (i < descriptor.size() && descriptor[i] != ')') {
    size_t start = i;
    while (i < descriptor.size() && descriptor[i] == '[') ++i;
    if (i < descriptor.size() && descriptor[i] == 'L') {
      // The semicolon belongs to the type. If it is missing the rest of the text is taken, so the
      // loop still ends.
      size_t end = descriptor.find(';', i);
      i = end == std::string_view::npos ? descriptor.size() : end + 1;
    } else {
      // A primitive takes one character. When brackets run up to the end of the text this steps
      // one past it, and substr cuts the length back.
      ++i;
    }
    out.push_back(descriptor.substr(start, i - start));
  }
  return out;
}

// The first character of the return type, every class and array type given as L.
char return_kind(std::string_view descriptor) {
  size_t close = descriptor.find(')');
  // A descriptor without a return type reads as void.
  if (close == std::string_view::npos || close + 1 >= descriptor.size()) return 'V';
  char c = descriptor[close + 1];
  // "()[J" gives L and "()J" gives J; a class type already starts with L.
  return c == '[' ? 'L' : c;
}

// The references of an Object[] or Class[]; null or an array of another kind reads as empty.
std::vector<ObjId> reference_elements(Vm& vm, ObjId array) {
  std::vector<ObjId> out;
  if (array == 0) return out;
  const HeapEntry& e = heap_entry(vm.heap, array);
  // An int[] or a plain object ends here, so callers see it as no elements, just like null.
  if (e.data.kind() != DataKind::Ref) return out;
  // The ids are copied, so the caller can go through them without holding a pointer into the
  // array.
  out.assign(e.data.elements<ObjId>(), e.data.elements<ObjId>() + e.data.length());
  return out;
}

bool matches(const MethodInfo& m, std::string_view name, std::string_view params) {
  // The params text carries both parentheses, so a prefix test compares the whole parameter list:
  // "(I)" fits "(I)V" but not "(IJ)V". The return type plays no part. Names starting with < are
  // refused, which keeps constructors and class initialisers out of reflection.
  return *m.name == name && !name.starts_with('<') && std::string_view(*m.descriptor).starts_with(params);
}

// The first method of the class's own list that matches, optionally only a public one.
MethodRef find_in(const ClassInfo& c, std::string_view name, std::string_view params, bool public_only) {
  // When several methods differ only in their return type, the order of the list decides which one
  // is found.
  for (const MethodRef& m : c.methods) {
    if (public_only && !(m->access_flags & kAccPublic)) continue;
    if (matches(*m, name, params)) return m;
  }
  return nullptr;
}

// The interface part of a public lookup: every interface of the class and its superclasses,
// each examined once, in the order a stack of classes yields them.
MethodRef find_in_interfaces(Vm& vm, uint32_t cls, std::string_view name, std::string_view params) {
  // The superclass is pushed last and popped first, so the interfaces of the whole superclass
  // chain are looked at before the superinterfaces of the interfaces found on the way.
  std::vector<uint32_t> stack{cls};
  std::vector<uint32_t> examined;
  while (!stack.empty()) {
    uint32_t c = stack.back();
    stack.pop_back();
    const ClassInfo& info = class_at(vm, c);
    for (uint32_t i : info.interfaces) {
      if (std::find(examined.begin(), examined.end(), i) != examined.end()) continue;
      // Marked before its own superinterfaces are followed, so an interface reached by two paths
      // is neither searched nor pushed twice.
      examined.push_back(i);
      if (MethodRef m = find_in(class_at(vm, i), name, params, false)) return m;
      stack.push_back(i);
    }
    if (info.super) stack.push_back(*info.super);
  }
  return nullptr;
}

std::optional<size_t> index_in_class(const ClassInfo& c, const MethodInfo& m) {
  for (size_t k = 0; k < c.methods.size(); ++k) {
    // Compares addresses, not names, so m must be the very record held in this class's list. The
    // index becomes the slot of a Method object, with which n_Method_invoke finds the method
    // again.
    if (c.methods[k].get() == &m) return k;
  }
  return std::nullopt;
}

NativeOutcome illegal_argument(Vm& vm, CallingThread& caller, std::string_view message) {
  return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", message);
}

// Readies a class for a static access: Retry while its initialiser runs, Throw when it failed.
std::optional<NativeOutcome> initialise(Vm& vm, CallingThread& caller, uint32_t cls) {
  // An empty result means the caller may go on; any outcome must be returned at once without
  // touching the statics.
  InitResult init = init_class(vm, caller.thread, caller.frames, cls);
  switch (init.kind) {
    case InitResult::Ready: return std::nullopt;
    case InitResult::InitFailed: return NativeOutcome::make_throw(init.throwable);
    // In both cases the class is not ready yet, and leaving the switch turns them into the Retry.
    case InitResult::ClinitPushed:
    case InitResult::InitElsewhere: break;
  }
  return NativeOutcome::make_retry();
}

// One argument of Method.invoke converted for its parameter type, or the exception's outcome.
struct Converted {
  // Counts only while failure is empty; a reference that fails its type check has already been
  // stored here.
  Value value;
  std::optional<NativeOutcome> failure;
};

Converted convert_argument(Vm& vm, CallingThread& caller, ObjId arg, std::string_view type) {
  Converted out;
  // The type is never empty, because parameter_types takes at least one character for each entry.
  if (type[0] == 'L' || type[0] == '[') {
    out.value = Value::make_ref(arg);
    // Null fits every reference parameter, so its class is not even loaded.
    if (arg == 0) return out;
    // Classes are loaded by bare name and arrays by full descriptor: "Ljava/a/B;" has ten
    // characters, of which the eight from index 1 give "java/a/B", while "[J" is used as it
    // stands.
    std::string name(type[0] == 'L' ? type.substr(1, type.size() - 2) : type);
    auto cls = load_class(vm, name);
    if (!cls) {
      out.failure = illegal_argument(vm, caller, "no class " + name);
    } else if (!is_assignable(vm, class_of(vm, arg), *cls)) {
      out.failure = illegal_argument(vm, caller, "argument type mismatch");
    }
    return out;
  }
  // Null for a primitive parameter is treated like an object that is no wrapper, so it gives
  // IllegalArgumentException and not NullPointerException.
  const Box* box = arg == 0 ? nullptr : box_of_wrapper(*class_at(vm, class_of(vm, arg)).name);
  char want = type[0];
  if (!box || box->accepts.find(want) == std::string_view::npos) {
    out.failure = illegal_argument(vm, caller, "argument type mismatch");
    return out;
  }
  // The field is read under the wrapper's own primitive, not the wanted type: a Byte passed for a
  // J parameter is read as B and widened below.
  Value raw = read_field(vm, arg, "value", std::string_view(&box->primitive, 1));
  switch (want) {
    // Float and Double do not accept J, so whatever is not a Long here is held as an int.
    case 'J':
      out.value = raw.tag == ValueTag::Long ? raw : Value::make_long(as_int(raw));
      break;
    // A Double was refused above, which leaves Float, Long and the int kinds. A long or int may
    // lose low digits, as in Java: 16777217 becomes 16777216.
    case 'F':
      if (raw.tag == ValueTag::Float) out.value = raw;
      else if (raw.tag == ValueTag::Long) out.value = Value::make_float(float(raw.j));
      else out.value = Value::make_float(float(as_int(raw)));
      break;
    case 'D':
      if (raw.tag == ValueTag::Double) out.value = raw;
      else if (raw.tag == ValueTag::Float) out.value = Value::make_double(double(raw.f));
      else if (raw.tag == ValueTag::Long) out.value = Value::make_double(double(raw.j));
      else out.value = Value::make_double(double(as_int(raw)));
      break;
    default:
      out.value = Value::make_int(as_int(raw));  // Z B C S I: widening keeps the int
      break;
  }
  return out;
}

}  // namespace

// java/lang/Class.getMethod0(Ljava/lang/String;[Ljava/lang/Class;Z)Ljava/lang/reflect/Method;
NativeOutcome n_Class_getMethod0(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId name_ref = arg_ref(args, 1);
  ObjId types = arg_ref(args, 2);
  bool public_only = arg_int(args, 3) != 0;
  // Only the receiver and the name must be present; a null types array stands for an empty
  // parameter list.
  if (self == 0 || name_ref == 0) return throw_null_pointer(vm, caller);

  // Builds the parameter part of a descriptor from the class objects: int, String[] and Object
  // give "(I[Ljava/lang/String;Ljava/lang/Object;)".
  std::string params = "(";
  for (ObjId t : reference_elements(vm, types)) {
    if (t == 0) return throw_null_pointer(vm, caller);
    uint32_t c = class_index_of_mirror(vm, t);
    const std::string& n = *class_at(vm, c).name;
    // Must be asked first, since the synthetic class of int is named like the keyword and would
    // otherwise come out as "Lint;".
    if (std::optional<char> p = primitive_of(vm, c)) {
      params += *p;
    } else if (n.starts_with('[')) {
      // The name of an array class is already its descriptor.
      params += n;
    } else {
      params += "L" + n + ";";
    }
  }
  params += ")";

  uint32_t cls = class_index_of_mirror(vm, self);
  std::string name = string_text(vm, name_ref);
  MethodRef found;
  // A lookup that is not public-only stays within the class's own list and takes a method of any
  // access; superclasses and interfaces are searched only for public lookups.
  if (!public_only) {
    found = find_in(class_at(vm, cls), name, params, false);
  } else {
    // Goes from the class upwards, so the nearest public declaration hides those above it.
    // Interfaces come into play only when the whole chain has none.
    for (std::optional<uint32_t> c = cls; c && !found; c = class_at(vm, *c).super) {
      found = find_in(class_at(vm, *c), name, params, true);
    }
    if (!found) found = find_in_interfaces(vm, cls, name, params);
  }
  // A missing method is reported as a Java null, not as an exception.
  if (!found) return NativeOutcome::make_ref(0);

  auto method_class = load_class(vm, "java/lang/reflect/Method");
  if (!method_class) return throw_outcome(vm, caller, "java/lang/NoClassDefFoundError", "java/lang/reflect/Method");
  // The method may come from a superclass or interface, so the slot is counted in its declaring
  // class and the mirror stored beside it must be of that same class. The two fields are
  // meaningful only as a pair.
  std::optional<size_t> slot = index_in_class(class_at(vm, found->cls), *found);
  if (!slot) fatal("method missing from its declaring class");
  ObjId method = alloc_object(vm, *method_class);
  // Nothing else refers to the new object yet, so the pin keeps it alive should a mirror or string
  // made below set off a collection. There must be no return between here and the erase, or the
  // object stays pinned.
  vm.pinned.push_back(method);
  write_field(vm, method, "clazz", "Ljava/lang/Class;", Value::make_ref(class_mirror(vm, found->cls)));
  write_field(vm, method, "slot", "I", Value::make_int(int32_t(*slot)));
  write_field(vm, method, "name", "Ljava/lang/String;", Value::make_ref(make_string_utf8(vm, *found->name)));
  write_field(vm, method, "modifiers", "I", Value::make_int(found->access_flags & kModifierBits));
  // A char field is written as an int value, so a method returning int stores 73, the code of I.
  write_field(vm, method, "retKind", "C", Value::make_int(return_kind(*found->descriptor)));
  write_field(vm, method, "descriptor", "Ljava/lang/String;",
              Value::make_ref(make_string_utf8(vm, *found->descriptor)));
  std::erase(vm.pinned, method);
  return NativeOutcome::make_ref(method);
}

// java/lang/Class.getDeclaredFields0()[Ljava/lang/reflect/Field;
NativeOutcome n_Class_getDeclaredFields0(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  auto field_class = load_class(vm, "java/lang/reflect/Field");
  auto array_class = load_class(vm, "[Ljava/lang/reflect/Field;");
  // Both classes are checked before anything is allocated, so this failure leaves no pin behind.
  if (!field_class || !array_class) {
    return throw_outcome(vm, caller, "java/lang/NoClassDefFoundError", "java/lang/reflect/Field");
  }
  uint32_t cls = class_index_of_mirror(vm, self);
  size_t count = class_at(vm, cls).fields.size();
  ObjId array = alloc_array(vm, *array_class, count);
  // One pin is enough for the whole loop, because each Field becomes reachable through the array.
  vm.pinned.push_back(array);
  ObjId mirror = class_mirror(vm, cls);
  for (size_t j = 0; j < count; ++j) {
    ObjId field = alloc_object(vm, *field_class);
    // Stored before its strings are made: until then nothing keeps the new Field alive.
    array_store(heap_entry(vm.heap, array).data, uint32_t(j), Value::make_ref(field));
    // The class table is a deque: the record stays in place while strings are made.
    const FieldInfo& info = class_at(vm, cls).fields[j];
    write_field(vm, field, "clazz", "Ljava/lang/Class;", Value::make_ref(mirror));
    // This is the position in the class's field list, counting static and instance fields
    // together; it is not the storage slot in FieldInfo, which n_Field_get looks up from it.
    write_field(vm, field, "slot", "I", Value::make_int(int32_t(j)));
    write_field(vm, field, "name", "Ljava/lang/String;", Value::make_ref(make_string_utf8(vm, *info.name)));
    write_field(vm, field, "modifiers", "I", Value::make_int(info.access_flags & kModifierBits));
    write_field(vm, field, "descriptor", "Ljava/lang/String;", Value::make_ref(make_string_utf8(vm, *info.descriptor)));
  }
  std::erase(vm.pinned, array);
  return NativeOutcome::make_ref(array);
}

// java/lang/reflect/Method.invokeV .. invokeL(Ljava/lang/Object;[Ljava/lang/Object;)
NativeOutcome n_Method_invoke(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId target = arg_ref(args, 1);
  ObjId arguments = arg_ref(args, 2);
  if (self == 0) return throw_null_pointer(vm, caller);
  Value clazz = read_field(vm, self, "clazz", "Ljava/lang/Class;");
  if (as_ref(clazz) == 0) return throw_null_pointer(vm, caller);
  uint32_t cls = class_index_of_mirror(vm, clazz.ref);
  int32_t slot = as_int(read_field(vm, self, "slot", "I"));
  // The slot comes from a field of a Java object, so it is checked before it is used as an index.
  if (slot < 0 || size_t(slot) >= class_at(vm, cls).methods.size()) return illegal_argument(vm, caller, "bad method");
  MethodRef method = class_at(vm, cls).methods[size_t(slot)];

  std::vector<Value> call_args;
  // Two methods are kept apart: the one the Method object names decides on static and on the
  // parameter types, while called is the one that runs and may be an override.
  MethodRef called = method;
  if (method->is_static()) {
    // Comes before any argument is converted, so a Retry gives up no work. The target of a static
    // method is ignored, even when null.
    if (auto waiting = initialise(vm, caller, cls)) return *waiting;
  } else {
    if (target == 0) return throw_null_pointer(vm, caller);
    uint32_t target_class = class_of(vm, target);
    if (!is_assignable(vm, target_class, cls)) {
      return illegal_argument(vm, caller, "object is not an instance of declaring class");
    }
    call_args.push_back(Value::make_ref(target));
    // A private method is not overridden, so a subclass method of the same name and descriptor
    // must not take its place. Otherwise the target's own class is searched, and the declared
    // method stays if nothing is found.
    if (!(method->access_flags & kAccPrivate)) {
      if (MethodRef over = find_method_cached(vm, target_class, method->member)) called = over;
    }
  }

  std::vector<std::string_view> types = parameter_types(*method->descriptor);
  std::vector<ObjId> given = reference_elements(vm, arguments);
  // A null array counts as no arguments, so it is accepted for a method without parameters.
  if (given.size() != types.size()) return illegal_argument(vm, caller, "wrong number of arguments");
  for (size_t k = 0; k < types.size(); ++k) {
    Converted c = convert_argument(vm, caller, given[k], types[k]);
    if (c.failure) return *c.failure;
    // The list holds the receiver first, if there is one, then one value per parameter; a long or
    // double takes one entry, not two.
    call_args.push_back(c.value);
  }

  // Tested on the method that would run, and after the arguments, so a wrong argument is reported
  // before a missing body.
  if (called->is_abstract() || (!called->is_native() && !called->code)) {
    return throw_outcome(vm, caller, "java/lang/AbstractMethodError",
                         dotted(*class_at(vm, called->cls).name) + "." + *called->name);
  }
  if (called->is_native()) {
    NativeFn fn = bind_native(vm, *called);
    if (!fn) {
      return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError",
                           *class_at(vm, called->cls).name + "." + *called->name + *called->descriptor);
    }
    // A native runs right here and its outcome is passed on as that of invoke, with the result
    // left unboxed.
    return fn(vm, caller, call_args);
  }
  return NativeOutcome::make_invoke(std::move(called), std::move(call_args));
}

// java/lang/reflect/Field.get(Ljava/lang/Object;)Ljava/lang/Object;
NativeOutcome n_Field_get(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId object = arg_ref(args, 1);
  if (self == 0) return throw_null_pointer(vm, caller);
  Value clazz = read_field(vm, self, "clazz", "Ljava/lang/Class;");
  if (as_ref(clazz) == 0) return throw_null_pointer(vm, caller);
  uint32_t cls = class_index_of_mirror(vm, clazz.ref);
  int32_t slot = as_int(read_field(vm, self, "slot", "I"));
  // Same check as in n_Method_invoke: the index is read from a Java object and may not fit the
  // class.
  if (slot < 0 || size_t(slot) >= class_at(vm, cls).fields.size()) return illegal_argument(vm, caller, "bad field");
  const FieldInfo field = class_at(vm, cls).fields[size_t(slot)];

  Value value;
  if (field.is_static()) {
    // The declaring class must be ready before the read, so that the caller sees the values its
    // initialiser sets. The object argument is not looked at for a static field.
    if (auto waiting = initialise(vm, caller, cls)) return *waiting;
    const std::vector<Value>& statics = class_at(vm, cls).statics;
    // A wrong storage slot would be an inconsistency of the VM itself, not a mistake of the Java
    // program, so it is fatal and no exception.
    if (field.slot >= statics.size()) fatal("static field slot out of range");
    value = statics[field.slot];
  } else {
    if (object == 0) return throw_null_pointer(vm, caller);
    if (!is_assignable(vm, class_of(vm, object), cls)) {
      return illegal_argument(vm, caller, "Can not get field of " + dotted(*class_at(vm, cls).name) + " on another object");
    }
    // The local slot only found the record; the value lies at field.slot.
    value = get_field(vm, object, field.slot);
  }

  const Box* box = box_of_primitive((*field.descriptor)[0]);
  if (!box) return NativeOutcome::make_return(value);
  auto wrapper = load_class(vm, box->wrapper);
  if (!wrapper) return throw_outcome(vm, caller, "java/lang/NoClassDefFoundError", box->wrapper);
  // The wrapper is made afresh without a constructor or value cache, so two reads of the same int
  // field give two distinct Integer objects. The primitive is held in value meanwhile and needs no
  // pin.
  ObjId boxed = alloc_object(vm, *wrapper);
  write_field(vm, boxed, "value", std::string_view(&box->primitive, 1), value);
  return NativeOutcome::make_ref(boxed);
}

}  // namespace kv
