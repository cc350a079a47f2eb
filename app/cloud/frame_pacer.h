// The viewer's pacing of remote pictures. Pictures come bunched together by the network and the
// decode worker; the pacer keeps a short queue of copies and presents them at an even pace: up
// to three frames deep when arrivals are irregular, at most one while the user gives input (so
// the game reacts at once), and the newest frame at once when input starts after a pause. A
// ticker runs on the app clock only while pictures wait. Times are milliseconds of the page's
// clock, handed in so that tests drive it. UI thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class RfbClient;
class TimerHandle;

class FramePacer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FramePacer)

 public:
  static constexpr int kTickMs = 16;  // one display frame

  FramePacer(std::function<double()> nowMs, QObject* parent = nullptr);
  ~FramePacer() override;

  // Held on-screen keys keep the user interacting however long ago the last input was.
  void setKeysHeld(std::function<bool()> held) { m_keysHeld = std::move(held); }

  // A new picture of the client, when its frame count moved on. The pixels are copied before
  // this returns, so the client's buffer may go back to its writer at once.
  void takeFrame(const RfbClient& client);
  void takeFrame(int frames, const QImage& picture);
  void noteInput();
  void clearFrameQueue();
  void presentTick();
  // Closing: the queue, the ticker and the presented picture go.
  void close();

  bool interacting() const;
  const QImage& presentedPicture() const { return m_presented; }
  int presentedCount() const { return m_presentedCount; }
  // A picture was presented since the queue was last cleared: the current connection has
  // shown one of its own. The picture of an earlier one stays held, but is not live.
  bool presentedSinceClear() const { return m_presentedSinceClear; }
  double averageInterval() const { return m_averageInterval; }
  double jitter() const { return m_jitter; }
  int targetDepth() const { return m_targetDepth; }
  bool buffering() const { return m_buffering; }
  int queued() const { return int(m_queue.size()); }
  bool tickerRunning() const { return m_tickerOn; }
  // For tests: the learned pace, as if arrivals had taught it.
  void setLearnedForTesting(double averageInterval, double jitter, int targetDepth) {
    m_averageInterval = averageInterval;
    m_jitter = jitter;
    m_targetDepth = targetDepth;
  }

 Q_SIGNALS:
  // After every presentation; first is true for the first picture since the queue was last
  // cleared (since the pacer was made, or since the connection it paces began).
  void presented(bool first);

 private:
  struct Entry {
    double arrival;
    QImage image;
  };
  void present(QImage image);
  void startTicker();
  void stopTicker();
  void scheduleTick();

  std::function<double()> m_now;
  std::function<bool()> m_keysHeld;
  std::deque<Entry> m_queue;
  int m_lastFrames = 0;
  double m_averageInterval = 33.0;
  double m_lastArrival = -1.0;
  double m_jitter = 0;
  int m_targetDepth = 1;
  bool m_buffering = true;
  double m_nextPresent = 0;
  double m_lastPresent = 0;
  double m_lastInput = -1e9;
  QImage m_presented;
  int m_presentedCount = 0;
  bool m_presentedSinceClear = false;
  std::unique_ptr<TimerHandle> m_ticker;
  bool m_tickerOn = false;
};

// One sample of the statistics line; client tells the sessions apart (a generation number).
struct ScreenStatsSample {
  qint64 bytes = 0;
  quint64 client = 0;
  qint64 decodeMicros = 0;
  int frames = 0;
  int presented = 0;
  qint64 clockMicros = 0;
};

// The viewer's statistics line, "shown/decoded · KB/s · decode ms", sampled once a second.
class ScreenStats {
 public:
  // active: the page is open, its client is connected and the setting asks for the line.
  void update(bool active, const ScreenStatsSample& sample);
  const std::optional<QString>& line() const { return m_line; }
  void clear();

 private:
  std::optional<ScreenStatsSample> m_last;
  std::optional<QString> m_line;
};

// The line for the difference of two samples; none when the later one is not later.
std::optional<QString> screenStatsLine(const ScreenStatsSample& prev, const ScreenStatsSample& next);
