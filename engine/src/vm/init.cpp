#include "vm/init.h"

#include <algorithm>

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/text.h"

namespace kv {

namespace {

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

// The name of the thread's java.lang.Thread object; empty without one or without a name.
std::string thread_name(Vm& vm, size_t thread) {
  ObjId t = thread < vm.threads.size() ? vm.threads[thread].thread_object : 0;
  if (t == 0) return {};
  Value n = instance_fields(vm.heap, t)[vm.thread_name_slot];
  if (n.tag != ValueTag::Ref || n.ref == 0) return {};
  return utf16_to_string(string_chars(vm, n.ref));
}

void report_uncaught(Vm& vm, size_t thread, ObjId e) {
  std::string description = describe_throwable(vm, e);
  std::string name = thread_name(vm, thread);
  vm.log += "Exception in thread \"" + name + "\" " + description + "\n";
  if (name == "main") vm.main_failure = description;
}

// A thread parked for good by the deadlock test below: waiting, on no monitor.
bool parked_in_init_deadlock(const JavaThread& t) {
  return t.awaiting_init && t.state.tag == ThreadState::Waiting && t.state.object == 0;
}

// The threads that can never go on because thread t waits for a class whose initialising
// thread waits, through a chain of such waits, for t again, or for a thread already parked
// that way; empty when the chain ends at a thread that can run.
std::vector<size_t> init_deadlock(const Vm& vm, size_t t) {
  std::vector<size_t> blocked{t};
  for (size_t u = t; blocked.size() <= vm.threads.size();) {
    const std::optional<uint32_t>& awaited = vm.threads[u].awaiting_init;
    if (!awaited) return {};
    const ClassInfo& c = vm.classes[*awaited];
    if (c.init_state != ClassInitState::Initialising || c.init_thread >= vm.threads.size()) return {};
    size_t owner = c.init_thread;
    if (owner == t) return blocked;
    if (parked_in_init_deadlock(vm.threads[owner])) return {t};
    if (std::find(blocked.begin(), blocked.end(), owner) != blocked.end()) return {};
    blocked.push_back(owner);
    u = owner;
  }
  return {};
}

// Another thread is initialising the class: the asking thread tries again in a later slice.
// When the waits close a circle, no thread of it could ever go on and each would ask again
// for ever; instead each is reported in the log with the class it waits for and parked.
InitResult init_elsewhere(Vm& vm, size_t thread, uint32_t cls) {
  if (thread >= vm.threads.size() || parked_in_init_deadlock(vm.threads[thread])) {
    return {InitResult::InitElsewhere, 0};
  }
  vm.threads[thread].awaiting_init = cls;
  for (size_t t : init_deadlock(vm, thread)) {
    const ClassInfo& c = vm.classes[*vm.threads[t].awaiting_init];
    vm.log += "Deadlock in class initialisation: thread \"" + thread_name(vm, t) + "\" waits for class " +
              dotted(*c.name) + ", which thread \"" + thread_name(vm, c.init_thread) + "\" is initialising\n";
    ThreadState& st = vm.threads[t].state;
    st = ThreadState{};
    st.tag = ThreadState::Waiting;
  }
  return {InitResult::InitElsewhere, 0};
}

}  // namespace

InitResult init_class(Vm& vm, size_t thread, std::vector<Frame>& frames, uint32_t cls) {
  // Superclasses come first, from the top down. The chain may be of any depth, so instead of
  // recursing, the classes not yet initialised are collected up to the first one whose state
  // decides (initialised, initialising, failed), then taken from the top.
  std::vector<uint32_t> pending;
  for (std::optional<uint32_t> c = cls; c; c = class_at(vm, *c).super) {
    const ClassInfo& info = vm.classes[*c];
    bool decided = true;
    switch (info.init_state) {
      case ClassInitState::Initialised:
        break;
      case ClassInitState::Initialising:
        if (info.init_thread != thread) return init_elsewhere(vm, thread, *c);
        break;
      case ClassInitState::Failed:
        return {InitResult::InitFailed, throw_new(vm, frames, "java/lang/NoClassDefFoundError", dotted(*info.name))};
      case ClassInitState::NotInitialised:
        decided = false;
        pending.push_back(*c);
        break;
    }
    if (decided) break;
  }
  MemberId clinit = member_id(vm, "<clinit>", "()V");
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    uint32_t c = *it;
    apply_string_constants(vm, c);
    ClassInfo& info = vm.classes[c];
    auto found = info.method_map.find(clinit);
    if (found == info.method_map.end() || !info.methods[found->second]->code) {
      info.init_state = ClassInitState::Initialised;
      continue;
    }
    Frame f = make_frame(info.methods[found->second], {});
    f.initialising = c;
    if (auto error = frame_limit_exceeded(vm, frames, frame_cost(f))) {
      // Left not initialised: a later request, with fewer frames in the way, tries again.
      drop_frame(f);
      return {InitResult::InitFailed, throw_new(vm, frames, *error)};
    }
    info.init_state = ClassInitState::Initialising;
    info.init_thread = thread;
    push_frame(frames, std::move(f));
    return {InitResult::ClinitPushed, 0};
  }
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
  slot.owner = &vm.classes[*loaded];
  return {true, *loaded, 0};
}

ObjId throw_load_error(Vm& vm, std::vector<Frame>& frames, const LoadError& error) {
  if (error.kind == LoadError::Format) return throw_new(vm, frames, "java/lang/ClassFormatError", error.message);
  return throw_new(vm, frames, "java/lang/NoClassDefFoundError", dotted(error.message));
}

}  // namespace kv
