// What the application's start-up tests share: waiting on the event loop for a condition or a
// future, a SoundOutput whose players play by a clock the test advances, and that clock.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_client/sound_length.h"
#include "core_client/sound_output.h"

namespace apptest {

// Runs the event loop until ready() or the time is up; the answer is ready().
inline bool waitFor(const std::function<bool()>& ready, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!ready()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return true;
}

template <class T>
bool waitFinished(const QFuture<T>& f, int timeoutMs = 10000) {
  return waitFor([&] { return f.isFinished(); }, timeoutMs);
}

// A clock that moves only when the test says so; timers fire in deadline order.
class FakeClock final : public SoundClock {
 public:
  int start(qint64 ms, std::function<void()> fire) override {
    const int id = m_next++;
    m_timers[id] = {m_now + ms, std::move(fire)};
    return id;
  }
  void cancel(int id) override { m_timers.erase(id); }
  qint64 now() const { return m_now; }
  // Moves the time forward by ms, firing every timer that falls due on the way.
  void advance(qint64 ms) {
    const qint64 until = m_now + ms;
    for (;;) {
      auto due = m_timers.end();
      for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second.first <= until && (due == m_timers.end() || it->second.first < due->second.first)) due = it;
      if (due == m_timers.end()) break;
      m_now = due->second.first;
      auto fire = std::move(due->second.second);
      m_timers.erase(due);
      fire();
    }
    m_now = until;
  }
  size_t pending() const { return m_timers.size(); }

 private:
  qint64 m_now = 0;
  int m_next = 1;
  std::map<int, std::pair<qint64, std::function<void()>>> m_timers;
};

// Everything a fake player was asked to do, for the test to read.
struct FakePlayerLog {
  QString name;
  QString source;
  bool looping = false;
  double volume = -1;
  int plays = 0;       // resumes
  int completions = 0;
  int seeks = 0;
  int pauses = 0;
  int stops = 0;
  bool disposed = false;
  bool deleted = false;
  bool sourceReadable = false;  // the file existed when it was set
};

// A player of a sound's length (read from its WAV file) that runs on the fake clock.
class FakePlayer final : public SoundOutputPlayer {
 public:
  FakePlayer(FakeClock& clock, std::shared_ptr<FakePlayerLog> log) : m_clock(clock), m_log(std::move(log)) {}
  ~FakePlayer() override {
    m_clock.cancel(m_timer);
    m_log->deleted = true;
  }
  void setReleaseMode(ReleaseMode mode) override { m_log->looping = mode == ReleaseMode::Loop; }
  void setSource(const QString& path) override {
    QFile f(path);
    m_log->sourceReadable = f.open(QIODevice::ReadOnly);
    m_length = m_log->sourceReadable ? wavLengthMs(f.readAll()) : 1000;
    m_log->source = path;
    m_position = 0;
  }
  void playFile(const QString& path) override {
    setSource(path);
    resume();
  }
  void setVolume(double v) override { m_log->volume = v; }
  double volume() const override { return m_log->volume; }
  void resume() override {
    ++m_log->plays;
    m_completed = false;
    schedule();
  }
  void pause() override {
    ++m_log->pauses;
    halt();
  }
  void stop() override {
    ++m_log->stops;
    halt();
    m_position = 0;
  }
  void seek(qint64 ms) override {
    ++m_log->seeks;
    m_position = ms;
    if (m_running) schedule();
  }
  bool completed() const override { return m_completed; }
  void setCompletionHandler(std::function<void()> h) override { m_handler = std::move(h); }
  void dispose() override {
    m_log->disposed = true;
    halt();
  }

 private:
  void halt() {
    if (m_running) m_position += m_clock.now() - m_startedAt;
    m_running = false;
    m_clock.cancel(m_timer);
  }
  void schedule() {
    m_clock.cancel(m_timer);
    m_running = true;
    m_startedAt = m_clock.now() - m_position;
    m_timer = m_clock.start(qMax<qint64>(m_length - m_position, 0), [this] { reachEnd(); });
  }
  void reachEnd() {
    if (m_log->looping) {
      m_position = 0;
      schedule();
      return;
    }
    m_running = false;
    m_position = m_length;
    m_completed = true;
    ++m_log->completions;
    if (auto h = m_handler) h();
  }

  FakeClock& m_clock;
  std::shared_ptr<FakePlayerLog> m_log;
  std::function<void()> m_handler;
  qint64 m_length = 1000;
  qint64 m_position = 0;
  qint64 m_startedAt = 0;
  bool m_running = false;
  bool m_completed = false;
  int m_timer = 0;
};

class FakeOutput final : public SoundOutput {
 public:
  explicit FakeOutput(FakeClock& clock) : m_clock(clock) {}
  std::unique_ptr<SoundOutputPlayer> createPlayer(const QString& name) override {
    if (missing) throw SoundOutputMissing(QStringLiteral("fake output missing"));
    auto log = std::make_shared<FakePlayerLog>();
    log->name = name;
    players.push_back(log);
    return std::make_unique<FakePlayer>(m_clock, log);
  }
  void setAudioContext() override { ++contexts; }

  bool missing = false;
  int contexts = 0;
  std::vector<std::shared_ptr<FakePlayerLog>> players;

 private:
  FakeClock& m_clock;
};

// A WAV file of 16-bit mono PCM at rate whose data chunk has dataBytes bytes.
inline QByteArray wavFile(quint32 rate, quint32 dataBytes, quint32 byteRate = 0) {
  if (!byteRate) byteRate = rate * 2;
  QByteArray b;
  auto u32 = [&b](quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i)));
  };
  auto u16 = [&b](quint16 v) {
    b.append(char(v));
    b.append(char(v >> 8));
  };
  b.append("RIFF");
  u32(36 + dataBytes);
  b.append("WAVEfmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(byteRate);
  u16(2);
  u16(16);
  b.append("data");
  u32(dataBytes);
  b.append(QByteArray(qsizetype(dataBytes), '\0'));
  return b;
}

}  // namespace apptest

// Readable failure messages for Qt's texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
