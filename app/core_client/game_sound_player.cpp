/*
 * Runs sound events through a queue with a single slot, m_current, which is both the event being
 * handled and the lock that holds back the rest. handle() queues, pump() fills the slot and
 * start() acts on the event. Most events finish inside start(); loads and tones leave the slot
 * occupied while a worker writes their file, and soundWritten() or toneWritten() completes them.
 * finishCurrent() frees the slot and pumps again. In silent mode handleSilently() replaces the
 * players with timers. After disposal the folder goes only once the slot is empty.
 */
#include "core_client/game_sound_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <utility>
#include <chrono>

#include "base/app_log.h"
#include "base/coroutine.h"
#include "core_client/sound_length.h"

namespace {

// These numbers arrive as plain ints through handle(); an unknown one falls to the default branch
// and simply finishes.
enum Kind { kLoadWav = 1, kPlay = 2, kStop = 3, kClose = 4, kVolume = 5, kSeek = 6, kTone = 7, kLoadData = 8 };

bool g_silent = false;
bool g_audioContextSet = false;
std::atomic<quint64> g_nextSerial{1};

QFuture<void> finished() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

// Whole and flushed before it is played; an error text, empty on success.
QString writeWhole(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return path + QStringLiteral(": ") + f.errorString();
  // Writes are buffered, so a full disk may only show at the flush; a short write counts as a
  // failure too.
  if (f.write(bytes) != bytes.size() || !f.flush()) return path + QStringLiteral(": ") + f.errorString();
  f.close();
  return {};
}


}  // namespace

bool GameSoundPlayer::silentMode() { return g_silent; }
void GameSoundPlayer::setSilentMode(bool silent) { g_silent = silent; }

GameSoundPlayer::GameSoundPlayer(EndCallback onEnd, OutputSource output, SoundClock& clock, QObject* parent)
    : QObject(parent), m_onEnd(std::move(onEnd)), m_outputSource(std::move(output)), m_clock(clock), m_serial(g_nextSerial++) {}

GameSoundPlayer::~GameSoundPlayer() {
  if (!m_disposed) {
    m_disposed = true;
    releaseAll();
  }
  // Deleted here directly, because the queued call in retire() does not run once this object is
  // gone.
  qDeleteAll(std::exchange(m_retired, {}));
  // A write still running on a worker finds the folder gone and fails quietly.
  if (!m_folder.isEmpty()) QDir(m_folder).removeRecursively();
}

void GameSoundPlayer::retire(SoundOutputPlayer* player) {
  try {
    player->dispose();
  } catch (const std::exception&) {
    // Releasing a player that failed is not worth a log line; it is gone either way.
  }
  // It may be inside its own completion handler: deleted once the event loop is back.
  m_retired.append(player);
  // Only the first player of a batch posts the deletion; later ones join the same list. The
  // exchange empties the list before deleting, so the next retire() posts again.
  if (m_retired.size() == 1) {
    QMetaObject::invokeMethod(
        this,
        [this] { qDeleteAll(std::exchange(m_retired, {})); },
        Qt::QueuedConnection);
  }
}

double GameSoundPlayer::appliedVolume(int id) const { return audible() ? m_volumes.value(id, 1.0) : 0.0; }

QFuture<void> GameSoundPlayer::handle(int id, int kind, int value, std::optional<QByteArray> bytes) {
  if (m_disposed) return finished();
  Event e{id, kind, value, std::move(bytes), std::make_shared<QPromise<void>>()};
  e.done->start();
  // The future is taken before the event is moved away, and pump() may already have finished it by
  // the time it is returned.
  QFuture<void> f = e.done->future();
  m_queue.push_back(std::move(e));
  pump();
  return f;
}

void GameSoundPlayer::pump() {
  // An event that completes at once reaches finishCurrent(), which calls pump() again. The nested
  // call may drain the queue, and this loop then finds it empty or the slot taken by a write.
  while (!m_current && !m_queue.empty()) {
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    start();
  }
}

void GameSoundPlayer::finishCurrent() {
  if (!m_current) return;
  auto done = std::move(m_current->done);
  // The slot is cleared before the promise finishes, since a continuation may run inside finish()
  // and call handle() again. References into *m_current are dead from here on, so callers return
  // straight after this method.
  m_current.reset();
  done->finish();
  if (m_disposed) {
    removeFolderWhenIdle();
    return;
  }
  pump();
}

