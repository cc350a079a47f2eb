// The application's core client: MIDI rendering of a three-minute song with the application's
// SoundFont (its asset vqx_gm.sf2), reported as how many times faster than real time it runs
// (aim: at least 50), and the time a frame takes from the library's post to the FrameImage
// that the play window receives, at 240 x 320, in both frame modes (aim: under 0.5 ms), and
// the UI thread's own share of it in frame-copy mode (the copy and the FrameImage, without the
// wait for the thread to wake, which a busy machine stretches). Frames come from the
// library's built-in frame scene, driven through the application's own CoreLib and
// NativeCoreSession; the latency is taken from the moment the library posts.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

#include "audio_render.h"
#include "kavrilo_core.h"
#include "core_client/core_lib.h"
#include "core_client/core_ports.h"
#include "core_client/native_game_core.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kTicksPerBeat = 480;
constexpr uint32_t kBeats = 360;  // at the default 120 bpm: three minutes

struct Track {
  std::vector<std::pair<uint32_t, Bytes>> events;
  void at(uint32_t tick, std::initializer_list<uint8_t> body) { events.emplace_back(tick, Bytes(body)); }
  void note(uint32_t tick, uint32_t length, uint8_t channel, uint8_t key, uint8_t velocity) {
    at(tick, {static_cast<uint8_t>(0x90 | channel), key, velocity});
    at(tick + length, {static_cast<uint8_t>(0x80 | channel), key, 0});
  }
  Bytes bytes() {
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Bytes out;
    uint32_t last = 0;
    for (const auto& [tick, body] : events) {
      uint32_t delta = tick - last;
      last = tick;
      Bytes v = {static_cast<uint8_t>(delta & 0x7F)};
      while (delta >>= 7) v.insert(v.begin(), static_cast<uint8_t>(0x80 | (delta & 0x7F)));
      out.insert(out.end(), v.begin(), v.end());
      out.insert(out.end(), body.begin(), body.end());
    }
    return out;
  }
};

// A game-like tune: lead and counter melody, bass, string chords and drums.
Bytes threeMinuteSong() {
  const uint8_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  const uint8_t roots[] = {48, 53, 55, 48, 45, 50, 55, 48};
  Track lead, counter, bass, chords, drums;
  lead.at(0, {0xC0, 80});     // square lead
  counter.at(0, {0xC3, 11});  // vibraphone
  bass.at(0, {0xC1, 33});
  chords.at(0, {0xC2, 48});
  const uint32_t eighth = kTicksPerBeat / 2;
  for (uint32_t i = 0; i < kBeats * 2; ++i) lead.note(i * eighth, eighth - 20, 0, scale[(i * 3 + i / 16) % 8], 90);
  for (uint32_t i = 0; i < kBeats; ++i) counter.note(i * kTicksPerBeat, kTicksPerBeat - 60, 3, scale[(i * 5) % 8] + 12, 60);
  for (uint32_t beat = 0; beat < kBeats; ++beat)
    bass.note(beat * kTicksPerBeat, kTicksPerBeat - 40, 1, static_cast<uint8_t>(roots[(beat / 4) % 8] - 12), 100);
  for (uint32_t bar = 0; bar < kBeats / 4; ++bar) {
    const uint32_t t = bar * 4 * kTicksPerBeat;
    const uint8_t root = roots[bar % 8];
    for (uint8_t k : {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)}) chords.note(t, 4 * kTicksPerBeat - 10, 2, k, 70);
  }
  for (uint32_t i = 0; i < kBeats * 2; ++i) {
    drums.note(i * eighth, 60, 9, 42, 70);
    if (i % 4 == 0) drums.note(i * eighth, 60, 9, 36, 110);
    if (i % 4 == 2) drums.note(i * eighth, 60, 9, 38, 100);
  }
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5, kTicksPerBeat >> 8, kTicksPerBeat & 0xFF};
  for (Track* t : {&lead, &counter, &bass, &chords, &drums}) {
    t->at(kBeats * kTicksPerBeat, {0xFF, 0x2F, 0});
    const Bytes body = t->bytes();
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(body.size() >> shift));
    file.insert(file.end(), body.begin(), body.end());
  }
  return file;
}

