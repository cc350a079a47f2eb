// The audio player that game sounds play through, behind an interface of our own: named
// players with a file source, stop-or-loop release mode, volume, resume, pause, stop, seek, a
// completed state and a completion signal. The process's output is Qt Multimedia, built as
// the separate module data/libapp_sound_qt.so and loaded on the first sound a game makes, so
// that a process that never plays sound never loads the multimedia stack. When the module or
// an output device is missing, making a player throws SoundOutputMissing and the sound player
// runs silently (game_sound_player.h). Timers of the silent mode come from a SoundClock, which
// tests replace with one they advance by hand. UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "base/async.h"

class SoundOutputMissing final : public AppError {
 public:
  using AppError::AppError;
  void raise() const override { throw *this; }
  SoundOutputMissing* clone() const override { return new SoundOutputMissing(*this); }
};

// Plain interfaces, defined wholly in this header: the module implements them without
// linking anything of the application.
class SoundOutputPlayer {
 public:
  enum class ReleaseMode { Stop, Loop };

  virtual ~SoundOutputPlayer() = default;

  virtual void setReleaseMode(ReleaseMode mode) = 0;
  // The sound is read from the file now; the file is not kept open.
  virtual void setSource(const QString& path) = 0;
  // setSource and resume, for one-shot players.
  virtual void playFile(const QString& path) = 0;
  virtual void setVolume(double volume) = 0;
  virtual double volume() const = 0;
  virtual void resume() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void seek(qint64 ms) = 0;
  // The last play reached the end (and did not loop).
  virtual bool completed() const = 0;
  // Called on the UI thread each time a play reaches its end (never in loop mode).
  virtual void setCompletionHandler(std::function<void()> handler) = 0;
  // Releases the output now; no completion is reported afterwards. The object may be inside
  // its completion handler (which implementations call through a copy): its owner deletes it
  // only later.
  virtual void dispose() = 0;
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // name empty: the output's default name. Throws SoundOutputMissing without any output.
  virtual std::unique_ptr<SoundOutputPlayer> createPlayer(const QString& name) = 0;
  // Once per process before the first player: system category, mixed with other sounds.
  virtual void setAudioContext() = 0;
  // Bytes of sound handed to the output device so far (a statistic for tests and logs).
  virtual qint64 bytesDelivered() const { return 0; }
};

// The process's output: the Qt Multimedia module, loaded on first call.
SoundOutput& processSoundOutput();
// Where the module is looked for (default: data/libapp_sound_qt.so beside the executable);
// for tests, before the first call of processSoundOutput.
void setSoundOutputModulePath(const QString& path);

class SoundClock {
 public:
  virtual ~SoundClock() = default;
  // Calls fire once after ms milliseconds on the UI thread, unless cancelled first.
  virtual int start(qint64 ms, std::function<void()> fire) = 0;
  virtual void cancel(int timer) = 0;
};

// Qt timers.
SoundClock& processSoundClock();

// The C entry of the module: a new output, owned by the caller.
extern "C" {
using CreateSoundOutputFn = SoundOutput* (*)();
}
inline constexpr const char* kCreateSoundOutputEntry = "app_create_sound_output";
