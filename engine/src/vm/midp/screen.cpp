#include "vm/midp/screen.h"

#include <algorithm>
#include <string_view>

#include "vm/midp/device.h"
#include "vm/heap.h"
#include "vm/midp/image_codec.h"
#include "vm/midp/state.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

constexpr int32_t kMaxUiImageSide = 2048;
constexpr uint8_t kScreenCanvas = 0;
constexpr uint8_t kScreenOther = 4;
// How the class library's JSON for the soft keys of a canvas begins.
constexpr std::string_view kCanvasJson = R"({"kind":"canvas")";

}  // namespace

size_t delivered_action_texts(const MidpState& m) {
  // Keys grow with every stored text and events leave the queue in order, so the texts whose
  // events are gone are exactly those below the smallest key still queued.
  uint64_t queued = UINT64_MAX;
  for (const HostEvent& e : m.events)
    if (e.text_key != 0) queued = std::min(queued, e.text_key);
  if (queued == UINT64_MAX) return m.action_texts.size();
  if (queued <= m.action_text_first_key) return 0;
  return static_cast<size_t>(std::min<uint64_t>(queued - m.action_text_first_key, m.action_texts.size()));
}

void drop_action_texts(MidpState& m, size_t count) {
  count = std::min(count, m.action_texts.size());
  m.action_texts.erase(m.action_texts.begin(), m.action_texts.begin() + static_cast<ptrdiff_t>(count));
  m.action_text_first_key += count;
}

NativeOutcome n_Midp_darkUi(Vm&, CallingThread&, std::span<const Value>) {
  return NativeOutcome::make_bool(ui_dark());
}

NativeOutcome n_Midp_uiPublish(Vm& vm, CallingThread&, std::span<const Value> args) {
  MidpState& m = midp_state(vm);
  const ObjId text = arg_ref(args, 0);
  if (text == 0) {
    if (m.published_screen) {
      m.published_screen.reset();
      m.screen_changed = true;
    }
    return NativeOutcome::make_return();
  }
  std::string json = utf16_to_string(string_chars(vm, text));
  // A publication for another kind than the one reported arrived late: a screen after a canvas
  // took over, or a canvas's soft keys after a screen did; either would show what the game left.
  if (m.screen_title && (m.screen_kind == kScreenCanvas) != json.starts_with(kCanvasJson))
    return NativeOutcome::make_return();
  if (m.published_screen && *m.published_screen == json) return NativeOutcome::make_return();
  m.published_screen = std::move(json);
  m.screen_changed = true;
  return NativeOutcome::make_return();
}

NativeOutcome n_Midp_uiImage(Vm& vm, CallingThread&, std::span<const Value> args) {
  const int32_t id = arg_int(args, 0);
  const ObjId pixels = arg_ref(args, 1);
  const int32_t width = arg_int(args, 2);
  const int32_t height = arg_int(args, 3);
  if (id <= 0 || width < 1 || width > kMaxUiImageSide || height < 1 || height > kMaxUiImageSide || pixels == 0)
    return NativeOutcome::make_return();
  const ObjectData& data = heap_entry(vm.heap, pixels).data;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (data.kind() != DataKind::Int || data.length() < count) return NativeOutcome::make_return();
  std::span<const uint32_t> argb(data.elements<uint32_t>(), count);
  std::optional<std::vector<uint8_t>> png = encode_png(argb, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (!png) return NativeOutcome::make_return();
  midp_state(vm).pending_ui_images.emplace_back(id, std::move(*png));
  midp_state(vm).screen_changed = true;
  return NativeOutcome::make_return();
}

NativeOutcome n_Midp_uiTakeText(Vm& vm, CallingThread&, std::span<const Value>) {
  MidpState& m = midp_state(vm);
  // The event being applied is the newest one taken from the queue; its text is the newest
  // delivered one. Older delivered texts belong to actions that were never applied.
  const size_t delivered = delivered_action_texts(m);
  if (delivered == 0) return NativeOutcome::make_ref(0);
  std::string text = std::move(m.action_texts[delivered - 1]);
  drop_action_texts(m, delivered);
  return NativeOutcome::make_ref(make_string_utf8(vm, text));
}

NativeOutcome n_Midp_screenChanged(Vm& vm, CallingThread&, std::span<const Value> args) {
  const int32_t kind = arg_int(args, 0);
  const ObjId title = arg_ref(args, 1);
  midp_state(vm).screen_kind = kind < 0 || kind > kScreenOther ? kScreenOther : static_cast<uint8_t>(kind);
  midp_state(vm).screen_title = title == 0 ? std::string() : utf16_to_string(string_chars(vm, title));
  return NativeOutcome::make_return();
}

}  // namespace kv
