#include "vm/midp/system.h"

#include <algorithm>
#include <cstring>

#include "vm/class_path.h"
#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/midp/slots.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

constexpr std::string_view kDisplayable = "javax/microedition/lcdui/Displayable";

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal byte by byte once A-Z are lowered on both sides; no other letters are folded, so
// a name in another script must match exactly.
bool same_property_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

bool declares_size_changed(const ClassInfo& c) {
  return std::any_of(c.methods.begin(), c.methods.end(), [](const MethodRef& m) {
    return m && *m->name == "sizeChanged" && *m->descriptor == "(II)V";
  });
}

}  // namespace

NativeOutcome n_Midp_screenWidth(Vm& vm, CallingThread&, std::span<const Value>) {
  return NativeOutcome::make_int(midp_state(vm).display_width);
}

NativeOutcome n_Midp_screenHeight(Vm& vm, CallingThread&, std::span<const Value>) {
  return NativeOutcome::make_int(midp_state(vm).display_height);
}

NativeOutcome n_Midp_sleeping(Vm& vm, CallingThread&, std::span<const Value>) {
  return NativeOutcome::make_bool(midp_state(vm).paused);
}

// Displayable's own sizeChanged is the do-nothing default, so the walk stops there: only a
// game class below it that declares the method handles size changes itself.
NativeOutcome n_Midp_handlesSizeChange(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId object = arg_ref(args, 0);
  if (object == 0) return NativeOutcome::make_bool(false);
  std::optional<uint32_t> cls = heap_entry(vm.heap, object).cls;
  while (cls) {
    const ClassInfo& c = class_at(vm, *cls);
    if (*c.name == kDisplayable) return NativeOutcome::make_bool(false);
    if (declares_size_changed(c)) return NativeOutcome::make_bool(true);
    cls = c.super;
  }
  return NativeOutcome::make_bool(false);
}

NativeOutcome n_Midp_notifyDestroyed(Vm& vm, CallingThread& caller, std::span<const Value>) {
  // A further game of a combined jar ends alone: its slot stops and the game of the jar's
  // first MIDlet, which started it, goes on. Only the first MIDlet ends the machine.
  if (auto destroyed = find_destroyed_slot(vm, caller.thread, caller.frames)) {
    std::vector<std::string> names = slot_names(vm);
    if (is_slot_class(vm, *destroyed) && *class_at(vm, *destroyed).name != names.front()) {
      return NativeOutcome::make_return();
    }
  }
  midp_state(vm).destroyed = true;
  if (!vm.exit_request) vm.exit_request = 0;
  return NativeOutcome::make_halt();
}

NativeOutcome n_Midp_startFailed(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId why = arg_ref(args, 0);
  if (!midp_state(vm).start_error) midp_state(vm).start_error = why == 0 ? std::string() : string_text(vm, why);
  return NativeOutcome::make_return();
}

NativeOutcome n_Midp_getAppProperty(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  if (name_ref == 0) return NativeOutcome::make_ref(0);
  std::string name = string_text(vm, name_ref);
  for (const auto& [key, value] : midp_state(vm).app_properties) {
    if (same_property_name(key, name)) return NativeOutcome::make_ref(make_string_utf8(vm, value));
  }
  return NativeOutcome::make_ref(0);
}

NativeOutcome n_Midp_platformRequest(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId url = arg_ref(args, 0);
  if (url != 0) midp_state(vm).platform_requests.push_back(string_text(vm, url));
  return NativeOutcome::make_bool(false);
}

NativeOutcome n_Midp_resource(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  if (name_ref == 0) return NativeOutcome::make_ref(0);
  auto bytes = find_resource(vm.class_path, string_text(vm, name_ref));
  if (!bytes) return NativeOutcome::make_ref(0);
  // A resource can be tens of MiB; the heap's limit decides whether it fits, as for any array.
  if (!ensure_heap_room(vm, bytes->size(), &caller.frames)) {
    return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  }
  ObjId array = alloc_array(vm, vm.byte_array_class, bytes->size());
  if (!bytes->empty()) std::memcpy(heap_entry(vm.heap, array).data.elements<uint8_t>(), bytes->data(), bytes->size());
  return NativeOutcome::make_ref(array);
}

}  // namespace kv
