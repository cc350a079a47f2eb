/*
 * Stands in for the engine with a small animated scene and inspects jars through a reader supplied
 * from outside. Key and pointer input only changes fields of the session; the next tick turns them
 * into movement, paints the scene into m_frame and publishes a copy. Positions advance by elapsed
 * time, so the speed does not depend on the frame rate. Jar inspection runs in the thread pool and
 * reports its failures through the returned future.
 */
#include "core_client/fallback_game_core.h"

#include "base/coroutine.h"
#include "base/file_ops.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;

// Bounds both sides to 16..8192, so 0 becomes 16 and 10000 becomes 8192; the frame buffer is never
// empty.
int clampSide(int v) { return qBound(kMinSide, v, kMaxSide); }

}  // namespace

// The buffer and the start position are computed from the clamped members, so m_width and m_height
// must be declared before them. The frame rate is held to 1..60 before the division: 15 gives 67
// ms, 0 gives 1000 ms.
PlaceholderSession::PlaceholderSession(int width, int height, int fps, Clock clock, bool startTimer)
    : m_width(clampSide(width)),
      m_height(clampSide(height)),
      m_frame(qsizetype(m_width) * m_height * 4, '\0'),
      m_playerX(m_width / 2.0 - 7),
      m_playerY(m_height / 2.0 - 7),
      m_clock(std::move(clock)),
      m_interval(int(std::lround(1000.0 / qBound(1, fps, 60)))) {
  m_stopwatch.start();
  m_timer.setInterval(m_interval);
  connect(&m_timer, &QTimer::timeout, this, &PlaceholderSession::tick);
  if (startTimer) m_timer.start();
}

PlaceholderSession::~PlaceholderSession() = default;

// A clock passed to the constructor replaces the stopwatch, which makes the time seen by tick()
// controllable from outside.
qint64 PlaceholderSession::now() const { return m_clock ? m_clock() : m_stopwatch.elapsed(); }

void PlaceholderSession::keyDown(int key) {
  m_held.insert(key);
  m_lastKey = key;
  // tick() takes 3 per second off this value, so the player's highlight lasts about a third of a
  // second.
  if (key == -5 || key == 53) m_flash = 1.0;
}

void PlaceholderSession::keyUp(int key) { m_held.remove(key); }

void PlaceholderSession::pointer(PointerPhase phase, int x, int y) {
  if (phase == PointerPhase::Up) return;
  // Subtracting 7 centres the 14-pixel player on the pointer. The vertical range leaves out the
  // two 18-pixel bars; qMax keeps its ends in order on small screens, so a height of 16 gives
  // 18..18 and not 18..-16.
  m_playerX = qBound(0.0, double(x - 7), double(qMax(m_width - 14, 0)));
  m_playerY = qBound(18.0, double(y - 7), double(qMax(m_height - 32, 18)));
}

void PlaceholderSession::resize(int width, int height) {
  m_width = clampSide(width);
  m_height = clampSide(height);
  // The buffer must change together with the sides, because fill() clips against them and not
  // against the buffer size.
  m_frame = QByteArray(qsizetype(m_width) * m_height * 4, '\0');
}

CoreSessionStats PlaceholderSession::stats() {
  CoreSessionStats s;
  s.fps = m_visible ? m_fps : 0.0;
  s.lastKey = m_lastKey;
  return s;
}

QFuture<void> PlaceholderSession::dispose() {
  m_timer.stop();
  // With the flag set, a tick that still comes moves the scene but publishes nothing; the
  // listeners of frameArrived are detached as well.
  m_closed = true;
  disconnect(this, &CoreSession::frameArrived, nullptr, nullptr);
  return readyFuture();
}

void PlaceholderSession::tick() {
  if (m_paused) return;
  const qint64 t = now();
  // The step is capped at 0.1 s, so the first tick after a pause or a stall moves the player by at
  // most 9 pixels instead of the whole gap.
  const double dt = qMin((t - m_lastTick) / 1000.0, 0.1);
  m_lastTick = t;
  auto held = [this](int a, int b) { return m_held.contains(a) || m_held.contains(b); };
  // Either key of a pair counts, and opposite directions held together cancel to 0.
  const int horizontal = (held(-3, 52) ? -1 : 0) + (held(-4, 54) ? 1 : 0);
  const int vertical = (held(-1, 50) ? -1 : 0) + (held(-2, 56) ? 1 : 0);
  m_playerX = qBound(0.0, m_playerX + horizontal * 90 * dt, double(qMax(m_width - 14, 0)));
  m_playerY = qBound(18.0, m_playerY + vertical * 90 * dt, double(qMax(m_height - 32, 18)));
  const double blockMax = qMax(m_width - 12, 0);
  m_blockX += 50 * m_blockDir * dt;
  // At an edge the block turns round and is put back inside; at width 240 its range is 0..228.
  if (m_blockX < 0 || m_blockX > blockMax) {
    m_blockDir = -m_blockDir;
    m_blockX = qBound(0.0, m_blockX, blockMax);
  }
  m_flash = qMax(m_flash - 3 * dt, 0.0);
  // A hidden session keeps moving but neither draws nor counts frames.
  if (!m_visible || m_closed) return;
  draw(t / 1000.0);
  ++m_frames;
  ++m_framesInWindow;
  // The rate is measured over windows of at least 1000 ms: 15 frames in 1005 ms give about 14.9.
  if (t - m_windowStart > 999) {
    m_fps = m_framesInWindow * 1000.0 / double(t - m_windowStart);
    m_framesInWindow = 0;
    m_windowStart = t;
  }
  // The bytes are copied, so the next draw can reuse m_frame without touching a frame already
  // published.
  publishFrame(FrameImage(m_width, m_height, QByteArray(m_frame.constData(), m_frame.size())), false);
}

