#include "vm/init.h"

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/text.h"

namespace kv {

namespace {

std::string dotted(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (c == '/') c = '.';
  }
  return s;
}

// Statics whose ConstantValue is a String get the interned text before <clinit> runs.
void apply_string_constants(Vm& vm, uint32_t cls) {
  std::shared_ptr<const ClassFile> cf = vm.classes[cls].class_file;
  if (!cf) return;
  size_t field_index = 0;
  for (const Member& m : cf->fields) {
    size_t fi = field_index++;
    if (!(m.access_flags & 0x0008) || !m.constant_value) continue;
    auto c = constant_at(cf->constant_pool, *m.constant_value);
    if (!c || (*c)->kind != ConstantKind::String) continue;
    auto utf8 = utf8_entry(cf->constant_pool, (*c)->a);
    if (!utf8) continue;
    std::vector<uint16_t> units = utf16_units(**utf8);
    ObjId s = intern_string(vm, units);
    ClassInfo& info = vm.classes[cls];
    if (fi < info.fields.size()) info.statics[info.fields[fi].slot] = Value::make_ref(s);
  }
}

// The catch class of an exception-table entry, through the declaring class's constant cache;
// none when it cannot be resolved (the entry is then skipped).
std::optional<uint32_t> catch_class(Vm& vm, uint32_t cls, uint16_t index) {
  ClassInfo& info = vm.classes[cls];
  if (index < info.constants.size() && info.constants[index].kind == ConstantSlot::ResolvedClass) {
    return info.constants[index].cls;
  }
  if (!info.class_file) return std::nullopt;
  auto name = class_name(info.class_file->constant_pool, index);
  if (!name) return std::nullopt;
  auto loaded = load_class(vm, *name);
  if (!loaded) return std::nullopt;
  ConstantSlot& slot = vm.classes[cls].constants.at(index);
  slot = ConstantSlot{};
  slot.kind = ConstantSlot::ResolvedClass;
  slot.cls = *loaded;
  return *loaded;
}

void report_uncaught(Vm& vm, size_t thread, ObjId e) {
  std::string description = describe_throwable(vm, e);
  std::string name;
  ObjId t = thread < vm.threads.size() ? vm.threads[thread].thread_object : 0;
  if (t != 0) {
    Value n = instance_fields(vm.heap, t)[vm.thread_name_slot];
    if (n.tag == ValueTag::Ref && n.ref != 0) name = utf16_to_string(string_chars(vm, n.ref));
  }
  vm.log += "Exception in thread \"" + name + "\" " + description + "\n";
  if (name == "main") vm.main_failure = description;
}

}  // namespace

InitResult init_class(Vm& vm, size_t thread, std::vector<Frame>& frames, uint32_t cls) {
  ClassInfo& info = class_at(vm, cls);
  switch (info.init_state) {
    case ClassInitState::Initialised:
      return {InitResult::Ready, 0};
    case ClassInitState::Initialising:
      return {info.init_thread == thread ? InitResult::Ready : InitResult::InitElsewhere, 0};
    case ClassInitState::Failed:
      return {InitResult::InitFailed, throw_new(vm, frames, "java/lang/NoClassDefFoundError", dotted(*info.name))};
    case ClassInitState::NotInitialised:
      break;
  }
  if (info.super) {
    InitResult r = init_class(vm, thread, frames, *info.super);
    if (r.kind != InitResult::Ready) return r;
  }
  apply_string_constants(vm, cls);
  ClassInfo& c = vm.classes[cls];
  c.init_state = ClassInitState::Initialising;
  c.init_thread = thread;
  MemberId clinit = member_id(vm, "<clinit>", "()V");
  if (auto it = c.method_map.find(clinit); it != c.method_map.end() && c.methods[it->second]->code) {
    Frame f = make_frame(c.methods[it->second], {});
    f.initialising = cls;
    frames.push_back(std::move(f));
    return {InitResult::ClinitPushed, 0};
  }
  c.init_state = ClassInitState::Initialised;
  return {InitResult::Ready, 0};
}

void throw_in_thread(Vm& vm, size_t thread, std::vector<Frame>& frames, ObjId e) {
  while (!frames.empty()) {
    Frame& f = frames.back();
    uint32_t x = heap_entry(vm.heap, e).cls;
    uint32_t declaring = f.method->cls;
    for (const ExceptionEntry& entry : f.code->exception_table) {
      if (!(entry.start_pc <= f.pc && f.pc < entry.end_pc)) continue;
      bool found = entry.catch_type == 0;
      if (!found) {
        auto catcher = catch_class(vm, declaring, entry.catch_type);
        found = catcher && is_assignable(vm, x, *catcher);
      }
      if (found) {
        Frame& handler = frames.back();
        handler.stack.clear();
        handler.stack.push_back(Value::make_ref(e));
        handler.pc = entry.handler_pc;
        return;
      }
    }
    Frame popped = std::move(frames.back());
    frames.pop_back();
    if (popped.monitor) monitor_exit(vm, thread, popped.monitor);
    if (popped.initialising) {
      vm.classes[*popped.initialising].init_state = ClassInitState::Failed;
      auto error = load_class(vm, "java/lang/Error");
      if (!error || !is_assignable(vm, x, *error)) {
        std::string description = describe_throwable(vm, e);
        e = throw_new(vm, frames, "java/lang/ExceptionInInitializerError", description);
      }
    }
    drop_frame(popped);
  }
  report_uncaught(vm, thread, e);
}

Resolved resolve_class_constant(Vm& vm, std::vector<Frame>& frames, uint32_t cls, uint16_t index) {
  ClassInfo& info = class_at(vm, cls);
  if (index < info.constants.size() && info.constants[index].kind == ConstantSlot::ResolvedClass) {
    return {true, info.constants[index].cls, 0};
  }
  if (!info.class_file) fatal("class file");
  auto cf = info.class_file;
  auto name = class_name(cf->constant_pool, index);
  if (!name) return {false, 0, throw_new(vm, frames, "java/lang/ClassFormatError", name.error().message)};
  auto loaded = load_class(vm, *name);
  if (!loaded) return {false, 0, throw_load_error(vm, frames, loaded.error())};
  ConstantSlot& slot = vm.classes[cls].constants.at(index);
  slot = ConstantSlot{};
  slot.kind = ConstantSlot::ResolvedClass;
  slot.cls = *loaded;
  return {true, *loaded, 0};
}

ObjId throw_load_error(Vm& vm, std::vector<Frame>& frames, const LoadError& error) {
  if (error.kind == LoadError::Format) return throw_new(vm, frames, "java/lang/ClassFormatError", error.message);
  return throw_new(vm, frames, "java/lang/NoClassDefFoundError", dotted(error.message));
}

}  // namespace kv
