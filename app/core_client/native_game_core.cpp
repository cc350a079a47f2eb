/*
 * Runs games inside the engine library. NativeGameCore starts a session there and wraps its handle
 * with NativeCoreSession::create, which subscribes to frames and, if the library offers it, sound.
 * Frames arrive as size events answered by a copy or as whole messages, and both ways end in
 * publishFrame. Input, statistics and screen calls pass through guard, where a CoreError becomes
 * the stored failure that stops the frames and that stats reports. Ending a session has a fixed
 * order: sound, engine stop, frames, handle.
 */
#include "core_client/native_game_core.h"

#include <QPointer>

#include <atomic>

#include "base/app_log.h"

namespace {

// An already finished future, for the branches of dispose that have nothing to wait for.
QFuture<void> ready() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

PointerKind pointerKind(PointerPhase phase) {
  switch (phase) {
    case PointerPhase::Down:
      return PointerKind::Down;
    case PointerPhase::Move:
      return PointerKind::Move;
    case PointerPhase::Up:
      break;
  }
  return PointerKind::Up;
}

}  // namespace

NativeCoreSession::NativeCoreSession(CoreApi& api, std::shared_ptr<GameSession> session, const EngineReady& ready)
    : m_api(api), m_session(std::move(session)), m_ready(ready) {}

std::shared_ptr<NativeCoreSession> NativeCoreSession::create(CoreApi& api, std::shared_ptr<GameSession> session,
                                                             const EngineReady& ready, const SoundEnvironment& sound) {
  // The session has to be owned by a shared_ptr from the start, because dispose calls
  // shared_from_this.
  std::shared_ptr<NativeCoreSession> s(new NativeCoreSession(api, std::move(session), ready));
  s->startFrames();
  if (ready.sound) s->startSound(sound);
  return s;
}

NativeCoreSession::~NativeCoreSession() {
  // Covers a session that is dropped without dispose: the streams are cancelled while the members
  // their callbacks use still exist.
  m_frames.cancel();
  m_soundEvents.cancel();
}

void NativeCoreSession::startFrames() {
  // The callbacks hold only a weak pointer, so they do not keep the session alive, and one that
  // runs after its end does nothing.
  QPointer<NativeCoreSession> self(this);
  auto onError = [self](const CoreError& e) {
    if (self) self->fail(QStringLiteral("frame stream: ") + e.text());
  };
  if (m_ready.frameEvents) {
    guard("GameSession_frame_events", [&] {
      // The size in the event is ignored, since copyFrame gets the current size from the copy call
      // itself.
      m_frames = m_api.gameSessionFrameEvents(*m_session, {[self](FrameSize) {
                                                             if (self) self->copyFrame();
                                                           },
                                                           onError, {}});
    });
  } else {
    guard("GameSession_frames", [&] {
      m_frames = m_api.gameSessionFrames(*m_session, {[self](const FrameData& f) {
                                                        if (self) self->frameData(f);
                                                      },
                                                      onError, {}});
    });
  }
}

void NativeCoreSession::startSound(const SoundEnvironment& sound) {
  QPointer<NativeCoreSession> self(this);
  // The player reports the end of a sound back to the engine. This goes through guard, so a
  // failure here ends the game, unlike a failure of the sound stream below.
  m_sound = std::make_unique<GameSoundPlayer>(
      [self](int id) {
        if (self) self->guard("vm_audio_ended", [&] { self->m_api.vmAudioEnded(*self->m_session, quint32(id)); });
      },
      sound.output, sound.clock ? *sound.clock : processSoundClock());
  // The raw pointer is good for as long as self is, because m_sound is not replaced after this.
  GameSoundPlayer* player = m_sound.get();
  // Caught here and not through guard, which would record a failure and end the game.
  try {
    m_soundEvents = m_api.vmAudioEvents(
        *m_session, {[self, player](const AudioEvent& e) {
                       if (self) player->handle(e.id, e.kind, e.value, e.bytes);
                     },
                     // Without its sound stream the game goes on silently.
                     [](const CoreError& e) { appLogError(QStringLiteral("Luồng âm thanh game"), e.text()); },
                     {}});
  } catch (const CoreError& e) {
    appLogError(QStringLiteral("Luồng âm thanh game"), e.text());
  }
}