void GameSoundPlayer::logFailure(const Event& e, const QString& error) {
  appLog(QStringLiteral("Âm thanh game lỗi (op %1, player %2): %3").arg(e.kind).arg(e.id).arg(error));
}

void GameSoundPlayer::goSilent(const Event& e, const QString& why) {
  appLog(QStringLiteral("Âm thanh game: không có plugin phát tiếng (") + why + QStringLiteral(") — chạy im lặng"));
  g_silent = true;
  // The event that met the missing output is handled again silently, so that a load still records
  // its length and the game later gets its end.
  handleSilently(e);
}

void GameSoundPlayer::ensureAudioContext() {
  if (!m_output) m_output = &m_outputSource();
  if (g_audioContextSet) return;
  // Set before the attempt, so an ordinary failure is logged once and not retried by later sounds.
  // A missing output is passed on instead, and the caller switches to silent mode.
  g_audioContextSet = true;
  try {
    m_output->setAudioContext();
  } catch (const SoundOutputMissing&) {
    throw;
  } catch (const AppError& e) {
    appLogError(QStringLiteral("Đặt kiểu phát âm thanh"), e.text());
  }
}

void GameSoundPlayer::start() {
  Event& e = *m_current;
  if (m_disposed) return finishCurrent();
  if (g_silent) {
    handleSilently(e);
    return finishCurrent();
  }
  try {
    switch (e.kind) {
      case kLoadWav:
      case kLoadData:
        if (!e.bytes) break;
        // Returns without finishCurrent(): the event stays current until soundWritten(). An empty
        // path makes writeThen() throw, which is logged below and finishes the event here.
        writeThen(newSoundPath(e.id, e.kind), &GameSoundPlayer::soundWritten);
        return;
      case kPlay: {
        SoundOutputPlayer* p = m_players.value(e.id);
        if (!p) break;
        m_loops[e.id] = e.value;
        p->setReleaseMode(e.value < 0 ? SoundOutputPlayer::ReleaseMode::Loop : SoundOutputPlayer::ReleaseMode::Stop);
        // A sound that ran to its end must be rewound, while one paused by kStop resumes where it
        // was.
        if (p->completed()) p->seek(0);
        p->resume();
        break;
      }
      case kStop:
        if (SoundOutputPlayer* p = m_players.value(e.id)) p->pause();
        break;
      // m_loads is kept, so a later load of the same id still gets a new file name.
      case kClose: {
        if (SoundOutputPlayer* p = m_players.take(e.id)) retire(p);
        m_loops.remove(e.id);
        m_volumes.remove(e.id);
        const QString file = m_files.take(e.id);
        if (!file.isEmpty()) QFile::remove(file);
        break;
      }
      case kVolume:
        // Percent to factor: 50 gives 0.5 and 150 is cut to 1.0. It is stored even without a
        // player, and soundWritten() applies it when the sound is loaded.
        m_volumes[e.id] = qBound(0, e.value, 100) / 100.0;
        if (SoundOutputPlayer* p = m_players.value(e.id)) p->setVolume(appliedVolume(e.id));
        break;
      case kSeek:
        if (SoundOutputPlayer* p = m_players.value(e.id)) p->seek(e.value);
        break;
      case kTone:
        if (!e.bytes || !audible()) break;
        writeThen(newTonePath(), &GameSoundPlayer::toneWritten);
        return;
      default:
        break;
    }
  } catch (const SoundOutputMissing& err) {
    goSilent(e, err.text());
  } catch (const AppError& err) {
    logFailure(e, err.text());
  } catch (const std::exception& err) {
    logFailure(e, QString::fromUtf8(err.what()));
  }
  finishCurrent();
}

// Needs m_current with bytes. The worker gets its own copies of path and bytes and touches no
// member; next runs on this object's thread, and not at all if the object has been destroyed.
void GameSoundPlayer::writeThen(const QString& path, void (GameSoundPlayer::*next)(const QString&, const QString&)) {
  if (path.isEmpty()) throw AppError(QStringLiteral("no folder for the sound files"));
  const QByteArray bytes = *m_current->bytes;
  // Through fromPool: the continuation is attached on this thread while the pool may be finishing
  // the write (async.h).
  corofuture::fromPool(QtConcurrent::run([path, bytes] { return writeWhole(path, bytes); }))
      .then(this, [this, path, next](const QString& error) { (this->*next)(path, error); });
}

