#include "midlet.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "vm/class_path.h"
#include "vm/midp/device.h"
#include "vm/invoke.h"
#include "vm/midp/events.h"
#include "vm/midp/screen.h"
#include "vm/sched.h"
#include "vm/midp/midp_platform.h"
#include "vm/midp/slots.h"
#include "vm/midp/state.h"
#include "vm/start.h"

namespace kv {

namespace {

// Creates the record-store folder and its missing parents as the user's alone (a game's saves
// are nobody else's). A folder that cannot be made shows up as failing stores.
void make_private_folders(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ignored); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (std::filesystem::create_directory(*it, ignored))
      std::filesystem::permissions(*it, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ignored);
  }
}

}  // namespace
namespace {

using std::chrono::milliseconds;

// Event codes of vqx/vm/Events.
constexpr int32_t kKeyPressed = 1;
constexpr int32_t kKeyReleased = 2;
constexpr int32_t kKeyRepeated = 3;
constexpr int32_t kPointerPressed = 4;
constexpr int32_t kSizeChanged = 12;
constexpr int32_t kTheme = 13;
constexpr int32_t kUiAction = 14;
constexpr int32_t kUiText = 4;  // the UI_ACTION that edits a text
constexpr int32_t kAudioEnd = 16;

constexpr auto kFirstRepeat = milliseconds(400);
constexpr auto kRepeatEvery = milliseconds(80);
constexpr auto kPauseTick = milliseconds(500);
constexpr auto kStepBudget = milliseconds(14);
constexpr auto kIdleWakeup = milliseconds(250);
constexpr auto kShutdownPoll = milliseconds(5);

constexpr std::string_view kLauncherClass = "javax/microedition/midlet/Launcher";

int32_t clamp_side(uint32_t side) {
  return static_cast<int32_t>(std::clamp<uint32_t>(side, kMinDisplaySide, kMaxDisplaySide));
}

void post(Vm& vm, int32_t code, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
  post_host_event(vm, HostEvent{code, a, b, c});
}

RunnerClock or_steady(RunnerClock clock) {
  if (clock) return clock;
  return [] { return SessionClock::now(); };
}

// The shutdown thread has ended once its slot is retired (or already given to another thread).
bool thread_ended(const Vm& vm, size_t thread, ObjId object) {
  return thread >= vm.threads.size() || vm.threads[thread].state.tag == ThreadState::Terminated ||
         vm.threads[thread].thread_object != object;
}

}  // namespace

Result<std::monostate, VmError> start_launcher(Vm& vm, const LauncherSettings& settings, std::string_view midlet_class) {
  MidpState& m = midp_state(vm);
  // The start size gets the same upper bound as a resize, so a host cannot ask for a frame
  // buffer larger than any resize could make.
  m.display_width = clamp_side(settings.width);
  m.display_height = clamp_side(settings.height);
  m.frame.width = static_cast<uint32_t>(m.display_width);
  m.frame.height = static_cast<uint32_t>(m.display_height);
  m.frame.pixels.assign(size_t(m.frame.width) * m.frame.height, 0xFF000000u);

  m.app_properties.clear();
  for (const ManifestAttribute& a : settings.attributes) {
    auto same = std::find_if(m.app_properties.begin(), m.app_properties.end(),
                             [&](const auto& p) { return p.first == a.key; });
    if (same != m.app_properties.end()) {
      same->second = a.value;
    } else {
      m.app_properties.emplace_back(a.key, a.value);
    }
  }

  m.record_store_folder.reset();
  if (settings.record_store_folder) {
    make_private_folders(*settings.record_store_folder);
    m.record_store_folder = settings.record_store_folder;
  }

  return start_main(vm, "javax.microedition.midlet.Launcher", {std::string(midlet_class)});
}