void PlaceholderSession::fill(int x, int y, int w, int h, quint32 argb) {
  // Clips to the screen, so callers may pass partly visible rectangles: x -10 with width 12 paints
  // columns 0 and 1.
  const int x0 = qMax(x, 0), y0 = qMax(y, 0);
  const int x1 = qMin(x + w, m_width), y1 = qMin(y + h, m_height);
  if (x0 >= x1 || y0 >= y1) return;
  // Reorders the colour to RGBA bytes and makes it opaque, whatever alpha was passed: 0xff388e3c
  // is stored as 38 8e 3c ff.
  const uchar px[4] = {uchar(argb >> 16), uchar(argb >> 8), uchar(argb), 255};
  uchar* base = reinterpret_cast<uchar*>(m_frame.data());
  for (int row = y0; row < y1; ++row) {
    uchar* p = base + (qsizetype(row) * m_width + x0) * 4;
    for (int col = x0; col < x1; ++col, p += 4) std::memcpy(p, px, 4);
  }
}

void PlaceholderSession::draw(double t) {
  for (int r = 0; r * 16 < m_height; ++r)
    for (int c = 0; c * 16 < m_width; ++c) fill(c * 16, r * 16, 16, 16, (r + c) % 2 ? 0xff388e3c : 0xff2e7d32);
  const int band = m_height * 2 / 3;
  fill(0, band, m_width, 20, 0xffa1887f);
  // The dashes move left by 30 pixels a second and repeat every 24: at t = 1 the offset is -6.
  // Starting at or left of the edge leaves no gap there, as fill() cuts the first dash.
  const int offset = -int(std::fmod(std::floor(t * 30), 24.0));
  for (int x0 = offset; x0 < m_width; x0 += 24) fill(x0, band + 9, 12, 2, 0xfffff3e0);
  fill(int(std::lround(m_blockX)), m_height * 7 / 20, 12, 12, 0xffff9800);
  fill(int(std::lround(m_playerX)), int(std::lround(m_playerY)), 14, 14, m_flash > 0 ? 0xffffeb3b : 0xff2962ff);
  // The bars come after the scene so that they cover whatever reaches into them; the two boxes
  // below brighten while -6 or -7 is held.
  fill(0, 0, m_width, 18, 0xff101418);
  fill(0, m_height - 18, m_width, 18, 0xff101418);
  fill(4, m_height - 14, 30, 10, m_held.contains(-6) ? 0xffc4b5fd : 0xff6d28d9);
  fill(m_width - 34, m_height - 14, 30, 10, m_held.contains(-7) ? 0xffc4b5fd : 0xff6d28d9);
}

FallbackGameCore::FallbackGameCore(QObject* parent) : GameCore(parent) {}

QFuture<std::shared_ptr<CoreSession>> FallbackGameCore::startSession(const SessionGame& game, std::optional<int> width,
                                                                     std::optional<int> height, const QString&) {
  // A size given by the caller wins over the game's own; the session clamps either one.
  std::shared_ptr<CoreSession> s =
      std::make_shared<PlaceholderSession>(width.value_or(game.width), height.value_or(game.height), game.fps);
  return readyFuture(std::move(s));
}

QFuture<JarDetails> FallbackGameCore::inspectJar(const std::optional<QString>& path,
                                                 const std::optional<QByteArray>& bytes) {
  JarReader reader = m_reader ? m_reader : [](const QByteArray&) -> JarDetails {
    throw AppError(QStringLiteral("Không Đọc Được File Jar"));
  };
  // Callers attach then(): the answer is handed on through fromPool, on the UI thread (async.h).
  if (bytes) {
    // Given bytes take precedence over a path. The task owns its copy of them, so the caller's
    // argument need not outlive the call.
    return corofuture::fromPool(QtConcurrent::run([reader, data = *bytes] { return reader(data); }));
  }
  if (!path) return failedFuture<JarDetails>(AppError(QStringLiteral("Cần Đường Dẫn Hoặc Nội Dung File")));
  return corofuture::fromPool(QtConcurrent::run([reader, file = *path] {
    // A file error passes as it is; what is no regular file is refused without blocking.
    if (fileSize(file) > kMaxJarFileBytes) throw FormatError(QString::fromUtf16(kTooLargeJarText));
    const QByteArray content = readWholeFile(file, kMaxJarFileBytes);
    // Checked again on what was actually read, since the file can grow after its size was taken.
    if (content.size() > kMaxJarFileBytes) throw FormatError(QString::fromUtf16(kTooLargeJarText));
    return reader(content);
  }));
}
