// The Qt Multimedia output of game sounds, built as the module data/libapp_sound_qt.so and
// loaded on the first sound (sound_output.h). WAV files of PCM, which is all the library
// renders, are read into memory and played through a QAudioSink fed from that memory: a
// player never keeps its file open, and every byte handed to the device is counted. Other
// data (sounds passed through unrendered, such as MP3) plays through QMediaPlayer.
//
// Without an output device the module reports the output as missing, which puts the sound
// player into its silent mode; a device that fails while a sound plays ends that sound after
// its length, so that the game still gets its end.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>
#include <cstring>

#include "core_client/sound_output.h"

namespace {

std::atomic<qint64> g_delivered{0};

struct Pcm {
  QAudioFormat format;
  QByteArray data;
};

quint32 le32(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
  return quint16(p[0] | p[1] << 8);
}

// A RIFF WAVE file of 8 or 16 bit PCM; none for anything else.
std::optional<Pcm> readPcmWav(const QByteArray& file) {
  if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return std::nullopt;
  std::optional<QAudioFormat> format;
  qsizetype pos = 12;
  while (file.size() - pos >= 8) {
    const QByteArray id = file.mid(pos, 4);
    const qint64 size = le32(file, pos + 4);
    const qsizetype body = pos + 8;
    if (id == "fmt " && size >= 16 && file.size() - body >= 16) {
      const quint16 tag = le16(file, body);
      const quint16 channels = le16(file, body + 2);
      const quint32 rate = le32(file, body + 4);
      const quint16 bits = le16(file, body + 14);
      if (tag != 1 || channels < 1 || channels > 8 || rate < 1000 || rate > 192000 || (bits != 8 && bits != 16))
        return std::nullopt;
      QAudioFormat f;
      f.setSampleRate(int(rate));
      f.setChannelCount(channels);
      f.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
      format = f;
    } else if (id == "data" && format) {
      const qsizetype n = qsizetype(qMin<qint64>(size, file.size() - body));
      const int block = format->bytesPerFrame();
      return Pcm{*format, file.mid(body, n - n % block)};
    }
    pos = body + qsizetype(size) + (size & 1);
  }
  return std::nullopt;
}

// The PCM from the current position on; in loop mode it starts over at the end.
class PcmSource final : public QIODevice {
 public:
  explicit PcmSource(QObject* parent) : QIODevice(parent) { open(QIODevice::ReadOnly); }
  void setPcm(QByteArray pcm, int block) {
    m_pcm = std::move(pcm);
    m_block = qMax(block, 1);
    m_pos = 0;
  }
  void setLoop(bool loop) { m_loop = loop; }
  void seekTo(qint64 byte) { m_pos = qBound<qint64>(0, byte - byte % m_block, m_pcm.size()); }
  qint64 pos() const override { return m_pos; }
  bool finishedPlaying() const { return !m_loop && m_pos >= m_pcm.size(); }
  bool isSequential() const override { return true; }
  bool atEnd() const override { return finishedPlaying(); }
  qint64 bytesAvailable() const override {
    return (m_loop ? m_pcm.size() : m_pcm.size() - m_pos) + QIODevice::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 max) override {
    qint64 done = 0;
    while (done < max && !m_pcm.isEmpty()) {
      if (m_pos >= m_pcm.size()) {
        if (!m_loop) break;
        m_pos = 0;
      }
      const qint64 n = qMin(max - done, qint64(m_pcm.size()) - m_pos);
      std::memcpy(data + done, m_pcm.constData() + m_pos, size_t(n));
      m_pos += n;
      done += n;
    }
    g_delivered += done;
    return done;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_pcm;
  int m_block = 1;
  qint64 m_pos = 0;
  bool m_loop = false;
};

class QtSoundPlayer final : public SoundOutputPlayer {
 public:
  QtSoundPlayer() {
    m_fallback.setSingleShot(true);
    QObject::connect(&m_fallback, &QTimer::timeout, &m_context, [this] { complete(); });
  }
  ~QtSoundPlayer() override {
    release();
    delete m_source;
  }

  void setReleaseMode(ReleaseMode mode) override {
    m_loop = mode == ReleaseMode::Loop;
    m_source->setLoop(m_loop);
    if (m_media) m_media->setLoops(m_loop ? QMediaPlayer::Infinite : 1);
  }

  void setSource(const QString& path) override {
    release();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw AppError(path + QStringLiteral(": ") + f.errorString());
    const QByteArray file = f.readAll();
    f.close();
    m_completed = false;
    if (std::optional<Pcm> pcm = readPcmWav(file)) {
      m_format = pcm->format;
      m_source->setPcm(std::move(pcm->data), m_format.bytesPerFrame());
      m_source->setLoop(m_loop);
      return;
    }
    m_audio = new QAudioOutput(&m_context);
    m_audio->setVolume(float(m_volume));
    m_media = new QMediaPlayer(&m_context);
    m_media->setAudioOutput(m_audio);
    m_media->setLoops(m_loop ? QMediaPlayer::Infinite : 1);
    QObject::connect(m_media, &QMediaPlayer::mediaStatusChanged, &m_context, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia) complete();
    });
    m_media->setSource(QUrl::fromLocalFile(path));
  }

