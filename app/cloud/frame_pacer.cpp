/*
 * Turns unevenly arriving pictures into an evenly spaced run of presented signals. takeFrame
 * queues a stamped copy, learns the interval and jitter from its arrival and starts the ticker;
 * presentTick, run by each tick, waits for the queue to fill or releases the front picture and
 * sets when the next is due. noteInput jumps past the queue to its newest picture. clearFrameQueue
 * forgets the last frame count and arrival, so that a new connection may count from the start
 * again, while the learned interval, jitter and depth survive it.
 */
#include "cloud/frame_pacer.h"

#include <algorithm>
#include <cmath>

#include "base/app_clock.h"
#include "cloud/rfb_client.h"

namespace {

constexpr int kMaxQueued = 6;
constexpr int kMaxQueuedInteracting = 4;
constexpr double kInteractMs = 1500;
constexpr double kIdleTickerMs = 1000;

}  // namespace

FramePacer::FramePacer(std::function<double()> nowMs, QObject* parent) : QObject(parent), m_now(std::move(nowMs)) {}

FramePacer::~FramePacer() = default;

bool FramePacer::interacting() const {
  // m_lastInput starts at -1e9, so before the first input this reads as a long pause.
  return (m_keysHeld && m_keysHeld()) || m_now() - m_lastInput < kInteractMs;
}

void FramePacer::takeFrame(const RfbClient& client) {
  if (!client.picture() || client.pictureWidth() <= 0) return;
  takeFrame(client.frames(), client.pictureImage());
}

void FramePacer::takeFrame(int frames, const QImage& picture) {
  if (picture.isNull() || picture.width() <= 0 || frames == 0 || frames == m_lastFrames) return;
  m_lastFrames = frames;
  const double t = m_now();
  // With no earlier arrival to measure from, the zero interval skips the learning below.
  const double interval = m_lastArrival >= 0 ? t - m_lastArrival : 0;
  m_lastArrival = t;
  if (interval > 0 && interval < 250) {
    // Gaps of 250 ms or more count as pauses and teach nothing. From an average of 33 and no
    // jitter, a gap of 53 gives an average of 34, a jitter of 19 and a depth of ceil(19 / 34) = 1.
    m_averageInterval += (std::clamp(interval, 8.0, 120.0) - m_averageInterval) * 0.05;
    // Jitter jumps up with one late picture but sinks by at most 0.4 per arrival, so the depth
    // falls slowly.
    m_jitter = std::max(interval - m_averageInterval, m_jitter - 0.4);
    m_targetDepth = std::clamp(int(std::ceil(m_jitter / m_averageInterval)), 0, 3);
  }
  // A deep copy: the client's picture is the worker's buffer and returns to it.
  m_queue.push_back({t, picture.copy()});
  while (int(m_queue.size()) > kMaxQueued) m_queue.pop_front();
  startTicker();
}

void FramePacer::presentTick() {
  const double now = m_now();
  if (m_queue.empty()) {
    m_buffering = true;
    if (now - m_lastPresent > kIdleTickerMs) stopTicker();
    return;
  }
  const bool busy = interacting();
  if (busy)
    while (int(m_queue.size()) > kMaxQueuedInteracting) m_queue.pop_front();
  const int depth = std::min(m_targetDepth, busy ? 1 : 3);
  if (m_buffering) {
    // Holds back while no more than depth pictures wait, but not for good: at depth 1 and an
    // average of 33, a lone picture goes out once it is 38 ms old. At depth 0 nothing is held
    // back.
    if (depth >= int(m_queue.size()) && now - m_queue.back().arrival < depth * m_averageInterval + 5) return;
    m_buffering = false;
    m_nextPresent = now;
  }
  // The 2 ms of tolerance keep a slightly early tick from costing a whole further tick.
  if (m_nextPresent > now + 2) return;
  QImage image = std::move(m_queue.front().image);
  m_queue.pop_front();
  present(std::move(image));
  m_lastPresent = now;
  const int n = int(m_queue.size());
  double factor = 1;
  // A queue longer than wanted is drained by shorter gaps, a shorter one refilled by longer gaps.
  if (depth + 1 < n)
    factor = busy ? 0.6 : 0.8;
  else if (depth < n)
    factor = 0.95;
  else if (n < depth)
    factor = 1.1;
  // The second bound stops a burst after a stall: due at 100, now 200, interval 33 and factor 1
  // give 216.5, not 133.
  m_nextPresent = std::max(m_nextPresent + m_averageInterval * factor, now + m_averageInterval * factor * 0.5);
}

