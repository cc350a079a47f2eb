// Fuzzes the big-integer natives: the input chooses an operation, its byte[] operands, a
// shift or a radix. No input may stop the process (GMP is never left to abort), every result
// is a byte[] in its shortest two's-complement form, and format and parse undo each other.
// One machine serves every input, with a small heap so that huge results are refused fast.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vm/class_path.h"
#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/javase/se_natives.h"
#include "vm/midp/midp_platform.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

kv::Vm& machine() {
  static std::unique_ptr<kv::Vm> vm = [] {
    auto r = kv::create_vm(kv::ClassPath{kv::open_classlib(), {}}, kv::midp_platform());
    check(r.ok());
    auto m = std::move(r).value();
    m->threads.emplace_back();
    m->heap_byte_limit = m->heap.live_bytes + (1u << 20);
    return m;
  }();
  return *vm;
}

struct Input {
  std::span<const uint8_t> rest;
  uint8_t byte() {
    if (rest.empty()) return 0;
    uint8_t b = rest[0];
    rest = rest.subspan(1);
    return b;
  }
  std::span<const uint8_t> take(size_t n) {
    n = std::min(n, rest.size());
    auto out = rest.first(n);
    rest = rest.subspan(n);
    return out;
  }
};

kv::Value byte_array(kv::Vm& vm, std::span<const uint8_t> bytes) {
  kv::ObjId a = kv::alloc_array(vm, vm.byte_array_class, bytes.size());
  std::copy(bytes.begin(), bytes.end(), kv::heap_entry(vm.heap, a).data.elements<uint8_t>());
  vm.pinned.push_back(a);
  return kv::Value::make_ref(a);
}

// A byte[] result must be in its shortest form; returns it (pinned) or 0.
kv::ObjId shortest(kv::Vm& vm, const kv::NativeOutcome& o) {
  if (o.kind == kv::NativeOutcome::Throw) return 0;
  check(o.kind == kv::NativeOutcome::Return && o.result && o.result->is_ref());
  if (o.result->ref == 0) return 0;
  const kv::HeapEntry& e = kv::heap_entry(vm.heap, o.result->ref);
  check(e.data.kind() == kv::DataKind::Byte && e.data.length() > 0);
  const int8_t* b = e.data.elements<int8_t>();
  if (e.data.length() > 1) check(!((b[0] == 0 && b[1] >= 0) || (b[0] == -1 && b[1] < 0)));
  vm.pinned.push_back(o.result->ref);
  return o.result->ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::Vm& vm = machine();
  std::vector<kv::Frame> frames;
  kv::CallingThread caller{frames, 0};
  Input in{std::span<const uint8_t>(data, size)};

  int code = in.byte() % 16;
  size_t a_length = in.byte() % 64, b_length = in.byte() % 64;
  int32_t n = int32_t(uint32_t(in.byte()) << 24 | uint32_t(in.byte()) << 16 | uint32_t(in.byte()) << 8 | in.byte());
  int radix = in.byte() % 40;
  kv::Value a = byte_array(vm, in.take(a_length));
  kv::Value b = byte_array(vm, in.take(b_length));
  kv::Value m = byte_array(vm, in.take(in.rest.size()));

  shortest(vm, kv::n_Big_op(vm, caller, std::vector<kv::Value>{kv::Value::make_int(code), a, b}));
  shortest(vm, kv::n_Big_modPow(vm, caller, std::vector<kv::Value>{a, b, m}));
  // A shift may fill most of the small heap; let its result go so the checks below have room.
  if (shortest(vm, kv::n_Big_shift(vm, caller, std::vector<kv::Value>{a, kv::Value::make_int(n)}))) {
    vm.pinned.pop_back();
  }
  kv::NativeOutcome compare = kv::n_Big_compare(vm, caller, std::vector<kv::Value>{a, b});
  check(compare.kind == kv::NativeOutcome::Return && compare.result->i >= -1 && compare.result->i <= 1);

  // Text in a radix reads back as the same value.
  kv::NativeOutcome text = kv::n_Big_format(vm, caller, std::vector<kv::Value>{a, kv::Value::make_int(radix)});
  check(text.kind == kv::NativeOutcome::Return && text.result->ref != 0);
  vm.pinned.push_back(text.result->ref);
  int used = radix >= 2 && radix <= 36 ? radix : 10;
  kv::ObjId back = shortest(vm, kv::n_Big_parse(vm, caller, std::vector<kv::Value>{*text.result, kv::Value::make_int(used)}));
  check(back != 0);
  kv::NativeOutcome same = kv::n_Big_compare(vm, caller, std::vector<kv::Value>{a, kv::Value::make_ref(back)});
  check(same.kind == kv::NativeOutcome::Return && same.result->i == 0);

  // Any text at all: a value or null, never a crash.
  kv::Value free_text = kv::Value::make_ref(kv::make_string_utf8(vm, std::string(data, data + std::min<size_t>(size, 256))));
  vm.pinned.push_back(free_text.ref);
  shortest(vm, kv::n_Big_parse(vm, caller, std::vector<kv::Value>{free_text, kv::Value::make_int(radix)}));

  vm.pinned.clear();
  kv::run_collection(vm, nullptr);
  return 0;
}