  void playFile(const QString& path) override {
    setSource(path);
    resume();
  }

  void setVolume(double volume) override {
    m_volume = qBound(0.0, volume, 1.0);
    if (m_sink) m_sink->setVolume(m_volume);
    if (m_audio) m_audio->setVolume(float(m_volume));
  }
  double volume() const override { return m_volume; }

  void resume() override {
    m_completed = false;
    if (m_media) {
      m_media->play();
      return;
    }
    if (m_sink && m_sink->state() == QAudio::SuspendedState) {
      m_sink->resume();
      return;
    }
    if (m_sink && m_sink->state() == QAudio::ActiveState) return;
    startSink();
  }

  void pause() override {
    m_fallback.stop();
    if (m_media) m_media->pause();
    if (m_sink && m_sink->state() == QAudio::ActiveState) m_sink->suspend();
  }

  void stop() override {
    m_fallback.stop();
    if (m_media) m_media->stop();
    if (m_sink) m_sink->stop();
  }

  void seek(qint64 ms) override {
    if (m_media) {
      m_media->setPosition(ms);
      return;
    }
    m_source->seekTo(qint64(m_format.bytesForDuration(ms * 1000)));
    if (!m_source->finishedPlaying()) m_completed = false;
  }

  bool completed() const override { return m_completed; }

  void setCompletionHandler(std::function<void()> handler) override { m_onCompleted = std::move(handler); }

  void dispose() override {
    m_disposed = true;
    release();
  }

 private:
  void startSink() {
    if (m_source->finishedPlaying()) m_source->seekTo(0);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!m_sink) {
      // Without a parent: Qt 6.4 gives the sink's backend object the parent passed here rather
      // than the sink, so a player deleted before its released sink took the backend along
      // and the sink's own deletion then freed it a second time.
      m_sink = new QAudioSink(device, m_format);
      m_sink->setVolume(m_volume);
      QObject::connect(m_sink, &QAudioSink::stateChanged, &m_context, [this](QAudio::State state) {
        if (state == QAudio::IdleState && m_source->finishedPlaying()) {
          m_sink->stop();
          complete();
        } else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
          playWithoutDevice();
        }
      });
    }
    m_sink->start(m_source);
    if (m_sink->error() != QAudio::NoError) playWithoutDevice();
  }

  // The device failed: the sound ends after the rest of its length, as if it had played.
  void playWithoutDevice() {
    const qint64 left = m_source->bytesAvailable();
    m_source->seekTo(m_source->pos() + (m_loop ? 0 : left));
    if (!m_loop) m_fallback.start(int(m_format.durationForBytes(qint32(qMin<qint64>(left, INT32_MAX))) / 1000));
  }

  void complete() {
    if (m_completed || m_disposed) return;
    m_completed = true;
    // Through a copy: the handler may replace itself or dispose of this player.
    if (std::function<void()> handler = m_onCompleted) handler();
  }

  // The Qt objects go later, from the event loop: Qt's audio sink runs a nested event loop
  // while it is destroyed, which must not happen inside the application's own code. The
  // sink takes its source along, since it may still touch it then.
  void release() {
    m_fallback.stop();
    if (m_sink) {
      m_sink->disconnect(&m_context);
      m_sink->stop();
      m_source->setParent(m_sink);
      m_sink->deleteLater();
      m_sink = nullptr;
      m_source = new PcmSource(nullptr);
    }
    for (QObject* o : {static_cast<QObject*>(m_media), static_cast<QObject*>(m_audio)}) {
      if (!o) continue;
      o->disconnect(&m_context);
      o->setParent(nullptr);
      o->deleteLater();
    }
    if (m_media) m_media->stop();
    m_media = nullptr;
    m_audio = nullptr;
  }

  QObject m_context;  // receives the signals of the Qt objects below
  PcmSource* m_source = new PcmSource(nullptr);  // owned; handed to the sink when it goes
  std::function<void()> m_onCompleted;
  bool m_disposed = false;
  QAudioFormat m_format;
  QAudioSink* m_sink = nullptr;  // owned; released to deleteLater
  QMediaPlayer* m_media = nullptr;
  QAudioOutput* m_audio = nullptr;
  QTimer m_fallback;
  double m_volume = 1.0;
  bool m_loop = false;
  bool m_completed = false;
};

class QtSoundOutput final : public SoundOutput {
 public:
  std::unique_ptr<SoundOutputPlayer> createPlayer(const QString& name) override {
    if (QMediaDevices::audioOutputs().isEmpty()) throw SoundOutputMissing(QStringLiteral("no audio output device"));
    Q_UNUSED(name);  // Qt's players need no names to be told apart
    return std::make_unique<QtSoundPlayer>();
  }
  // Qt mixes every stream with the other sounds of the system already.
  void setAudioContext() override {}
  qint64 bytesDelivered() const override { return g_delivered.load(); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) SoundOutput* app_create_sound_output() { return new QtSoundOutput(); }
