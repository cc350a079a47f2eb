/*
 * Builds exception objects directly in the heap and turns them, and the frames they were made
 * from, into text. throw_new_traced picks the class, allocates the object, then sets the message
 * and the backtrace, for which build_backtrace takes one frame_description per frame.
 * describe_throwable reads those two fields back, so the trace text is made only after both are
 * set. A frame without a method, or whose class index is out of range, ends in fatal.
 */
#include "vm/exceptions.h"

#include <algorithm>

#include "vm/fatal.h"
#include "vm/heap.h"
#include "vm/objects.h"
#include "vm/switches.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

constexpr std::string_view kFallbackClass = "java/lang/Error";

bool is_throwable_class(const Vm& vm, uint32_t cls) {
  // While throwable_class is 0 no class passes, so exception_class turns to the fallback whatever
  // name it is given.
  return vm.throwable_class != 0 && is_assignable(vm, cls, vm.throwable_class);
}

// The class to instantiate for a requested name: the class itself when it loads and is a
// Throwable (the fields set below must exist), else the fallback.
uint32_t exception_class(Vm& vm, std::string_view name) {
  if (auto r = load_class(vm, name); r.ok() && is_throwable_class(vm, *r)) return *r;
  auto fallback = load_class(vm, kFallbackClass);
  if (!fallback) fatal("java/lang/Error in classlib: " + load_error_debug(fallback.error()));
  return *fallback;
}

const std::string& method_name(const Frame& f) {
  if (!f.method || !f.method->name) fatal("frame without method");
  return *f.method->name;
}

}  // namespace

bool trace_selects(const std::optional<std::string>& filter, std::string_view class_name) {
  // Without a filter nothing is selected. A filter matches as a case-sensitive substring, so
  // lang/Null selects java/lang/NullPointerException.
  return filter && class_name.find(*filter) != std::string_view::npos;
}

ObjId throw_new(Vm& vm, const std::vector<Frame>& frames, std::string_view class_name,
                std::optional<std::string_view> message) {
  return throw_new_traced(vm, frames, class_name, message, EngineSwitches::trace_exceptions());
}

ObjId throw_new_traced(Vm& vm, const std::vector<Frame>& frames, std::string_view class_name,
                       std::optional<std::string_view> message, const std::optional<std::string>& trace_filter) {
  ObjId x = alloc_object(vm, exception_class(vm, class_name));
  if (message) set_field(vm, x, vm.throwable_message_slot, Value::make_ref(make_string_utf8(vm, *message)));
  set_field(vm, x, vm.throwable_backtrace_slot, Value::make_ref(build_backtrace(vm, frames, 0)));
  // The filter is tested against the name asked for, so a request that fell back to
  // java/lang/Error can still be logged, though the text then names Error.
  if (trace_selects(trace_filter, class_name)) {
    vm.log += "[ngoại lệ] ";
    vm.log += describe_throwable(vm, x);
    vm.log += '\n';
  }
  return x;
}

ObjId build_backtrace(Vm& vm, const std::vector<Frame>& frames, ObjId throwable) {
  size_t top = frames.size();
  if (throwable != 0) {
    // Frames are dropped from the top until one is not a constructor on this object. With run,
    // <init>, <init> bottom first, both constructors on throwable, top falls from 3 to 1 and the
    // trace starts at run. An <init> on another object stops the loop and stays in the trace.
    while (top > 0) {
      const Frame& f = frames[top - 1];
      bool own_constructor = method_name(f) == "<init>" && !f.locals.empty() && f.locals[0].is_ref() &&
                             f.locals[0].ref == throwable;
      if (!own_constructor) break;
      --top;
    }
  }
  std::vector<std::string> lines;
  lines.reserve(top);
  for (size_t k = top; k > 0; --k) lines.push_back(frame_description(vm.classes, frames[k - 1]));

  ObjId array = alloc_array(vm, vm.string_array_class, lines.size());
  // The element block stays in place while further objects are allocated.
  ObjId* elements = heap_entry(vm.heap, array).data.elements<ObjId>();
  for (size_t k = 0; k < lines.size(); ++k) elements[k] = make_string_utf8(vm, lines[k]);
  return array;
}

std::string frame_description(const ClassTable& classes, const Frame& frame) {
  const std::string& name = method_name(frame);
  const MethodInfo& method = *frame.method;
  if (method.cls >= classes.size()) fatal("class index out of range: " + std::to_string(method.cls));
  const ClassInfo& cls = classes[method.cls];

  std::optional<uint16_t> line;
  if (method.code) {
    std::optional<uint16_t> best_pc;
    for (const LineNumber& entry : method.code->line_numbers) {
      if (entry.start_pc > frame.pc || (best_pc && entry.start_pc < *best_pc)) continue;
      best_pc = entry.start_pc;
      line = entry.line_number;
    }
  }

  std::string source;
  if (cls.source_file && line) {
    source = *cls.source_file + ":" + std::to_string(*line);
  } else if (cls.source_file) {
    source = *cls.source_file;
  } else {
    source = "Unknown Source";
  }
  return dotted(cls.name ? *cls.name : std::string()) + "." + name + "(" + source + ")";
}

std::string describe_throwable(Vm& vm, ObjId throwable) {
  const HeapEntry& e = heap_entry(vm.heap, throwable);
  if (e.data.kind() != DataKind::Instance) fatal("field access on array");
  uint32_t cls = e.cls;
  const ClassInfo& info = class_at(vm, cls);
  std::string out = dotted(info.name ? *info.name : std::string());
  // Only a Throwable has the two fields; anything else a broken game may throw is its name.
  if (!is_throwable_class(vm, cls)) return out;

  Value message = get_field(vm, throwable, vm.throwable_message_slot);
  if (message.is_ref() && message.ref != 0) out += ": " + string_text(vm, message.ref);

  Value backtrace = get_field(vm, throwable, vm.throwable_backtrace_slot);
  if (backtrace.is_ref() && backtrace.ref != 0) {
    // The elements are read as ObjId only once the entry is known to be an array of references; a
    // backtrace field holding anything else leaves the text without trace lines.
    if (const HeapEntry* a = array_entry(vm.heap, backtrace.ref); a && a->data.kind() == DataKind::Ref) {
      // Reading a line allocates nothing, so the element block stays put.
      const ObjId* lines = a->data.elements<ObjId>();
      for (uint32_t k = 0; k < a->data.length(); ++k) {
        if (lines[k] == 0) continue;
        out += "\n\tat ";
        out += string_text(vm, lines[k]);
      }
    }
  }
  return out;
}

}  // namespace kv