// Catches CoreError only; other exceptions pass through to the caller. It does not look at
// m_failure, so a caller that must stay quiet after a failure checks that itself, as copyFrame and
// stats do.
bool NativeCoreSession::guard(const char* what, const std::function<void()>& call) {
  try {
    call();
    return true;
  } catch (const CoreError& e) {
    fail(QLatin1String(what) + QStringLiteral(": ") + e.text());
    return false;
  }
}

void NativeCoreSession::fail(const QString& detail) {
  // The first failure wins: later ones are neither logged nor stored. The detail goes to the log
  // only, while the stored text is the fixed one for the user.
  if (m_failure) return;
  m_failure = QString::fromUtf8(kGameRunFailure);
  appLogError(QStringLiteral("Phiên game"), detail);
  m_frames.cancel();
}

std::shared_ptr<uint8_t[]> NativeCoreSession::freeCopyBuffer() {
  // Iterates by reference on purpose: a copied shared_ptr would raise the count to 2 and no buffer
  // would ever look free. A count of 1 means that only m_buffers holds it.
  for (const std::shared_ptr<uint8_t[]>& b : m_buffers) {
    if (b.use_count() != 1) continue;
    // The last other holder may have let go on another thread (a decode on the pool): its
    // reads come before the writes of this copy.
    std::atomic_thread_fence(std::memory_order_acquire);
    return b;
  }
  // Every kept buffer still shows a frame somebody holds: a new one, which a consumer that keeps
  // many frames pays for itself.
  std::shared_ptr<uint8_t[]> fresh(new uint8_t[m_capacity]);
  // With three kept buffers busy, a fourth is not stored and is freed with its last holder.
  if (m_buffers.size() < kKeptCopyBuffers) m_buffers.push_back(fresh);
  return fresh;
}

// Copies the current frame and learns its size from the same call. While m_capacity is 0 the first
// call passes null and only asks for the size. For a 240 x 320 frame that gives 240 * 320 * 4 =
// 307200 bytes, then a buffer of that size is made and a second call fills it. Later frames that
// fit need one call.
void NativeCoreSession::copyFrame() {
  if (m_failure) return;
  std::shared_ptr<uint8_t[]> buffer = m_capacity ? freeCopyBuffer() : nullptr;
  auto copy = [this, &buffer](FrameSize& size) {
    ++m_copyCalls;
    return guard("GameSession_copy_frame", [&] {
      size = m_api.gameSessionCopyFrame(*m_session, quint64(reinterpret_cast<quintptr>(buffer.get())),
                                        buffer ? m_capacity : 0);
    });
  };
  // The side limit also bounds the byte count: 8192 * 8192 * 4 = 268435456 fits in 32 bits, so the
  // cast to quint32 below loses nothing.
  auto bytesOf = [this](const FrameSize& s) -> std::optional<quint64> {
    if (s.width > kMaxFrameSide || s.height > kMaxFrameSide) {
      fail(QStringLiteral("a frame of %1 x %2 pixels is larger than any game screen").arg(s.width).arg(s.height));
      return std::nullopt;
    }
    return quint64(s.width) * s.height * 4;
  };
  FrameSize size;
  if (!copy(size)) return;
  std::optional<quint64> n = bytesOf(size);
  // An oversized frame has already ended the game in bytesOf; an empty one is just skipped.
  if (!n || *n == 0) return;
  if (m_capacity < *n) {
    // Larger buffers: frames handed out earlier keep the old ones alive as long as they live.
    m_buffers.clear();
    // Set after the old buffers are dropped and before freeCopyBuffer, which allocates by this
    // value; otherwise it could hand back one that is too small.
    m_capacity = quint32(*n);
    buffer = freeCopyBuffer();
    if (!copy(size)) return;
    n = bytesOf(size);
    // The frame grew between the two calls: the next frame event tries again.
    if (!n || *n == 0 || m_capacity < *n) return;
  }
  // The image holds the buffer as its owner, which keeps freeCopyBuffer from reusing it while the
  // frame is shown.
  publishFrame(FrameImage(int(size.width), int(size.height), buffer, buffer.get()), true);
}