void set_display_size(Vm& vm, uint32_t width, uint32_t height) {
  MidpState& m = midp_state(vm);
  int32_t w = clamp_side(width);
  int32_t h = clamp_side(height);
  // A screen whose frame cannot be had keeps the size it has.
  if (!screen_size_fits(uint32_t(w), uint32_t(h))) return;
  if (w == m.display_width && h == m.display_height) return;
  m.display_width = w;
  m.display_height = h;
  for (HostEvent& e : m.events) {
    if (e.code == kSizeChanged) {
      e.a = w;
      e.b = h;
      return;
    }
  }
  post(vm, kSizeChanged, w, h);
}

void post_ui_action(Vm& vm, int32_t action, int32_t first, int32_t second, std::optional<std::string> text) {
  MidpState& m = midp_state(vm);
  // Texts of actions already taken are stale, except the newest: its action may be the one
  // the event loop is applying right now.
  if (size_t delivered = delivered_action_texts(m); delivered > 1) drop_action_texts(m, delivered - 1);
  HostEvent event{kUiAction, action, first, second};
  // A text edit always gets a text of its own, so that it can never take an older one.
  if (!text && action == kUiText) text.emplace();
  if (text) {
    event.text_key = m.action_text_first_key + m.action_texts.size();
    m.action_texts.push_back(std::move(*text));
  }
  post_host_event(vm, event);
}

void run_launcher_shutdown(Vm& vm, SessionClock::duration budget) {
  // A game that ended through System.exit has already run its hooks and wants no more code run.
  if (vm.exit_request && !midp_state(vm).destroyed) return;
  if (vm.loaded.empty()) return;
  auto launcher = vm.loaded.find(std::string(kLauncherClass));
  if (launcher == vm.loaded.end()) return;
  // Launcher's statics are what shutdown reads; a class whose initialiser never completed has
  // no MIDlet to destroy.
  if (class_at(vm, launcher->second).init_state != ClassInitState::Initialised) return;
  MethodRef method = find_method(vm, launcher->second, member_id(vm, "shutdown", "()V"));
  if (!method || !method->is_static() || !method->code) return;

  size_t thread = spawn_thread(vm, 0, "shutdown");
  push_frame(vm.threads[thread].frames, make_frame(method, {}));
  ObjId object = vm.threads[thread].thread_object;

  SessionInstant start = SessionClock::now();
  SessionInstant deadline = start + budget;
  const bool halted = vm.exit_request.has_value();
  for (SessionInstant now = start; !thread_ended(vm, thread, object) && now < deadline; now = SessionClock::now()) {
    SessionInstant target = deadline;
    if (halted) {
      // The other threads stay stopped: only the shutdown thread may still run.
      wake_timed_threads(vm, now);
      if (vm.threads[thread].state.tag == ThreadState::Runnable) {
        run_thread_slice(vm, thread);
        continue;
      }
    } else {
      StepOutcome out = schedule_step(vm);
      if (out.kind == StepOutcome::Ran) continue;
      if (out.kind == StepOutcome::Finished) break;
      if (out.kind == StepOutcome::WakeAt) target = out.at;
    }
    std::this_thread::sleep_until(std::min({target, deadline, now + kShutdownPoll}));
  }
}

MidletRunner::MidletRunner(std::unique_ptr<Vm> vm, RunnerClock clock)
    : vm_(std::move(vm)), clock_(or_steady(std::move(clock))), next_wakeup_(clock_()), theme_snapshot_(ui_dark_changes()) {}

