/*
 * Loads a class, finds its static main, and leaves a new thread whose frames the scheduler can
 * run. A load failure, a missing or non-static main, or a failed initialisation is returned as an
 * error.
 */
#include "vm/start.h"

#include "vm/exceptions.h"
#include "vm/heap.h"
#include "vm/init.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/text.h"

namespace kv {

Result<std::monostate, VmError> start_main(Vm& vm, std::string_view class_name, const std::vector<std::string>& args) {
  std::string internal(class_name);
  for (char& c : internal) {
    if (c == '.') c = '/';
  }
  auto cls = load_class(vm, internal);
  if (!cls) return Err{VmError{VmError::Load, load_error_debug(cls.error())}};

  MethodRef main = find_method(vm, *cls, member_id(vm, "main", "([Ljava/lang/String;)V"));
  if (!main || !main->is_static()) return Err{VmError{VmError::MissingMain, std::string(class_name)}};

  ObjId array = alloc_array(vm, vm.string_array_class, args.size());
  // Pinned because no frame refers to the array while the strings are allocated; its entry is
  // looked up afresh for each store.
  vm.pinned.push_back(array);
  for (size_t k = 0; k < args.size(); ++k) {
    ObjId s = make_string_utf8(vm, args[k]);
    heap_entry(vm.heap, array).data.elements<ObjId>()[k] = s;
  }
  vm.pinned.pop_back();

  size_t thread = spawn_thread(vm, 0, "main");
  std::vector<Frame> frames;
  Value arg = Value::make_ref(array);
  push_frame(frames, make_frame(main, std::span<const Value>(&arg, 1)));
  InitResult init = init_class(vm, thread, frames, *cls);
  if (init.kind == InitResult::InitFailed) {
    // Described before the frames are dropped and the thread ended. The frames are still local
    // here, so end_thread would not drop them.
    std::string description = describe_throwable(vm, init.throwable);
    for (Frame& f : frames) drop_frame(f);
    end_thread(vm, thread);
    return Err{VmError{VmError::Uncaught, description}};
  }
  vm.threads[thread].frames = std::move(frames);
  return std::monostate{};
}

}  // namespace kv