void FramePacer::noteInput() {
  // Read before m_lastInput changes; afterwards interacting() would be true for this very input.
  const bool was = interacting();
  const double now = m_now();
  m_lastInput = now;
  if (was || m_queue.size() < 2) return;
  QImage newest = std::move(m_queue.back().image);
  m_queue.clear();
  present(std::move(newest));
  m_lastPresent = now;
  m_buffering = false;
  m_nextPresent = now + m_averageInterval;
}

void FramePacer::present(QImage image) {
  const bool first = !m_presentedSinceClear;
  m_presentedSinceClear = true;
  m_presented = std::move(image);
  ++m_presentedCount;
  Q_EMIT presented(first);
}

void FramePacer::clearFrameQueue() {
  m_queue.clear();
  stopTicker();
  m_lastFrames = 0;
  m_lastArrival = -1.0;
  m_buffering = true;
  m_presentedSinceClear = false;
}

void FramePacer::close() {
  clearFrameQueue();
  m_presented = QImage();
}

void FramePacer::startTicker() {
  m_tickerOn = true;
  if (!m_ticker) scheduleTick();
}

void FramePacer::scheduleTick() {
  // One precise single shot after another, while the ticker is on.
  m_ticker = appClock().singleShot(kTickMs, this, [this] {
    // Emptied before the tick, so that a presented slot may start or stop the ticker; the check
    // below then avoids a second timer.
    auto fired = std::move(m_ticker);
    presentTick();
    if (m_tickerOn && !m_ticker) scheduleTick();
  });
}

void FramePacer::stopTicker() {
  m_tickerOn = false;
  if (m_ticker) m_ticker->cancel();
  m_ticker.reset();
}

std::optional<QString> screenStatsLine(const ScreenStatsSample& prev, const ScreenStatsSample& next) {
  if (prev.client != next.client || prev.clockMicros >= next.clockMicros) return std::nullopt;
  const double s = double(next.clockMicros - prev.clockMicros) / 1'000'000.0;
  const int framesDiff = next.frames - prev.frames;
  const long long shown = std::llround((next.presented - prev.presented) / s);
  const long long decoded = std::llround(framesDiff / s);
  const long long rate = std::llround(double(next.bytes - prev.bytes) / 1024.0 / s);
  // No decoded frame means no division: 45000 µs over 30 frames give "1,5", none give "0,0".
  const double decodeMs =
      framesDiff >= 1 ? double(next.decodeMicros - prev.decodeMicros) / framesDiff / 1000.0 : 0.0;
  return QString::number(shown) + u'/' + QString::number(decoded) + QStringLiteral(" · ") + QString::number(rate) +
         QStringLiteral(" KB/s · ") + QString::number(decodeMs, 'f', 1).replace(u'.', u',') + QStringLiteral(" ms");
}

void ScreenStats::update(bool active, const ScreenStatsSample& sample) {
  if (!active) {
    clear();
    return;
  }
  const std::optional<ScreenStatsSample> prev = m_last;
  m_last = sample;
  if (!prev) return;
  // A pair without a line, as after a change of client, leaves the earlier line standing.
  if (auto line = screenStatsLine(*prev, sample)) m_line = std::move(line);
}

void ScreenStats::clear() {
  m_last.reset();
  m_line.reset();
}
