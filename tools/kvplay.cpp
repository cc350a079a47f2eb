// kvplay: a headless player that drives libkavrilo_core.so only through its exported entries,
// as the application does: dlopen, fingerprint check, post function, init_app, start, a
// whole-frame stream, keys from a script, stop. Frames go out as PNG files, the game log and
// the session statistics to standard output.
//
//   kvplay [--size WxH] [--fps N] [--frames N | --seconds S] [--keys SCRIPT] [--rms DIR]
//          [--out DIR] [--every N] [--core LIB] [game.jar]
//
// Without a jar it runs the frame scene. With --out it writes every Nth frame (--every N) and
// the last one. The key script has one event per line: "<ms> down|up <keycode>" or
// "<ms> pointer down|move|up <x> <y>"; blank lines and lines starting with # are skipped.
// Options are checked whole (--fps and --size within 32 bits, --seconds finite); the key script
// is read only from a regular file of at most 16 MiB. The game log is written out whole.
// Exit status: 0 the session ran without error, 1 the game failed, 2 bad arguments, no core or
// a failure of the player itself.
#include <dlfcn.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "file_read.h"
#include "kavrilo_core.h"
#include "wire.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A run of about thirty years at most, far inside what the clock can add.
constexpr double kMaxSeconds = 1e9;

std::mutex g_lock;
std::condition_variable g_arrived;
std::map<int64_t, std::deque<Bytes>> g_ports;

bool post(int64_t port, const uint8_t* bytes, int32_t len) {
  {
    std::lock_guard lock(g_lock);
    g_ports[port].emplace_back(bytes, bytes + len);
  }
  g_arrived.notify_all();
  return true;
}

std::optional<Bytes> receive(int64_t port, Clock::time_point until) {
  std::unique_lock lock(g_lock);
  if (!g_arrived.wait_until(lock, until, [&] { return !g_ports[port].empty(); })) return std::nullopt;
  Bytes b = std::move(g_ports[port].front());
  g_ports[port].pop_front();
  return b;
}

struct Core {
  decltype(&core_dispatch_sync) dispatch_sync;
  decltype(&core_dispatch_async) dispatch_async;
  decltype(&core_api_hash) api_hash;
  decltype(&game_session_retain) retain;
  decltype(&game_session_release) release;
  decltype(&core_buffer_new) buffer_new;
  decltype(&core_free_sync_result) free_sync_result;
  decltype(&core_init_port_api) init_port_api;
  decltype(&core_set_post_function) set_post_function;
  decltype(&core_shutdown_callback) shutdown_callback;
  int64_t next_port = 1;

  uint8_t* buffer(const Bytes& a) {
    uint8_t* b = buffer_new(static_cast<int32_t>(a.size()));
    if (!a.empty()) std::memcpy(b, a.data(), a.size());
    return b;
  }
  Bytes sync(int32_t id, const Bytes& a) {
    auto n = static_cast<int32_t>(a.size());
    KvSyncResult r = dispatch_sync(id, buffer(a), n, n);
    Bytes out(r.ptr, r.ptr + r.len);
    free_sync_result(r);
    return out;
  }
  Bytes async(int32_t id, const Bytes& a) {
    int64_t port = next_port++;
    auto n = static_cast<int32_t>(a.size());
    dispatch_async(id, port, buffer(a), n, n);
    auto reply = receive(port, Clock::now() + std::chrono::seconds(30));
    return reply ? *reply : Bytes{};
  }
};

std::optional<Core> load_core(const std::string& path, std::string& why) {
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    why = dlerror();
    return std::nullopt;
  }
  Core c{};
  bool ok = true;
  auto sym = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
    if (!slot) ok = false, why = std::string("missing export ") + name;
  };
  sym(c.dispatch_sync, "core_dispatch_sync");
  sym(c.dispatch_async, "core_dispatch_async");
  sym(c.api_hash, "core_api_hash");
  sym(c.retain, "game_session_retain");
  sym(c.release, "game_session_release");
  sym(c.buffer_new, "core_buffer_new");
  sym(c.free_sync_result, "core_free_sync_result");
  sym(c.init_port_api, "core_init_port_api");
  sym(c.set_post_function, "core_set_post_function");
  sym(c.shutdown_callback, "core_shutdown_callback");
  if (!ok) return std::nullopt;
  if (int32_t h = c.api_hash(); h != KV_CORE_API_HASH) {
    why = "the library's fingerprint is " + std::to_string(h);
    return std::nullopt;
  }
  return c;
}

struct ScriptEvent {
  int64_t ms;
  int32_t id;  // the bridge function
  Bytes rest;  // its arguments after the handle
};

// Key scripts are small; anything longer (or a pipe or a device) is refused.
constexpr uint64_t kMaxScriptBytes = 16u << 20;

