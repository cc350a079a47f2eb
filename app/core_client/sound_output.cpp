/*
 * Supplies the process-wide sound output and timer clock, each made on first use and kept until
 * the process ends. A module that cannot be loaded is replaced by an output that throws
 * SoundOutputMissing, so callers meet the problem when making a player, not when asking for the
 * output.
 */
#include "core_client/sound_output.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QTimer>

#include <limits>
#include <unordered_map>

#include "core_client/core_error.h"
#include "core_client/native_library.h"

namespace {

QString g_modulePath;

// Stands in when the module cannot be loaded: every player fails as missing.
class MissingOutput final : public SoundOutput {
 public:
  explicit MissingOutput(QString why) : m_why(std::move(why)) {}
  std::unique_ptr<SoundOutputPlayer> createPlayer(const QString&) override { throw SoundOutputMissing(m_why); }
  void setAudioContext() override { throw SoundOutputMissing(m_why); }

 private:
  QString m_why;
};

SoundOutput* loadOutput() {
  const QString path = g_modulePath.isEmpty()
                           ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libapp_sound_qt.so"))
                           : g_modulePath;
  try {
    // Kept loaded for the life of the process, like the output it makes.
    static NativeLibrary* module = new NativeLibrary(path);
    auto create = reinterpret_cast<CreateSoundOutputFn>(module->lookup(kCreateSoundOutputEntry));
    // A null result from the entry is treated like a module that failed to load.
    if (SoundOutput* out = create()) return out;
    return new MissingOutput(path + QStringLiteral(": no output"));
  } catch (const CoreError& e) {
    return new MissingOutput(e.text());
  }
}

class QtClock final : public SoundClock {
 public:
  int start(qint64 ms, std::function<void()> fire) override {
    const int id = m_next++;
    auto* timer = new QTimer(&m_owner);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_owner, [this, id, fire = std::move(fire)] {
      // Forgets the timer before firing, so fire may start new timers or cancel this id without
      // effect.
      cancel(id);
      fire();
    });
    m_timers.emplace(id, timer);
    // Negative times fire as soon as possible, and long ones are capped at the int range QTimer
    // takes.
    timer->start(int(qBound(qint64(0), ms, qint64(std::numeric_limits<int>::max()))));
    return id;
  }
  void cancel(int id) override {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->stop();
    // Deleted later because cancel also runs inside this timer's own timeout signal, whose handler
    // still holds fire.
    it->second->deleteLater();
    m_timers.erase(it);
  }

 private:
  QObject m_owner;
  std::unordered_map<int, QTimer*> m_timers;
  int m_next = 1;
};

}  // namespace

void setSoundOutputModulePath(const QString& path) { g_modulePath = path; }

SoundOutput& processSoundOutput() {
  // Loaded once, so a module path set after this has no effect.
  static SoundOutput* output = loadOutput();
  return *output;
}

SoundClock& processSoundClock() {
  static QtClock* clock = new QtClock();
  return *clock;
}