void BM_RenderThreeMinuteSongWithTheAppSoundFont(benchmark::State& state) {
  std::ifstream in(KV_APP_SOUNDFONT, std::ios::binary);
  auto font = kv::audio::load_soundfont(Bytes(std::istreambuf_iterator<char>(in), {}));
  if (!font) {
    state.SkipWithError("the application's SoundFont is not built (" KV_APP_SOUNDFONT ")");
    return;
  }
  const Bytes song = threeMinuteSong();
  const double seconds = kv::audio::midi_length_seconds(song).value_or(0);
  for (auto _ : state) {
    auto pcm = kv::audio::render_midi(song, font);
    benchmark::DoNotOptimize(pcm);
  }
  state.counters["song_seconds"] = seconds;
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderThreeMinuteSongWithTheAppSoundFont)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// When the library last posted, for the latency of the frame that follows.
std::atomic<int64_t> g_postedAt{0};
bool timedPost(int64_t port, const uint8_t* bytes, int32_t len) {
  g_postedAt.store(Clock::now().time_since_epoch().count());
  return CorePorts::post(port, bytes, len);
}

CoreLib* linkedCore() {
  static CoreLib* lib = [] {
    auto* l = new CoreLib();
    QFuture<void> f = l->init(CoreLib::defaultLibraryPath());
    while (!f.isFinished()) QCoreApplication::processEvents();
    if (!l->initialised()) return static_cast<CoreLib*>(nullptr);
    // The application's post function, behind one that notes the time of every post.
    void* h = dlopen(CoreLib::defaultLibraryPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    auto set = reinterpret_cast<decltype(&core_set_post_function)>(dlsym(h, "core_set_post_function"));
    set(&timedPost);
    return l;
  }();
  return lib;
}

void BM_FrameFromCoreToFrameImage(benchmark::State& state) {
  CoreLib* lib = linkedCore();
  if (!lib) {
    state.SkipWithError("kavrilo_core did not load");
    return;
  }
  NativeGameCore core(lib->api());
  core.engineReady().frameEvents = state.range(0) != 0;
  QFuture<std::shared_ptr<CoreSession>> started = core.startSession(SessionGame{QString(), 240, 320, 60}, std::nullopt, std::nullopt, {});
  while (!started.isFinished()) QCoreApplication::processEvents();
  std::shared_ptr<CoreSession> s = started.result();
  uint64_t frames = 0;
  int64_t latency = 0;
  s->subscribeFrames(s.get(), [&](const FrameImage& f) {
    benchmark::DoNotOptimize(f.rgba());
    latency = Clock::now().time_since_epoch().count() - g_postedAt.load();
    ++frames;
  });
  for (auto _ : state) {
    const uint64_t seen = frames;
    while (frames == seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.SetIterationTime(std::chrono::duration<double>(Clock::duration(latency)).count());
  }
  QFuture<void> done = s->dispose();
  while (!done.isFinished()) QCoreApplication::processEvents();
}
BENCHMARK(BM_FrameFromCoreToFrameImage)
    ->ArgName("frame_copies")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

// The UI thread's share of a frame in frame-copy mode, without the wait for the thread to
// wake: one synchronous copy out of the library's front frame into the session's buffer and
// the FrameImage over it.
void BM_CopyFrameIntoFrameImage(benchmark::State& state) {
  CoreLib* lib = linkedCore();
  if (!lib) {
    state.SkipWithError("kavrilo_core did not load");
    return;
  }
  NativeGameCore core(lib->api());
  core.engineReady().frameEvents = true;
  QFuture<std::shared_ptr<CoreSession>> started = core.startSession(SessionGame{QString(), 240, 320, 60}, std::nullopt, std::nullopt, {});
  while (!started.isFinished()) QCoreApplication::processEvents();
  std::shared_ptr<CoreSession> s = started.result();
  bool framed = false;
  s->subscribeFrames(s.get(), [&](const FrameImage&) { framed = true; });
  while (!framed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  GameSession& session = static_cast<NativeCoreSession*>(s.get())->gameSession();
  const quint32 capacity = 240 * 320 * 4;
  std::shared_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
  FrameSize size;
  for (auto _ : state) {
    size = lib->api().gameSessionCopyFrame(session, quint64(reinterpret_cast<quintptr>(buffer.get())), capacity);
    FrameImage frame(int(size.width), int(size.height), buffer, buffer.get());
    benchmark::DoNotOptimize(frame.rgba());
  }
  if (size.width != 240 || size.height != 320) state.SkipWithError("the front frame is not 240 x 320");
  state.SetBytesProcessed(int64_t(state.iterations()) * capacity);
  QFuture<void> done = s->dispose();
  while (!done.isFinished()) QCoreApplication::processEvents();
}
BENCHMARK(BM_CopyFrameIntoFrameImage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
