// The application's side of a game's sound: one GameSoundPlayer per engine session plays the
// session's sound events (sounds loaded as WAV or passed through, play with a loop count,
// stop, close, volume, seek, one-shot tones) through the process's SoundOutput, and reports
// the end of every sound back through the end callback (the session sends vm_audio_ended,
// which the game sees as AUDIO_END).
//
// Events are handled strictly one after another in arrival order, each after the previous one
// has finished, its file write included, so a play never overtakes the load of its sound.
// Sounds are written whole into files of a folder of its own under the system's temporary
// folder ("vqx_audio_" and a unique suffix), removed with everything in it on dispose. Every
// load gets a file name of its own ("a<id>.wav", then "a<id>-2.wav" on the next load of the
// same id, ...), so a reload never overwrites a file that the replaced player may still be
// reading; the old file is deleted once its player is disposed. Tones are "tone<µs>.wav".
//
// The applied volume of a player is its stored volume (1.0 when none) while sound is on and
// the window visible, else 0: muted sounds keep playing so that their ends are still
// reported, muted tones are not played at all. Without any output (the module or a device is
// missing) the process switches to silent mode: sounds are not played, and each end is
// reported after the sound's length, read from its data (sound_length.h).
//
// File writes run on a worker thread; everything else on the UI thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core_client/sound_output.h"

class GameSoundPlayer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameSoundPlayer)

 public:
  using EndCallback = std::function<void(int playerId)>;
  using OutputSource = std::function<SoundOutput&()>;

  // output is asked for on the first sound that needs a player (it may load the module).
  GameSoundPlayer(EndCallback onEnd, OutputSource output, SoundClock& clock, QObject* parent = nullptr);
  ~GameSoundPlayer() override;

  // Queues one sound event; the future finishes when it has been handled. Never fails.
  QFuture<void> handle(int id, int kind, int value, std::optional<QByteArray> bytes);
  void setSoundOn(bool on);
  void setVisible(bool visible);
  // Stops and releases every player and removes the folder; a second call does nothing.
  QFuture<void> dispose();

  // The folder of this player's files; empty before the first file.
  QString folder() const { return m_folder; }
  // The volume given to a loaded sound's player now.
  double appliedVolume(int id) const;
  bool disposed() const { return m_disposed; }

  // Silent mode is process-wide and, once on, stays on; tests switch it back.
  static bool silentMode();
  static void setSilentMode(bool silent);

 private:
  struct Event {
    int id = 0;
    int kind = 0;
    int value = 0;
    std::optional<QByteArray> bytes;
    std::shared_ptr<QPromise<void>> done;
  };

  void pump();
  void start();
  void finishCurrent();
  void soundWritten(const QString& path, const QString& writeError);
  void toneWritten(const QString& path, const QString& writeError);
  void writeThen(const QString& path, void (GameSoundPlayer::*next)(const QString&, const QString&));
  void handleSilently(const Event& e);
  void goSilent(const Event& e, const QString& why);
  void logFailure(const Event& e, const QString& error);
  void ended(int id, SoundOutputPlayer* player);
  void ensureAudioContext();
  bool audible() const { return m_soundOn && m_visible; }
  void applyMute();
  QString ensureFolder();
  QString newSoundPath(int id, int kind);
  QString newTonePath();
  void releaseAll();
  void removeFolderWhenIdle();
  void retire(SoundOutputPlayer* player);

  EndCallback m_onEnd;
  OutputSource m_outputSource;
  SoundOutput* m_output = nullptr;
  SoundClock& m_clock;
  const quint64 m_serial;
  bool m_soundOn = true;
  bool m_visible = true;
  bool m_disposed = false;

  QHash<int, SoundOutputPlayer*> m_players;  // owned
  QHash<int, QString> m_files;
  QHash<int, int> m_loads;  // loads seen per id, for the file names
  QHash<int, int> m_loops;
  QHash<int, double> m_volumes;
  QSet<SoundOutputPlayer*> m_tones;  // owned
  QHash<SoundOutputPlayer*, QString> m_toneFiles;
  QList<SoundOutputPlayer*> m_retired;  // disposed, deleted on the next turn of the event loop
  QHash<int, qint64> m_silentLengths;
  QHash<int, int> m_silentTimers;

  std::deque<Event> m_queue;
  std::optional<Event> m_current;
  QString m_folder;
  std::shared_ptr<QPromise<void>> m_disposeDone;
};