void GameSoundPlayer::soundWritten(const QString& path, const QString& writeError) {
  Event& e = *m_current;
  // dispose() may have run during the write; finishCurrent() then removes the folder and completes
  // the disposal.
  if (m_disposed) {
    QFile::remove(path);
    return finishCurrent();
  }
  if (!writeError.isEmpty()) {
    logFailure(e, writeError);
    return finishCurrent();
  }
  try {
    ensureAudioContext();
    std::unique_ptr<SoundOutputPlayer> made =
        m_output->createPlayer(QStringLiteral("vqx-%1-%2").arg(e.id).arg(m_serial));
    SoundOutputPlayer* p = made.get();
    p->setReleaseMode(SoundOutputPlayer::ReleaseMode::Stop);
    p->setSource(path);
    p->setVolume(appliedVolume(e.id));
    const int id = e.id;
    // The handler carries the player itself, so ended() can ignore a late completion from one that
    // has since been replaced.
    p->setCompletionHandler([this, id, p] { ended(id, p); });
    // Ownership passes to m_players only after the calls that may throw. On a failure the new
    // player is destroyed and the previous sound of this id stays in use.
    made.release();
    if (SoundOutputPlayer* old = m_players.take(e.id)) retire(old);
    m_players.insert(e.id, p);
    const QString oldFile = m_files.value(e.id);
    if (!oldFile.isEmpty() && oldFile != path) QFile::remove(oldFile);
    m_files.insert(e.id, path);
  } catch (const SoundOutputMissing& err) {
    goSilent(e, err.text());
  } catch (const AppError& err) {
    logFailure(e, err.text());
  } catch (const std::exception& err) {
    logFailure(e, QString::fromUtf8(err.what()));
  }
  finishCurrent();
}

void GameSoundPlayer::toneWritten(const QString& path, const QString& writeError) {
  Event& e = *m_current;
  // Checked again because sound may have been switched off or the window hidden during the write.
  if (m_disposed || !audible()) {
    QFile::remove(path);
    return finishCurrent();
  }
  if (!writeError.isEmpty()) {
    logFailure(e, writeError);
    return finishCurrent();
  }
  try {
    ensureAudioContext();
    std::unique_ptr<SoundOutputPlayer> made = m_output->createPlayer(QString());
    SoundOutputPlayer* p = made.release();
    // Registered before playing, so that the completion handler finds it; releaseAll() retires the
    // tones still in the set.
    m_tones.insert(p);
    m_toneFiles.insert(p, path);
    p->setCompletionHandler([this, p] {
      // A completion that comes after releaseAll(), or a second one, finds the tone gone and must
      // not retire it twice.
      if (!m_tones.remove(p)) return;
      QFile::remove(m_toneFiles.take(p));
      retire(p);
    });
    p->playFile(path);
  } catch (const SoundOutputMissing& err) {
    goSilent(e, err.text());
  } catch (const AppError& err) {
    logFailure(e, err.text());
  } catch (const std::exception& err) {
    logFailure(e, QString::fromUtf8(err.what()));
  }
  finishCurrent();
}

void GameSoundPlayer::ended(int id, SoundOutputPlayer* player) {
  if (m_disposed || m_players.value(id) != player) return;
  // Counts the plays left, including the one that just ended. With a loop count of 3, the first
  // end stores 2 and replays, the second stores 1 and replays, and the third reports the end. A
  // count of 0 plays once, and a negative one never reports.
  const int remaining = m_loops.value(id, 1);
  if (remaining < 0) return;
  if (remaining <= 1) {
    if (m_onEnd) m_onEnd(id);
    return;
  }
  m_loops[id] = remaining - 1;
  try {
    player->seek(0);
    player->resume();
  } catch (const AppError& err) {
    appLog(QStringLiteral("Âm thanh game lỗi (op %1, player %2): %3").arg(kPlay).arg(id).arg(err.text()));
  }
}

void GameSoundPlayer::handleSilently(const Event& e) {
  switch (e.kind) {
    case kLoadWav:
    case kLoadData:
      // Lengths are recorded only here, so a sound loaded before the switch to silent mode falls
      // back to 1000 ms in kPlay.
      if (e.bytes) m_silentLengths[e.id] = e.kind == kLoadWav ? wavLengthMs(*e.bytes) : mp3LengthMs(*e.bytes);
      break;
    case kPlay: {
      // A new play replaces the running timer, so the earlier play reports no end of its own.
      if (m_silentTimers.contains(e.id)) m_clock.cancel(m_silentTimers.take(e.id));
      if (e.value < 0) break;
      // One timer covers all the loops: 2000 ms played 3 times ends after 6000 ms. An endless
      // sound has left above without a timer.
      const qint64 ms = m_silentLengths.value(e.id, 1000) * qMax(e.value, 1);
      const int id = e.id;
      m_silentTimers[id] = m_clock.start(ms, [this, id] {
        // Removed before the callback, which may start the same sound again and store a new timer
        // under this id.
        m_silentTimers.remove(id);
        if (!m_disposed && m_onEnd) m_onEnd(id);
      });
      break;
    }
    case kStop:
      if (m_silentTimers.contains(e.id)) m_clock.cancel(m_silentTimers.take(e.id));
      break;
    case kClose:
      if (m_silentTimers.contains(e.id)) m_clock.cancel(m_silentTimers.take(e.id));
      m_silentLengths.remove(e.id);
      break;
    default:
      break;
  }
}