void MidletRunner::handle_message(const HostMessage& message) {
  Vm& vm = *vm_;
  std::visit(
      [&](const auto& msg) {
        using T = std::decay_t<decltype(msg)>;
        if constexpr (std::is_same_v<T, KeyDown>) {
          bool held = std::any_of(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.key == msg.key; });
          if (held) return;
          post(vm, kKeyPressed, msg.key);
          held_.push_back({msg.key, now() + kFirstRepeat});
        } else if constexpr (std::is_same_v<T, KeyUp>) {
          std::erase_if(held_, [&](const HeldKey& h) { return h.key == msg.key; });
          post(vm, kKeyReleased, msg.key);
        } else if constexpr (std::is_same_v<T, Pointer>) {
          post(vm, kPointerPressed + static_cast<int32_t>(msg.kind), msg.x, msg.y);
        } else if constexpr (std::is_same_v<T, TypeChar>) {
          if (msg.code >= 0x10000) return;  // a Java char cannot hold it
          post(vm, kKeyPressed, static_cast<int32_t>(msg.code));
          post(vm, kKeyReleased, static_cast<int32_t>(msg.code));
        } else if constexpr (std::is_same_v<T, UiAction>) {
          post_ui_action(vm, msg.action, msg.first, msg.second, msg.text);
        } else if constexpr (std::is_same_v<T, AudioEnded>) {
          post(vm, kAudioEnd, static_cast<int32_t>(msg.player));
        } else if constexpr (std::is_same_v<T, Resize>) {
          set_display_size(vm, msg.width, msg.height);
        }
      },
      message);
}

void MidletRunner::step(SessionClock::duration) {
  Vm& vm = *vm_;
  SessionInstant start = now();
  if (pause_tick_ && start >= *pause_tick_) {
    post(vm, kEventRepaint);  // dropped while one is still unread
    pause_tick_ = start + kPauseTick;
  }
  if (uint64_t changes = ui_dark_changes(); changes != theme_snapshot_) {
    theme_snapshot_ = changes;
    post(vm, kTheme);
  }
  for (HeldKey& h : held_) {
    if (h.next_repeat <= start) {
      post(vm, kKeyRepeated, h.key);
      h.next_repeat = start + kRepeatEvery;
    }
  }

  // The budget is measured in real time whatever clock the runner's timers use, so a
  // busy game always hands control back.
  SessionInstant budget_start = SessionClock::now();
  follow_frame_clock(budget_start);
  std::optional<SessionInstant> wake;
  for (;;) {
    StepOutcome out = schedule_step(vm);
    if (out.kind == StepOutcome::Ran) {
      SessionInstant real_now = SessionClock::now();
      follow_frame_clock(real_now);
      if (real_now - budget_start < kStepBudget) continue;
      wake = now();  // still runnable: the next step follows at once
      break;
    }
    if (out.kind == StepOutcome::WakeAt) wake = out.at;
    break;
  }

  SessionInstant next = now() + kIdleWakeup;
  if (wake) next = std::min(next, *wake);
  for (const HeldKey& h : held_) next = std::min(next, h.next_repeat);
  if (pause_tick_) next = std::min(next, *pause_tick_);
  if (midp_state(*vm_).repaint_held && next_frame_) next = std::min(next, *next_frame_);
  next_wakeup_ = next;
}

void MidletRunner::follow_frame_clock(SessionInstant real_now) {
  MidpState& m = midp_state(*vm_);
  // While the window is hidden no frame is delivered; the display paces its own paints then.
  if (!next_frame_ || m.paused) {
    if (m.hold_repaints) release_repaints(*vm_);
    return;
  }
  const bool queued = m.repaint_pending && !m.repaint_held;
  if (real_now < *next_frame_) {
    m.hold_repaints = true;
  } else if (served_frame_ != *next_frame_ || (!queued && m.frame.counter == served_counter_)) {
    // One repaint for the frame that is due: the one kept back, or else the next one asked
    // for; again when that one was taken without a new picture (nothing was pending in
    // Java), so that a repaint never waits for a frame that will not come.
    served_frame_ = *next_frame_;
    served_counter_ = m.frame.counter;
    release_repaints(*vm_);
  } else {
    m.hold_repaints = true;  // this frame's repaint is through; the next waits for its frame
  }
}

