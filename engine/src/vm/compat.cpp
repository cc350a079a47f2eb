// The compatibility patch. One game, in a modified edition, keeps its list of effects in a
// subclass of java/util/Vector and adds the same effect object to it more than once. The class
// is recognised by its exact shape when it loads, and its addElement(Object) is routed to the
// library's Vector.vqxAddElementUnique through the class's own dispatch cache: the game's
// bytecode is untouched, and Vectors of every other class keep the plain addElement.
#include <cstdio>
#include <string>

#include "vm/passes.h"
#include "vm/switches.h"
#include "vm/vm.h"

// The modified edition's obfuscated package, seven letters; a build can name another one.
#ifndef KV_COMPAT_PACKAGE
#define KV_COMPAT_PACKAGE "IlIlllI"
#endif

namespace kv {

namespace {

constexpr std::string_view kPackage = KV_COMPAT_PACKAGE;
static_assert(kPackage.size() == 7, "the patched class's package has seven letters");
constexpr char kClassName[] = KV_COMPAT_PACKAGE "/llIlIllIIlllIIlI";
static_assert(sizeof(kClassName) - 1 == 24);


bool declares_method(const ClassInfo& c, std::string_view name, std::string_view descriptor) {
  for (const MethodRef& m : c.methods) {
    if (*m->name == name && *m->descriptor == descriptor) return true;
  }
  return false;
}

bool declares_static_field(const ClassInfo& c, std::string_view name, std::string_view descriptor) {
  for (const FieldInfo& f : c.fields) {
    if (*f.name == name && *f.descriptor == descriptor && (f.access_flags & kAccStatic)) return true;
  }
  return false;
}

}  // namespace

const std::string_view kCompatClassName = kClassName;

void apply_compat_patch(Vm& vm, uint32_t cls) {
  if (EngineSwitches::no_compat()) return;
  ClassInfo& c = class_at(vm, cls);
  if (*c.name != kCompatClassName) return;
  if (!c.super || *class_at(vm, *c.super).name != "java/util/Vector") return;
  const uint32_t vector = *c.super;
  if (!declares_method(c, "a", "()V") || !declares_method(c, "a", "(Ljavax/microedition/lcdui/Graphics;)V")) return;
  const std::string self = "L" + *c.name + ";";
  if (!declares_static_field(c, "a", self) || !declares_static_field(c, "b", self)) return;

  const MemberId add = member_id(vm, "addElement", "(Ljava/lang/Object;)V");
  const MemberId unique = member_id(vm, "vqxAddElementUnique", "(Ljava/lang/Object;)V");
  if (c.method_map.count(add)) return;
  MethodRef plain = find_method(vm, vector, add);
  MethodRef once = find_method(vm, vector, unique);
  if (!plain || !once || plain->cls != vector || once->cls != vector) return;

  c.dispatch_cache[add] = once;
  std::fprintf(stderr, "[vqx] vá tương thích: %s.addElement chỉ thêm khi chưa có (danh sách hiệu ứng thêm trùng của bản mod)\n",
               c.name->c_str());
}

}  // namespace kv
