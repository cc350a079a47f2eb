// The engine side of GameCore: sessions run in kavrilo_core and are driven through CoreApi.
//
// A NativeCoreSession takes its frames in one of two ways, chosen when it starts: with the
// frame-events flag it receives only frame sizes and copies each frame synchronously into a
// copy buffer of its own (GameSession_copy_frame): one that no frame handed out still shows, of
// the few it keeps and reuses (they only grow), so a consumer may read a frame on another thread
// for as long as it holds it; otherwise it receives whole frames as stream items and shows them
// where they arrived.
// With the sound flag it owns a GameSoundPlayer fed from the session's sound stream.
//
// Failures of the library on a session's calls do not leave the session: they are logged and
// end only this game, whose statistics then report "Lõi Gặp Lỗi Khi Chạy Game" (the text the
// play window shows for a game that failed while running).
#pragma once

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core_client/core_api.h"
#include "core_client/game_core.h"
#include "core_client/game_sound_player.h"

// The engine-ready flags (set together by onCoreLoaded): what the library of this process
// offers beyond starting sessions.
struct EngineReady {
  bool screens = false;      // ui_screen, ui_image, ui_action
  bool dark = false;         // set_ui_dark
  bool frameEvents = false;  // frame sizes and copies instead of whole frames
  bool sound = false;        // a GameSoundPlayer per session
};

// Where sessions' sound goes; the process's output and Qt timers unless a test says otherwise.
struct SoundEnvironment {
  GameSoundPlayer::OutputSource output = [] () -> SoundOutput& { return processSoundOutput(); };
  SoundClock* clock = nullptr;  // null: processSoundClock()
};

// The largest frame side the application accepts from the library (a game screen is at most
// 8192 pixels wide and high).
inline constexpr quint32 kMaxFrameSide = 8192;
// Copy buffers a session keeps: the newest frame, one being decoded and the one being copied.
inline constexpr size_t kKeptCopyBuffers = 3;

class NativeCoreSession final : public CoreSession {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NativeCoreSession)

 public:
  // Starts the frame and sound subscriptions of a session the library has just started.
  static std::shared_ptr<NativeCoreSession> create(CoreApi& api, std::shared_ptr<GameSession> session,
                                                   const EngineReady& ready, const SoundEnvironment& sound);
  ~NativeCoreSession() override;

  void keyDown(int key) override;
  void keyUp(int key) override;
  void pointer(PointerPhase phase, int x, int y) override;
  void resize(int width, int height) override;
  void setPaused(bool paused) override;
  void setVisible(bool visible) override;
  void setSoundOn(bool on) override;
  CoreSessionStats stats() override;
  std::optional<UiScreenState> uiScreen(int lastSerial) override;
  std::optional<QByteArray> uiImage(int imageId) override;
  void uiAction(int action, int first, int second, const std::optional<QString>& text) override;
  QFuture<void> dispose() override;

  // The game's log since the last call (empty on failure).
  QString takeLog() override;
  // The library's whole statistics (frames delivered, running, typed text, ...).
  std::optional<SessionStats> libraryStats();
  GameSoundPlayer* soundPlayer() const { return m_sound.get(); }
  // The copy buffers' size in bytes (frame-copy mode), how many copy calls were made, and how
  // many buffers are kept for reuse.
  quint32 copyCapacity() const { return m_capacity; }
  quint64 copyCalls() const { return m_copyCalls; }
  int copyBuffers() const { return int(m_buffers.size()); }
  // The text of the failure that ended this game, when one did.
  const std::optional<QString>& failure() const { return m_failure; }
  GameSession& gameSession() const { return *m_session; }

 private:
  NativeCoreSession(CoreApi& api, std::shared_ptr<GameSession> session, const EngineReady& ready);
  void startFrames();
  void startSound(const SoundEnvironment& sound);
  void copyFrame();
  // A kept buffer of m_capacity bytes that no frame handed out shows, else a new one (kept while
  // fewer than kKeptCopyBuffers are).
  std::shared_ptr<uint8_t[]> freeCopyBuffer();
  void frameData(const FrameData& frame);
  // Runs one call of the library; a failure ends the game. False when it failed.
  bool guard(const char* what, const std::function<void()>& call);
  void fail(const QString& detail);

  CoreApi& m_api;
  std::shared_ptr<GameSession> m_session;
  EngineReady m_ready;
  CoreStream m_frames;
  CoreStream m_soundEvents;
  std::unique_ptr<GameSoundPlayer> m_sound;
  std::vector<std::shared_ptr<uint8_t[]>> m_buffers;  // each of m_capacity bytes
  quint32 m_capacity = 0;
  quint64 m_copyCalls = 0;
  std::optional<QString> m_failure;
  bool m_disposing = false;
};

class NativeGameCore final : public GameCore {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NativeGameCore)

 public:
  explicit NativeGameCore(CoreApi& api, QObject* parent = nullptr);

  QFuture<std::shared_ptr<CoreSession>> startSession(const SessionGame& game, std::optional<int> width,
                                                     std::optional<int> height, const QString& rmsFolder) override;
  void setDeviceInfo(const QString& deviceId, const QString& model, const QString& osVersion) override;
  void setUiDark(bool dark) override;
  // Failures are CoreError (Format) carrying the library's text.
  QFuture<JarDetails> inspectJar(const std::optional<QString>& path, const std::optional<QByteArray>& bytes) override;
  bool isNative() const override { return true; }

  EngineReady& engineReady() { return m_ready; }
  void setSoundEnvironment(SoundEnvironment sound) { m_sound = std::move(sound); }
  CoreApi& api() { return m_api; }

 private:
  CoreApi& m_api;
  EngineReady m_ready;
  SoundEnvironment m_sound;
  std::optional<bool> m_lastDark;
};

// The text a game that failed while running shows.
inline constexpr const char* kGameRunFailure = "Lõi Gặp Lỗi Khi Chạy Game";