void MidletRunner::copy_frame(Framebuffer& frame) {
  ScreenFrame& f = midp_state(*vm_).frame;
  uint64_t counter = f.counter;
  // The picture of this counter went into the framebuffer already, which still holds it.
  const bool moved = published_ && screen_moved_ && counter == copied_counter_;
  if (!moved && f.width != 0 && f.height != 0 && size_t(f.width) * f.height == f.pixels.size() &&
      screen_size_fits(f.width, f.height)) {
    frame.resize(f.width, f.height);
    // The screen's pixels are moved, not copied: the framebuffer's old ones take their place,
    // and the next flush overwrites them whole.
    frame.pixels().swap(f.pixels);
    screen_moved_ = true;
  }
  published_ = true;
  copied_counter_ = counter;
}

bool MidletRunner::frame_pending() { return !published_ || midp_state(*vm_).frame.counter != copied_counter_; }

std::optional<SessionInstant> MidletRunner::next_wakeup() { return next_wakeup_; }

bool MidletRunner::finished() { return vm_->exit_request.has_value() || midp_state(*vm_).destroyed; }

std::string MidletRunner::take_log() { return take_log_text(*vm_); }

std::optional<ScreenUpdate> MidletRunner::take_screen_update() {
  MidpState& m = midp_state(*vm_);
  if (!m.screen_changed) return std::nullopt;
  m.screen_changed = false;
  ScreenUpdate update;
  update.json = m.published_screen;
  update.images.reserve(m.pending_ui_images.size());
  for (auto& [id, png] : m.pending_ui_images) update.images.emplace_back(static_cast<uint32_t>(id), std::move(png));
  m.pending_ui_images.clear();
  return update;
}

std::vector<AudioCommand> MidletRunner::take_audio_commands() { return std::exchange(midp_state(*vm_).audio_outbox, {}); }

uint32_t MidletRunner::running_games() { return static_cast<uint32_t>(running_games_count(*vm_)); }

void MidletRunner::set_paused(bool paused) {
  midp_state(*vm_).paused = paused;
  if (paused) {
    release_repaints(*vm_);
    pause_tick_ = now() + kPauseTick;
  } else {
    pause_tick_.reset();
    post(*vm_, kEventRepaint);
  }
}

void MidletRunner::shutdown(SessionClock::duration budget) { run_launcher_shutdown(*vm_, budget); }

std::optional<std::string> MidletRunner::take_error() {
  if (midp_state(*vm_).start_error) return midp_state(*vm_).start_error;
  return vm_->main_failure;
}

Result<std::unique_ptr<MidletRunner>, std::string> create_midlet_runner(std::vector<uint8_t> jar, uint32_t width,
                                                                        uint32_t height,
                                                                        std::optional<std::string> record_store_folder,
                                                                        RunnerClock clock) {
  const std::string kUnreadable = "Không Đọc Được File Jar: ";
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(jar));
  auto info = inspect_jar(shared);
  if (!info) return err(kUnreadable + jar_error_text(info.error()));
  const std::vector<MidletEntry>& midlets = info->midlets;
  if (midlets.empty() || midlets.front().class_name.empty()) return err("File Jar Không Ghi Lớp MIDlet");

  auto entry = open_jar_bytes(*shared);
  if (!entry) return err(kUnreadable + entry.error());
  auto made = create_vm(ClassPath{open_classlib(), {std::move(*entry)}}, midp_platform());
  if (!made) return err("Không Tạo Được Máy Ảo: " + vm_error_text(made.error()));
  std::unique_ptr<Vm> vm = std::move(made).value();

  for (const auto& [key, value] : build_device_properties()) set_system_property(*vm, key, value);

  LauncherSettings settings{std::move(info->attributes), std::move(record_store_folder), width, height};
  auto started = start_launcher(*vm, settings, midlets.front().class_name);
  if (!started) return err("Không Mở Được Game: " + vm_error_text(started.error()));
  return std::make_unique<MidletRunner>(std::move(vm), std::move(clock));
}

}  // namespace kv
