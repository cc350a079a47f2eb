#include "vm/class.h"

#include <algorithm>

#include "vm/fatal.h"
#include "vm/memo.h"
#include "vm/opcodes.h"
#include "vm/passes.h"
#include "vm/vm.h"

namespace kv {

namespace {

// More nested load_class calls than this fail like a cycle, so that arrays of classes whose
// interfaces have array components (and so on) cannot exhaust the session thread's stack.
// A superclass chain is walked in a loop and does not nest: it may be of any depth.
constexpr size_t kMaxLoadNesting = 512;
// Legal array types have at most this many dimensions.
constexpr size_t kMaxArrayDimensions = 255;

constexpr uint16_t kAccAbstract = 0x0400;
constexpr uint16_t kSyntheticFlags = 0x0411;  // public, final, abstract

LoadError not_found(std::string message) { return {LoadError::NotFound, std::move(message)}; }
LoadError format_error(std::string message) { return {LoadError::Format, std::move(message)}; }

std::string quote_debug(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

auto shared_text(std::string_view s) { return std::make_shared<const std::string>(s); }

// The loading chain, kept in order for the error texts and in a set for the cycle test.
void push_loading(Vm& vm, std::string_view name) {
  vm.loading.emplace_back(name);
  vm.loading_names.insert(vm.loading.back());
}

void pop_loading(Vm& vm) {
  vm.loading_names.erase(vm.loading_names.find(vm.loading.back()));
  vm.loading.pop_back();
}

bool is_loading(const Vm& vm, std::string_view name) { return vm.loading_names.contains(std::string(name)); }

// On every way out of a load: the loading chain back to its length at entry, one nesting
// level less.
struct LoadingGuard {
  Vm& vm;
  size_t depth = vm.loading.size();
  explicit LoadingGuard(Vm& v) : vm(v) { ++vm.load_nesting; }
  ~LoadingGuard() {
    while (vm.loading.size() > depth) pop_loading(vm);
    --vm.load_nesting;
  }
};

char arg_kind(const FieldType& t) {
  switch (t.kind) {
    case FieldType::Long: return 'J';
    case FieldType::Float: return 'F';
    case FieldType::Double: return 'D';
    case FieldType::Object:
    case FieldType::Array: return 'L';
    default: return 'I';
  }
}

uint8_t return_kind_of(std::string_view descriptor) {
  size_t close = descriptor.rfind(')');
  if (close == std::string_view::npos || close + 1 >= descriptor.size()) return 1;
  switch (descriptor[close + 1]) {
    case 'V': return 0;
    case 'J': return 2;
    case 'F': return 3;
    case 'D': return 4;
    case 'L':
    case '[': return 5;
    default: return 1;
  }
}

// Slots in the virtual-dispatch tables for the methods a class declares: the slot of the
// superclasses' method of the same name and descriptor when there is one, else a new slot
// after theirs. An interface's methods get none (they are dispatched by the itable). Which
// slots methods share is only a matter of speed: a table entry holds the resolved method it
// was selected for, and only a call of that method takes it.
void assign_vtable_slots(const Vm& vm, ClassInfo& info, uint16_t access_flags) {
  uint32_t slots = info.super ? vm.classes[*info.super].vtable_size : 0;
  if (!(access_flags & 0x0200)) {
    for (const MethodRef& m : info.methods) {
      if (m->is_static() || (*m->name)[0] == '<') continue;
      uint32_t inherited = MethodInfo::kNoSlot;
      for (std::optional<uint32_t> c = info.super; c && inherited == MethodInfo::kNoSlot; c = vm.classes[*c].super) {
        const ClassInfo& up = vm.classes[*c];
        if (auto it = up.method_map.find(m->member); it != up.method_map.end()) inherited = up.methods[it->second]->vslot;
      }
      m->vslot = inherited != MethodInfo::kNoSlot ? inherited : slots++;
    }
  }
  info.vtable_size = slots;
}

uint32_t register_class(Vm& vm, ClassInfo info, std::string key) {
  uint32_t index = static_cast<uint32_t>(vm.classes.size());
  info.index = index;
  vm.classes.push_back(std::move(info));
  vm.loaded.emplace(std::move(key), index);
  return index;
}

Result<uint32_t, LoadError> load_array_class(Vm& vm, std::string_view name) {
  char element = 0;
  std::optional<uint32_t> component;
  char first = name.size() > 1 ? name[1] : '\0';
  if (name.size() == 2 && std::string_view("BCDFIJSZ").find(first) != std::string_view::npos) {
    element = first;
  } else if (first == 'L' && name.size() > 2) {
    if (name.back() != ';') return Err{format_error(std::string(name))};
    auto r = load_class(vm, name.substr(2, name.size() - 3));
    if (!r) return r;
    element = 'L';
    component = *r;
  } else if (first == '[') {
    auto r = load_class(vm, name.substr(1));
    if (!r) return r;
    element = 'L';
    component = *r;
  } else if (first == 'L') {
    // "[L" alone: a name that begins with "[L" and does not end with ';'.
    return Err{format_error(std::string(name))};
  } else {
    return Err{format_error("bad array class " + std::string(name))};
  }

  auto object = load_class(vm, "java/lang/Object");
  if (!object) return object;

  ClassInfo info;
  for (std::string_view iface : {"java/lang/Cloneable", "java/io/Serializable"}) {
    if (auto r = load_class(vm, iface)) info.interfaces.push_back(*r);
  }
  info.init_state = ClassInitState::Initialised;
  info.super = *object;
  info.vtable_size = vm.classes[*object].vtable_size;
  info.name = shared_text(name);
  info.access_flags = kSyntheticFlags;
  info.array_element = element;
  info.component = component.value_or(0);
  return register_class(vm, std::move(info), std::string(name));
}

// A class file from the class path, parsed, that names the class it was asked for.
Result<std::shared_ptr<const ClassFile>, LoadError> read_class_file(Vm& vm, std::string_view name) {
  // An entry the jar lists but cannot give (damaged data, too large) counts as absent.
  auto bytes = find_class_bytes(vm.class_path, name);
  if (!bytes) return Err{not_found(std::string(name))};

  auto parsed = parse_class_file(*bytes);
  if (!parsed) return Err{format_error(std::string(name) + ": " + parsed.error().message)};
  auto cf = std::make_shared<const ClassFile>(std::move(parsed).value());
  auto own_name = class_name(cf->constant_pool, cf->this_class);
  if (!own_name) return Err{format_error(std::string(name) + ": " + own_name.error().message)};
  if (*own_name != name) {
    return Err{not_found(std::string(name) + " (file defines " + std::string(*own_name) + ")")};
  }
  return cf;
}

// Builds and registers a class whose superclass, if any, is loaded already (or is loaded here
// when it is an array class).
Result<uint32_t, LoadError> link_class(Vm& vm, std::string_view name, std::shared_ptr<const ClassFile> cf) {
  auto in_file_error = [&](const ClassFormatError& e) {
    return Err{format_error(std::string(name) + ": " + e.message)};
  };
  ClassInfo info;
  if (cf->super_class != 0) {
    auto super_name = class_name(cf->constant_pool, cf->super_class);
    if (!super_name) return in_file_error(super_name.error());
    auto super = load_class(vm, *super_name);
    if (!super) return super;
    info.super = *super;
  }

  auto iface_names = interface_names(*cf);
  if (!iface_names) return in_file_error(iface_names.error());
  for (std::string_view iface : *iface_names) {
    auto r = load_class(vm, iface);
    if (!r) return r;
    info.interfaces.push_back(*r);
  }

  if (info.super) info.instance_template = vm.classes[*info.super].instance_template;

  info.fields.reserve(cf->fields.size());
  for (const Member& field : cf->fields) {
    auto names = member_names(*cf, field);
    if (!names) return in_file_error(names.error());
    auto [fname, fdesc] = *names;
    Value value = default_value(fdesc);
    size_t slot;
    if (field.access_flags & kAccStatic) {
      if (field.constant_value) {
        if (auto c = constant_at(cf->constant_pool, *field.constant_value)) {
          switch ((*c)->kind) {
            case ConstantKind::Integer: value = Value::make_int((*c)->int_value()); break;
            case ConstantKind::Float: value = Value::make_float((*c)->float_value()); break;
            case ConstantKind::Long: value = Value::make_long((*c)->long_value()); break;
            case ConstantKind::Double: value = Value::make_double((*c)->double_value()); break;
            default: break;  // a String constant is applied by class initialisation
          }
        }
      }
      slot = info.statics.size();
      info.statics.push_back(value);
    } else {
      slot = info.instance_template.size();
      info.instance_template.push_back(value);
    }
    MemberId id = member_id(vm, fname, fdesc);
    info.field_map[id] = static_cast<uint32_t>(info.fields.size());
    info.fields.push_back(FieldInfo{shared_text(fname), shared_text(fdesc), slot, field.access_flags});
  }

  // Nothing loads between here and registration, so the table's length is the new index.
  uint32_t own_index = static_cast<uint32_t>(vm.classes.size());
  info.methods.reserve(cf->methods.size());
  for (const Member& method : cf->methods) {
    auto names = member_names(*cf, method);
    if (!names) return in_file_error(names.error());
    auto [mname, mdesc] = *names;
    MemberId id = member_id(vm, mname, mdesc);
    info.method_map[id] = static_cast<uint32_t>(info.methods.size());

    auto m = std::make_shared<MethodInfo>();
    if (method.code) {
      Code code = *method.code;
      std::vector<uint8_t> original = method.code->code;
      fastscan_pass(code);
      constfold_pass(code, original, *cf);
      seal_code(code);
      m->code = std::make_shared<const Code>(std::move(code));
    }
    if (auto desc = parse_method_descriptor(mdesc)) {
      m->arg_kinds.reserve(desc->params.size());
      for (const FieldType& p : desc->params) m->arg_kinds.push_back(arg_kind(p));
    }
    m->return_kind = return_kind_of(mdesc);
    if (auto table = memo_analyse(*cf, info.fields, method, mdesc)) m->memo = std::make_shared<MemoTable>(std::move(*table));
    m->name = shared_text(mname);
    m->descriptor = shared_text(mdesc);
    m->cls = own_index;
    m->member = id;
    m->access_flags = method.access_flags;
    m->is_constructor = mname == "<init>";
    m->empty_body = m->code && m->code->code.size() == 1 && m->code->code[0] == 0xB1 &&
                    !(m->access_flags & (0x0100 | 0x0400 | 0x0020));
    info.methods.push_back(std::move(m));
  }
  assign_vtable_slots(vm, info, cf->access_flags);

  if (cf->source_file) {
    if (auto text = utf8_text(cf->constant_pool, *cf->source_file)) info.source_file = shared_text(*text);
  }
  info.constants.resize(cf->constant_pool.size());
  info.init_state = ClassInitState::NotInitialised;
  info.name = shared_text(name);
  info.access_flags = cf->access_flags;
  info.class_file = std::move(cf);

  uint32_t index = register_class(vm, std::move(info), std::string(name));
  apply_compat_patch(vm, index);
  return index;
}

bool implements_interface(const Vm& vm, uint32_t i, uint32_t t) {
  if (i == t) return true;
  for (std::optional<uint32_t> c = i; c; c = vm.classes[*c].super) {
    for (uint32_t j : vm.classes[*c].interfaces) {
      if (implements_interface(vm, j, t)) return true;
    }
  }
  return false;
}

MethodRef find_interface_method(const Vm& vm, uint32_t cls, MemberId id) {
  for (std::optional<uint32_t> c = cls; c; c = vm.classes[*c].super) {
    for (uint32_t iface : vm.classes[*c].interfaces) {
      const ClassInfo& info = vm.classes[iface];
      if (auto it = info.method_map.find(id); it != info.method_map.end()) return info.methods[it->second];
      if (auto m = find_interface_method(vm, iface, id)) return m;
    }
  }
  return nullptr;
}

// The class, its interfaces (each searched the same way), then up the superclass chain, which
// is walked in a loop since it may be of any depth.
std::optional<std::pair<uint32_t, uint32_t>> find_field_in(const Vm& vm, uint32_t cls, MemberId id) {
  for (std::optional<uint32_t> c = cls; c; c = vm.classes[*c].super) {
    const ClassInfo& info = vm.classes[*c];
    if (auto it = info.field_map.find(id); it != info.field_map.end()) return std::pair{*c, it->second};
    for (uint32_t iface : info.interfaces) {
      if (auto hit = find_field_in(vm, iface, id)) return hit;
    }
  }
  return std::nullopt;
}

void collect_default_methods(const Vm& vm, uint32_t iface, MemberId id, std::vector<MethodRef>& out) {
  const ClassInfo& info = vm.classes[iface];
  if (auto it = info.method_map.find(id); it != info.method_map.end()) {
    const MethodRef& m = info.methods[it->second];
    if (!(m->access_flags & (kAccStatic | kAccAbstract)) &&
        std::find(out.begin(), out.end(), m) == out.end()) {
      out.push_back(m);
    }
  }
  for (uint32_t super : info.interfaces) collect_default_methods(vm, super, id, out);
}

// Classes compiled for Java 8 and later may rely on interface default methods: when the
// superclass walk finds no implementation, the one maximally specific non-abstract interface
// method is selected (none when there are several, as for a conflict).
MethodRef default_method(const Vm& vm, uint32_t cls, MemberId id) {
  std::vector<MethodRef> candidates;
  for (std::optional<uint32_t> c = cls; c; c = vm.classes[*c].super) {
    for (uint32_t iface : vm.classes[*c].interfaces) collect_default_methods(vm, iface, id, candidates);
  }
  std::vector<MethodRef> specific;
  for (const MethodRef& m : candidates) {
    bool shadowed = false;
    for (const MethodRef& other : candidates) {
      if (other != m && implements_interface(vm, other->cls, m->cls)) shadowed = true;
    }
    if (!shadowed) specific.push_back(m);
  }
  return specific.size() == 1 ? specific[0] : nullptr;
}

constexpr std::pair<char, std::string_view> kPrimitives[] = {
    {'I', "int"}, {'B', "byte"}, {'C', "char"}, {'J', "long"}, {'V', "void"},
    {'S', "short"}, {'F', "float"}, {'D', "double"}, {'Z', "boolean"},
};

// A class from a class file with its superclasses: the chain up to the first class already
// loaded is read first, then linked from the top down, so a chain of any depth takes no
// more of the host stack than one class. Each class leaves the loading chain once linked, as
// it would at the end of a nested load.
Result<uint32_t, LoadError> load_class_chain(Vm& vm, std::string_view name) {
  std::vector<std::pair<std::string, std::shared_ptr<const ClassFile>>> chain;
  std::string next(name);
  for (;;) {
    push_loading(vm, next);
    auto cf = read_class_file(vm, next);
    if (!cf) return Err{cf.error()};
    const ClassFile& file = **cf;
    chain.emplace_back(next, std::move(*cf));
    if (file.super_class == 0) break;
    auto super_name = class_name(file.constant_pool, file.super_class);
    // A bad superclass name, and a superclass that is an array class, are left to the link.
    if (!super_name || super_name->empty() || (*super_name)[0] == '[') break;
    if (vm.loaded.contains(std::string(*super_name))) break;
    if (is_loading(vm, *super_name)) return Err{format_error("class circularity: " + std::string(*super_name))};
    next = std::string(*super_name);
  }
  Result<uint32_t, LoadError> linked = Err{not_found(std::string(name))};
  while (!chain.empty()) {
    auto& [class_name, cf] = chain.back();
    linked = link_class(vm, class_name, std::move(cf));
    if (!linked) return linked;
    pop_loading(vm);
    chain.pop_back();
  }
  return linked;
}

size_t array_dimensions(std::string_view name) {
  size_t n = 0;
  while (n < name.size() && name[n] == '[') ++n;
  return n;
}

}  // namespace

std::string load_error_debug(const LoadError& e) {
  return std::string(e.kind == LoadError::NotFound ? "NotFound" : "Format") + "(" + quote_debug(e.message) + ")";
}

ClassInfo& class_at(Vm& vm, uint32_t cls) {
  if (cls >= vm.classes.size()) fatal("class index out of range: " + std::to_string(cls));
  return vm.classes[cls];
}

const ClassInfo& class_at(const Vm& vm, uint32_t cls) {
  if (cls >= vm.classes.size()) fatal("class index out of range: " + std::to_string(cls));
  return vm.classes[cls];
}

Result<uint32_t, LoadError> load_class(Vm& vm, std::string_view name) {
  if (auto it = vm.loaded.find(std::string(name)); it != vm.loaded.end()) return it->second;
  if (vm.load_nesting >= kMaxLoadNesting || is_loading(vm, name)) {
    return Err{format_error("class circularity: " + std::string(name))};
  }
  LoadingGuard guard(vm);
  if (!name.empty() && name[0] == '[') {
    if (array_dimensions(name) > kMaxArrayDimensions) return Err{format_error("bad array class " + std::string(name))};
    push_loading(vm, name);
    return load_array_class(vm, name);
  }
  return load_class_chain(vm, name);
}

MemberId member_id(Vm& vm, std::string_view name, std::string_view descriptor) {
  std::string key;
  key.reserve(name.size() + descriptor.size() + 1);
  key.append(name).append(";").append(descriptor);
  auto [it, inserted] = vm.member_ids.try_emplace(std::move(key), static_cast<MemberId>(vm.member_ids.size()));
  return it->second;
}

std::optional<std::pair<uint32_t, uint32_t>> find_field(const Vm& vm, uint32_t cls, MemberId id) {
  class_at(vm, cls);
  return find_field_in(vm, cls, id);
}

size_t field_slot(Vm& vm, uint32_t cls, std::string_view name, std::string_view descriptor) {
  auto hit = find_field(vm, cls, member_id(vm, name, descriptor));
  if (!hit) fatal("missing field " + std::string(name) + " " + std::string(descriptor));
  return vm.classes[hit->first].fields[hit->second].slot;
}

MethodRef find_method(const Vm& vm, uint32_t cls, MemberId id) {
  class_at(vm, cls);
  for (std::optional<uint32_t> c = cls; c; c = vm.classes[*c].super) {
    const ClassInfo& info = vm.classes[*c];
    if (auto it = info.method_map.find(id); it != info.method_map.end()) return info.methods[it->second];
  }
  return find_interface_method(vm, cls, id);
}

MethodRef find_method_cached(Vm& vm, uint32_t cls, MemberId id) {
  ClassInfo& start = class_at(vm, cls);
  if (auto it = start.dispatch_cache.find(id); it != start.dispatch_cache.end()) return it->second;
  MethodRef found;
  for (std::optional<uint32_t> c = cls; c && !found; c = vm.classes[*c].super) {
    const ClassInfo& info = vm.classes[*c];
    auto it = info.method_map.find(id);
    if (it == info.method_map.end()) continue;
    const MethodRef& m = info.methods[it->second];
    if (m->access_flags & (kAccStatic | kAccAbstract)) continue;
    found = m;
  }
  if (!found && start.class_file && start.class_file->major_version >= 52) found = default_method(vm, cls, id);
  start.dispatch_cache.emplace(id, found);
  return found;
}

bool is_assignable(const Vm& vm, uint32_t s, uint32_t t) {
  class_at(vm, s);
  class_at(vm, t);
  for (;;) {
    if (s == t) return true;
    const ClassInfo& sc = vm.classes[s];
    const ClassInfo& tc = vm.classes[t];
    if (!(sc.is_array() && tc.is_array())) break;
    if (sc.array_element != 'L') return tc.array_element == sc.array_element;
    if (tc.array_element != 'L') return false;
    s = sc.component;
    t = tc.component;
  }
  if (vm.classes[t].is_interface()) {
    for (std::optional<uint32_t> c = s; c; c = vm.classes[*c].super) {
      for (uint32_t i : vm.classes[*c].interfaces) {
        if (implements_interface(vm, i, t)) return true;
      }
    }
    return false;
  }
  for (std::optional<uint32_t> c = vm.classes[s].super; c; c = vm.classes[*c].super) {
    if (*c == t) return true;
  }
  return false;
}

std::optional<char> primitive_descriptor(std::string_view keyword) {
  for (auto [ch, word] : kPrimitives) {
    if (word == keyword) return ch;
  }
  return std::nullopt;
}

std::optional<uint32_t> primitive_class(Vm& vm, char descriptor) {
  for (auto [ch, word] : kPrimitives) {
    if (ch != descriptor) continue;
    // Appended, not "\x01" + word: GCC 12's Release build (-O3, -Werror) warns about that form
    // (-Wrestrict) where nothing overlaps.
    std::string key(1, '\x01');
    key += word;
    if (auto it = vm.loaded.find(key); it != vm.loaded.end()) return it->second;
    ClassInfo info;
    info.init_state = ClassInitState::Initialised;
    info.name = shared_text(word);
    info.access_flags = kSyntheticFlags;
    return register_class(vm, std::move(info), std::move(key));
  }
  return std::nullopt;
}

}  // namespace kv