std::optional<std::vector<ScriptEvent>> read_script(const std::string& path, std::string& why) {
  auto bytes = kv::read_regular_file(path, kMaxScriptBytes);
  if (!bytes) {
    why = "cannot read key script " + path + ": " + bytes.error();
    return std::nullopt;
  }
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  std::vector<ScriptEvent> events;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    ScriptEvent e{};
    std::string what;
    kv::wire::Writer w;
    bool ok = false;
    try {
      e.ms = std::stoll(first);
      words >> what;
      if (what == "down" || what == "up") {
        int32_t code;
        ok = static_cast<bool>(words >> code);
        e.id = what == "down" ? KV_FN_GameSession_key_down : KV_FN_GameSession_key_up;
        w.i32(code);
      } else if (what == "pointer") {
        std::string kind;
        int32_t x = 0, y = 0;
        words >> kind;
        int32_t k = kind == "down" ? 0 : kind == "move" ? 1 : kind == "up" ? 2 : -1;
        ok = k >= 0 && static_cast<bool>(words >> x >> y);
        e.id = KV_FN_GameSession_pointer;
        w.i32(k), w.i32(x), w.i32(y);
      }
    } catch (const std::exception&) {
      ok = false;
    }
    std::string extra;
    if (!ok || e.ms < 0 || (words >> extra)) {
      why = path + ":" + std::to_string(n) + ": not an event: " + line;
      return std::nullopt;
    }
    e.rest = w.take();
    events.push_back(std::move(e));
  }
  std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.ms < b.ms; });
  return events;
}

bool write_png(const std::string& path, uint32_t w, uint32_t h, const Bytes& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && !setjmp(png_jmpbuf(png));
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, rgba.data() + size_t{y} * w * 4);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

int usage(const char* why) {
  std::fprintf(stderr, "kvplay: %s\n", why);
  std::fprintf(stderr,
               "usage: kvplay [--size WxH] [--fps N] [--frames N | --seconds S] [--keys SCRIPT] [--rms DIR]\n"
               "              [--out DIR] [--every N] [--core LIB] [game.jar]\n");
  return 2;
}

// Whole decimal numbers only: no sign, no blanks, nothing after the digits, no wrap.
std::optional<uint64_t> parse_count(const std::string& text, uint64_t max) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = uint64_t(c - '0');
    if (v > (max - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// "WxH", each side a 32-bit count.
bool parse_size(const std::string& text, uint32_t& width, uint32_t& height) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto w = parse_count(text.substr(0, x), UINT32_MAX);
  auto h = parse_count(text.substr(x + 1), UINT32_MAX);
  if (!w || !h) return false;
  width = uint32_t(*w);
  height = uint32_t(*h);
  return true;
}

// A positive, finite number of seconds that the clock can add to now.
std::optional<double> parse_seconds(const std::string& text) {
  size_t used = 0;
  double v = std::stod(text, &used);
  if (used != text.size() || !std::isfinite(v) || v <= 0 || v > kMaxSeconds) return std::nullopt;
  return v;
}

std::string default_core(const char* argv0) {
  if (const char* env = std::getenv("KV_CORE_LIBRARY"); env && *env) return env;
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) exe = argv0;
  return (exe.parent_path().parent_path() / "lib" / "libkavrilo_core.so").string();
}