void NativeCoreSession::frameData(const FrameData& f) {
  if (m_failure) return;
  // The sides are tested first and the product is taken in 64 bits, so it cannot wrap. The size
  // must match four bytes per pixel exactly, or the image would read outside its pixels.
  if (f.width > kMaxFrameSide || f.height > kMaxFrameSide || quint64(f.size) != quint64(f.width) * f.height * 4) {
    fail(QStringLiteral("a frame of %1 x %2 pixels came with %3 bytes").arg(f.width).arg(f.height).arg(f.size));
    return;
  }
  if (f.size == 0) return;
  // The image needs an owner for pixels that stay inside the message, so the byte array is held
  // for as long as the frame lives.
  auto owner = std::make_shared<const QByteArray>(f.message);
  // Worked out before the next line moves owner away.
  const uchar* rgba = reinterpret_cast<const uchar*>(owner->constData()) + f.offset;
  publishFrame(FrameImage(int(f.width), int(f.height), std::move(owner), rgba), true);
}

void NativeCoreSession::keyDown(int key) {
  guard("GameSession_key_down", [&] { m_api.gameSessionKeyDown(*m_session, key); });
}

void NativeCoreSession::keyUp(int key) {
  guard("GameSession_key_up", [&] { m_api.gameSessionKeyUp(*m_session, key); });
}

void NativeCoreSession::pointer(PointerPhase phase, int x, int y) {
  guard("GameSession_pointer", [&] { m_api.gameSessionPointer(*m_session, pointerKind(phase), x, y); });
}

void NativeCoreSession::resize(int width, int height) {
  guard("GameSession_resize",
        [&] { m_api.gameSessionResize(*m_session, quint32(qMax(width, 0)), quint32(qMax(height, 0))); });
}

void NativeCoreSession::setPaused(bool paused) {
  guard("GameSession_set_paused", [&] { m_api.gameSessionSetPaused(*m_session, paused); });
}

void NativeCoreSession::setVisible(bool visible) {
  guard("GameSession_set_visible", [&] { m_api.gameSessionSetVisible(*m_session, visible); });
  // The player is told separately, also when the engine call has failed.
  if (m_sound) m_sound->setVisible(visible);
}

void NativeCoreSession::setSoundOn(bool on) {
  if (m_sound) m_sound->setSoundOn(on);
}

std::optional<SessionStats> NativeCoreSession::libraryStats() {
  std::optional<SessionStats> s;
  guard("GameSession_stats", [&] { s = m_api.gameSessionStats(*m_session); });
  return s;
}

CoreSessionStats NativeCoreSession::stats() {
  CoreSessionStats out;
  if (!m_failure) {
    // When this very call fails, guard sets m_failure, so the code falls through and reports the
    // failure in the same answer, with the other fields at their defaults.
    if (std::optional<SessionStats> s = libraryStats()) {
      out.fps = s->fps;
      out.lastKey = s->lastKey;
      out.error = s->error;
      out.finished = s->finished;
      return out;
    }
  }
  out.error = m_failure;
  return out;
}

QString NativeCoreSession::takeLog() {
  QString log;
  guard("GameSession_take_log", [&] { log = m_api.gameSessionTakeLog(*m_session); });
  return log;
}

// Nullopt covers a library without screens, a failed call and an answer without a screen.
std::optional<UiScreenState> NativeCoreSession::uiScreen(int lastSerial) {
  if (!m_ready.screens) return std::nullopt;
  std::optional<UiScreen> s;
  guard("ui_screen", [&] { s = m_api.uiScreen(*m_session, quint32(lastSerial)); });
  if (!s) return std::nullopt;
  return UiScreenState{int(s->serial), s->json};
}

std::optional<QByteArray> NativeCoreSession::uiImage(int imageId) {
  if (!m_ready.screens) return std::nullopt;
  std::optional<QByteArray> png;
  guard("ui_image", [&] { png = m_api.uiImage(*m_session, quint32(imageId)); });
  return png;
}

void NativeCoreSession::uiAction(int action, int first, int second, const std::optional<QString>& text) {
  if (!m_ready.screens) return;
  guard("ui_action", [&] { m_api.uiAction(*m_session, action, first, second, text); });
}

