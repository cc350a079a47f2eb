// Resolution of field and method references into a class's constant cache. A failed
// resolution writes nothing, so the next execution of the instruction tries again.
#include <algorithm>
#include <string>

#include "vm/text.h"
#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/init.h"
#include "vm/interp.h"

namespace kv {

namespace {

// The class file is held by a local reference: the member names are views into its pool, and
// loading other classes must not be able to release it underneath them.
std::shared_ptr<const ClassFile> class_file_of(Vm& vm, uint32_t cls) {
  // A class without a class file has no pool to resolve from; reaching here with one is a broken
  // machine, not a Java error.
  std::shared_ptr<const ClassFile> cf = class_at(vm, cls).class_file;
  if (!cf) fatal("class file");
  return cf;
}

}  // namespace

std::optional<FieldRef> resolve_field_ref(Vm& vm, std::vector<Frame>& frames, uint32_t cls, uint16_t index,
                                          ObjId* throwable) {
  {
    const ClassInfo& c = class_at(vm, cls);
    // A slot of another kind, or an index past the cache, is simply a miss and takes the full path
    // below. The reference to the class ends with this block, before anything is loaded.
    if (index < c.constants.size() && c.constants[index].kind == ConstantSlot::ResolvedField) {
      const ConstantSlot& s = c.constants[index];
      return FieldRef{s.is_static != 0, s.cls, s.slot};
    }
  }
  std::shared_ptr<const ClassFile> cf = class_file_of(vm, cls);
  auto ref = member_ref(cf->constant_pool, index);
  if (!ref) {
    *throwable = throw_new(vm, frames, "java/lang/ClassFormatError", ref.error().message);
    return std::nullopt;
  }
  // This loads the class the reference names, which need not be the one that declares the field;
  // find_field returns the declaring class with the field's index in it.
  auto loaded = load_class(vm, ref->class_name);
  if (!loaded) {
    *throwable = throw_load_error(vm, frames, loaded.error());
    return std::nullopt;
  }
  auto hit = find_field(vm, *loaded, member_id(vm, ref->name, ref->descriptor));
  if (!hit) {
    *throwable = throw_new(vm, frames, "java/lang/NoSuchFieldError",
                           dotted(ref->class_name) + "." + std::string(ref->name));
    return std::nullopt;
  }
  const FieldInfo& field = class_at(vm, hit->first).fields[hit->second];
  FieldRef out{field.is_static(), hit->first, field.slot};
  // The slot is written only after every step that can fail, and the class is looked up afresh
  // because loading came in between.
  ConstantSlot& s = class_at(vm, cls).constants.at(index);
  s.method.reset();
  s.kind = ConstantSlot::ResolvedField;
  s.is_static = out.is_static ? 1 : 0;
  s.cls = out.cls;
  s.slot = out.slot;
  // A static field also keeps a pointer to its declaring class, where its value lives. For an
  // instance field the pointer is cleared, so nothing from an earlier use of the slot remains.
  s.owner = out.is_static ? &class_at(vm, out.cls) : nullptr;
  return out;
}

MethodRef resolve_method_ref(Vm& vm, std::vector<Frame>& frames, uint32_t cls, uint16_t index, ObjId* throwable) {
  {
    const ClassInfo& c = class_at(vm, cls);
    // On a hit neither the name lookup nor class loading runs again, and *throwable is left
    // untouched.
    if (index < c.constants.size() && c.constants[index].kind == ConstantSlot::ResolvedMethod) {
      return c.constants[index].method;
    }
  }
  std::shared_ptr<const ClassFile> cf = class_file_of(vm, cls);
  auto ref = member_ref(cf->constant_pool, index);
  if (!ref) {
    *throwable = throw_new(vm, frames, "java/lang/ClassFormatError", ref.error().message);
    return nullptr;
  }
  auto loaded = load_class(vm, ref->class_name);
  if (!loaded) {
    *throwable = throw_load_error(vm, frames, loaded.error());
    return nullptr;
  }
  // The lookup goes by name and descriptor together, so overloads stay apart. The error text for a
  // miss therefore carries the descriptor, unlike the one for fields.
  MethodRef m = find_method(vm, *loaded, member_id(vm, ref->name, ref->descriptor));
  if (!m) {
    *throwable = throw_new(vm, frames, "java/lang/NoSuchMethodError",
                           dotted(ref->class_name) + "." + std::string(ref->name) + std::string(ref->descriptor));
    return nullptr;
  }
  ConstantSlot& s = class_at(vm, cls).constants.at(index);
  s.kind = ConstantSlot::ResolvedMethod;
  s.method = m;
  return m;
}

}  // namespace kv