void GameSoundPlayer::setSoundOn(bool on) {
  m_soundOn = on;
  applyMute();
}

void GameSoundPlayer::setVisible(bool visible) {
  m_visible = visible;
  applyMute();
}

void GameSoundPlayer::applyMute() {
  for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
    try {
      // Each player has its own try, so one that fails does not keep the others from being muted
      // or restored.
      it.value()->setVolume(appliedVolume(it.key()));
    } catch (const std::exception&) {
    }
  }
  if (audible()) return;
  for (SoundOutputPlayer* p : std::as_const(m_tones)) {
    try {
      p->stop();
    } catch (const std::exception&) {
    }
  }
}

QString GameSoundPlayer::ensureFolder() {
  if (m_folder.isEmpty()) {
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("vqx_audio_XXXXXX")));
    if (!dir.isValid()) return {};
    // The folder must outlive this local object, so its removal is left to the destructor and
    // removeFolderWhenIdle(). On failure m_folder stays empty and the next sound tries again.
    dir.setAutoRemove(false);
    m_folder = dir.path();
  }
  return m_folder;
}

QString GameSoundPlayer::newSoundPath(int id, int kind) {
  const QString folder = ensureFolder();
  if (folder.isEmpty()) return {};
  // The count runs across both formats: id 5 loaded as WAV and then as data gives a5.wav and
  // a5-2.mp3.
  const int load = ++m_loads[id];
  const QString ext = kind == kLoadData ? QStringLiteral("mp3") : QStringLiteral("wav");
  const QString name = load == 1 ? QStringLiteral("a%1.%2").arg(id).arg(ext) : QStringLiteral("a%1-%2.%3").arg(id).arg(load).arg(ext);
  return QDir(folder).filePath(name);
}

QString GameSoundPlayer::newTonePath() {
  const QString folder = ensureFolder();
  if (folder.isEmpty()) return {};
  const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  QString path = QDir(folder).filePath(QStringLiteral("tone%1.wav").arg(us));
  // Two tones in one microsecond must not share a file.
  for (int n = 2; QFileInfo::exists(path); ++n) path = QDir(folder).filePath(QStringLiteral("tone%1-%2.wav").arg(us).arg(n));
  return path;
}

// m_disposed must be set first: finishing a queued promise may call back into handle(), which then
// refuses new events. Queued events finish unhandled so that nobody waits forever, while an event
// in m_current is left to its write continuation.
void GameSoundPlayer::releaseAll() {
  for (int timer : std::as_const(m_silentTimers)) m_clock.cancel(timer);
  m_silentTimers.clear();
  for (SoundOutputPlayer* p : std::as_const(m_players)) retire(p);
  for (SoundOutputPlayer* p : std::as_const(m_tones)) retire(p);
  m_players.clear();
  m_tones.clear();
  m_toneFiles.clear();
  for (Event& e : m_queue) e.done->finish();
  m_queue.clear();
}

void GameSoundPlayer::removeFolderWhenIdle() {
  if (m_current) return;  // a write in flight; its end comes back here
  if (!m_folder.isEmpty()) QDir(m_folder).removeRecursively();
  m_folder.clear();
  if (m_disposeDone) {
    m_disposeDone->finish();
    m_disposeDone.reset();
  }
}

QFuture<void> GameSoundPlayer::dispose() {
  if (m_disposed) return finished();
  m_disposed = true;
  releaseAll();
  // Created before removeFolderWhenIdle(), which finishes and resets it at once when no write is
  // running; the future is taken first for the same reason.
  m_disposeDone = std::make_shared<QPromise<void>>();
  m_disposeDone->start();
  QFuture<void> f = m_disposeDone->future();
  removeFolderWhenIdle();
  return f;
}