QFuture<void> NativeCoreSession::dispose() {
  // A second call gets a finished future at once; only the first one's future tells when the
  // session has ended.
  if (m_disposing) return ready();
  m_disposing = true;
  // Held by the continuations, so the session outlives its last outside owner until finish has
  // run.
  auto self = std::static_pointer_cast<NativeCoreSession>(shared_from_this());
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // Steps 4 and 5 run also when the stop failed: the frames end and the handle goes back
  // either way, and the failure is what dispose reports.
  auto finish = [self, promise](std::exception_ptr error) {
    // Frames are cancelled before the latest one is dropped, so that no new one takes its place.
    self->m_frames.cancel();
    self->dropLatestFrame();
    disconnect(self.get(), &CoreSession::frameArrived, nullptr, nullptr);
    self->m_session->dispose();
    if (error) promise->setException(error);
    promise->finish();
  };
  // Cut first, so that no event reaches a player that is being disposed.
  m_soundEvents.cancel();
  QFuture<void> soundDone = m_sound ? m_sound->dispose() : ready();
  soundDone.then(this, [self, finish] {
    QFuture<void> stopped;
    // Stopping can fail at the call or later through its future; both ways lead to finish.
    try {
      stopped = self->m_api.gameSessionStop(*self->m_session);
    } catch (const AppError&) {
      finish(std::current_exception());
      return;
    }
    // Takes the future itself because a continuation without it would be skipped on failure. The
    // future is finished by then, so waitForFinished only rethrows its exception.
    stopped.then(self.get(), [finish](QFuture<void> f) {
      try {
        f.waitForFinished();
      } catch (...) {
        finish(std::current_exception());
        return;
      }
      finish(nullptr);
    });
  });
  return promise->future();
}

NativeGameCore::NativeGameCore(CoreApi& api, QObject* parent) : GameCore(parent), m_api(api) {}

QFuture<std::shared_ptr<CoreSession>> NativeGameCore::startSession(const SessionGame& game, std::optional<int> width,
                                                                   std::optional<int> height, const QString& rmsFolder) {
  const int w = width.value_or(game.width);
  const int h = height.value_or(game.height);
  QFuture<std::shared_ptr<GameSession>> started;
  try {
    started = m_api.gameSessionStart(game.jarPath, rmsFolder, quint32(qMax(w, 0)), quint32(qMax(h, 0)),
                                     quint32(qMax(game.fps, 0)));
  } catch (const AppError& e) {
    return failedFuture<std::shared_ptr<CoreSession>>(e);
  }
  // Copied now, so later changes of the flags or sound environment do not touch a session that is
  // still starting.
  const EngineReady ready = m_ready;
  const SoundEnvironment sound = m_sound;
  CoreApi* api = &m_api;
  // With this as context, the session object is created on this object's thread.
  return started.then(this, [api, ready, sound](std::shared_ptr<GameSession> s) -> std::shared_ptr<CoreSession> {
    return NativeCoreSession::create(*api, std::move(s), ready, sound);
  });
}

void NativeGameCore::setDeviceInfo(const QString& deviceId, const QString& model, const QString& osVersion) {
  m_api.setDeviceInfo(deviceId, model, osVersion);
}

void NativeGameCore::setUiDark(bool dark) {
  // Without the dark flag the value is not remembered, so the same value still goes through once
  // the flag is set.
  if (!m_ready.dark || m_lastDark == dark) return;
  m_lastDark = dark;
  try {
    m_api.setUiDark(dark);
  } catch (const AppError& e) {
    appLogError(QStringLiteral("Đặt giao diện tối cho lõi"), e.text());
  }
}

QFuture<JarDetails> NativeGameCore::inspectJar(const std::optional<QString>& path, const std::optional<QByteArray>& bytes) {
  QFuture<JarSummary> summary;
  try {
    // The path wins over the bytes. With neither, the Argument error is caught just below and
    // leaves as Format, like the library's failures.
    if (path) summary = m_api.inspectJarFile(*path);
    else if (bytes) summary = m_api.inspectJarBytes(*bytes);
    else throw CoreError(CoreError::Kind::Argument, QStringLiteral("Cần Đường Dẫn Hoặc Nội Dung File"));
  } catch (const AppError& e) {
    return failedFuture<JarDetails>(CoreError(CoreError::Kind::Format, e.text()));
  }
  // Receives the future so that a failed inspection can be rethrown as Format too.
  return summary.then(this, [](QFuture<JarSummary> f) -> JarDetails {
    try {
      const JarSummary s = f.result();
      return JarDetails{s.name, s.vendor, s.version, s.profile, s.configuration, s.icon};
    } catch (const AppError& e) {
      throw CoreError(CoreError::Kind::Format, e.text());
    }
  });
}