int play(int argc, char** argv) {
  uint32_t width = 240, height = 320, fps = 30;
  std::optional<uint64_t> max_frames;
  double seconds = 10;
  std::string keys, rms, out, jar, core_path = default_core(argv[0]);
  uint64_t every = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    try {
      if (a == "--size") {
        if (!(v = value()) || !parse_size(*v, width, height)) return usage("bad --size");
      } else if (a == "--fps") {
        std::optional<uint64_t> n;
        if (!(v = value()) || !(n = parse_count(*v, UINT32_MAX))) return usage("bad --fps");
        fps = uint32_t(*n);
      } else if (a == "--frames") {
        if (!(v = value()) || !(max_frames = parse_count(*v, UINT64_MAX))) return usage("bad --frames");
      } else if (a == "--seconds") {
        std::optional<double> s;
        if (!(v = value()) || !(s = parse_seconds(*v))) return usage("bad --seconds");
        seconds = *s;
      } else if (a == "--every") {
        std::optional<uint64_t> n;
        if (!(v = value()) || !(n = parse_count(*v, UINT64_MAX)) || *n == 0) return usage("bad --every");
        every = *n;
      } else if (a == "--keys" || a == "--rms" || a == "--out" || a == "--core") {
        if (!(v = value())) return usage(("missing value of " + a).c_str());
        (a == "--keys" ? keys : a == "--rms" ? rms : a == "--out" ? out : core_path) = *v;
      } else if (!a.empty() && a[0] == '-') {
        return usage(("unknown option " + a).c_str());
      } else if (jar.empty()) {
        jar = a;
      } else {
        return usage("more than one jar");
      }
    } catch (const std::exception&) {
      return usage(("bad value of " + a).c_str());
    }
  }
  std::string why;
  std::vector<ScriptEvent> script;
  if (!keys.empty()) {
    auto s = read_script(keys, why);
    if (!s) return usage(why.c_str());
    script = std::move(*s);
  }
  if (!out.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) return usage(("cannot make " + out).c_str());
  }
  auto loaded = load_core(core_path, why);
  if (!loaded) return usage(why.c_str());
  Core& core = *loaded;
  core.set_post_function(&post);
  core.init_port_api(nullptr);
  core.shutdown_callback();
  if (core.async(KV_FN_init_app, {}) != Bytes{0}) return usage("init_app failed");

  kv::wire::Writer start;
  start.text(jar);
  start.text(rms);
  start.u32(width);
  start.u32(height);
  start.u32(fps);
  Bytes started = core.async(KV_FN_GameSession_start, start.take());
  if (started.size() != 13 || started[0] != 0) return usage("GameSession_start failed");
  uint64_t handle;
  std::memcpy(&handle, started.data() + 1, 8);
  auto with_handle = [&](const Bytes& rest) {
    kv::wire::Writer w;
    w.u64(handle);
    Bytes b = w.take();
    // Sized, then copied: GCC 12 at -O3 takes an insert after the 8 handle bytes for a write
    // past them (-Warray-bounds).
    const size_t head = b.size();
    b.resize(head + rest.size());
    if (!rest.empty()) std::memcpy(b.data() + head, rest.data(), rest.size());
    core.retain(handle);
    return b;
  };

  int64_t frames_port = core.next_port++;
  kv::wire::Writer sink;
  sink.text(std::to_string(frames_port));
  if (core.async(KV_FN_GameSession_frames, with_handle(sink.take())) != Bytes{0}) return usage("GameSession_frames failed");

  auto print_log = [&] {
    Bytes m = core.sync(KV_FN_GameSession_take_log, with_handle({}));
    kv::wire::Reader r(m, "log");
    if (r.byte("kind") != KV_MESSAGE_SUCCESS) return;
    std::string log = r.text("log");
    std::fwrite(log.data(), 1, log.size(), stdout);  // whole, NUL characters and all
  };

  // The running flag of the statistics: frames (u64), fps (f32), last key, typed text,
  // visible, then running.
  auto running = [&] {
    Bytes m = core.sync(KV_FN_GameSession_stats, with_handle({}));
    kv::wire::Reader r(m, "stats");
    if (r.byte("kind") != KV_MESSAGE_SUCCESS) return false;
    r.u64("frames"), r.f32("fps");
    if (r.presence("last key")) r.i32("last key");
    r.text("typed"), r.boolean("visible");
    return r.boolean("running");
  };

  const auto begin = Clock::now();
  const auto deadline = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  size_t next_event = 0;
  uint64_t received = 0;
  struct Frame {
    uint32_t w = 0, h = 0;
    Bytes rgba;
    uint64_t seq = 0;
  } last;
  auto save = [&](const Frame& f) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(f.seq));
    if (!write_png((std::filesystem::path(out) / name).string(), f.w, f.h, f.rgba))
      std::fprintf(stderr, "kvplay: cannot write %s\n", name);
  };
  auto last_log = Clock::now();
  while (Clock::now() < deadline && (!max_frames || received < *max_frames)) {
    auto now = Clock::now();
    while (next_event < script.size() && begin + std::chrono::milliseconds(script[next_event].ms) <= now) {
      core.sync(script[next_event].id, with_handle(script[next_event].rest));
      ++next_event;
    }
    auto until = deadline;
    if (next_event < script.size()) until = std::min(until, begin + std::chrono::milliseconds(script[next_event].ms));
    until = std::min(until, now + std::chrono::milliseconds(200));
    if (auto m = receive(frames_port, until)) {
      kv::wire::Reader r(*m, "frame");
      if (r.byte("kind") != KV_MESSAGE_SUCCESS) break;  // the stream ended
      Frame f;
      f.w = r.u32("width");
      f.h = r.u32("height");
      f.rgba = r.bytes("rgba");
      f.seq = r.u64("seq");
      ++received;
      if (!out.empty() && every && f.seq % every == 0) save(f);
      last = std::move(f);
    }
    if (Clock::now() - last_log > std::chrono::milliseconds(500)) {
      print_log();
      last_log = Clock::now();
      if (!running()) break;  // the game ended or failed: nothing more will come
    }
  }
  if (!out.empty() && last.seq && (!every || last.seq % every != 0)) save(last);  // the last one always

  Bytes stats = core.sync(KV_FN_GameSession_stats, with_handle({}));
  print_log();
  core.async(KV_FN_GameSession_stop, with_handle({}));
  core.release(handle);

  kv::wire::Reader r(stats, "stats");
  if (r.byte("kind") != KV_MESSAGE_SUCCESS) return usage("GameSession_stats failed");
  uint64_t frames = r.u64("frames");
  float measured = r.f32("fps");
  if (r.presence("last key")) r.i32("last key");
  r.text("typed");
  r.boolean("visible");
  r.boolean("running");
  std::optional<std::string> error;
  if (r.presence("error")) error = r.text("error");
  std::printf("frames delivered: %llu\nframes per second: %.1f\nerror: %s\n",
              static_cast<unsigned long long>(frames), static_cast<double>(measured),
              error ? error->c_str() : "none");
  return error ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A failure of the player itself (a malformed answer, no memory) ends it with a message.
  try {
    return play(argc, argv);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvplay: %s\n", e.what());
    return 2;
  }
}
