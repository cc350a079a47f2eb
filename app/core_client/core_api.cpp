/*
 * Turns typed C++ calls into binary messages for the core library and decodes what it answers.
 * Each public method writes its arguments in wire order into a CoreArgs buffer, then goes through
 * callSync, callAsync or callStream. Synchronous answers are read in place and freed before
 * returning; asynchronous ones arrive as a message on a port that is opened for that one reply.
 * Streams use two ports, one for the items and one for the reply to the starting call. Every
 * answer passes readKind before its payload is decoded, and failures surface as CoreError, thrown,
 * stored in the future or given to the error handler.
 */
#include "core_client/core_api.h"

#include <QPromise>

#include "core_client/core_message.h"
#include "core_client/core_ports.h"

namespace {

// Reads the kind byte of a result message; on success the reader stands at the payload.
// Error messages carry a text only for the functions that have an error type.
void readKind(CoreReader& r, const char* name, bool hasErrorType) {
  const quint8 kind = r.byte("kind");
  switch (kind) {
    case KV_MESSAGE_SUCCESS:
      return;
    case KV_MESSAGE_ERROR:
      if (hasErrorType) throw CoreError(CoreError::Kind::Error, r.text("error"));
      throw CoreError(CoreError::Kind::Format,
                      QStringLiteral("an error message arrived that %1 cannot decode").arg(QLatin1String(name)));
    // callStream picks out the end of a stream before it calls this, so a stream end that gets
    // here came where a result or an item was due.
    case KV_MESSAGE_STREAM_END:
      throw CoreError(CoreError::Kind::Format,
                      QStringLiteral("a stream end arrived as the result of %1").arg(QLatin1String(name)));
    // A panic has its text whichever function was called, so hasErrorType plays no part here.
    case KV_MESSAGE_PANIC:
      throw CoreError(CoreError::Kind::Panic, r.text("panic"));
    default:
      throw CoreError(CoreError::Kind::Format, QStringLiteral("unsupported message kind %1").arg(kind));
  }
}

QString resultOf(const char* name) { return QStringLiteral("result of ") + QLatin1String(name); }

// Fields have no tags on the wire: the order of the reads is the format, here and in the readers
// below, and must change together with the library's.
FrameSize readFrameSize(CoreReader& r) {
  FrameSize s;
  s.width = r.u32("FrameSize: width");
  s.height = r.u32("FrameSize: height");
  return s;
}

// The pixels are not copied out: the frame keeps the message and the offset and size of the pixels
// within it. The reader must therefore run over this same message from its first byte, as
// callStream sets it up.
FrameData readFrameData(CoreReader& r, const QByteArray& message) {
  FrameData f;
  f.width = r.u32("FrameData: width");
  f.height = r.u32("FrameData: height");
  auto [at, n] = r.bytesAt("FrameData: rgba");
  // The sequence number follows the pixels on the wire, so it can only be read after them.
  f.seq = r.u64("FrameData: seq");
  f.message = message;
  f.offset = at;
  f.size = n;
  return f;
}

AudioEvent readAudioEvent(CoreReader& r) {
  AudioEvent e;
  // Read as unsigned and reinterpreted, so an id of 4294967295 becomes -1.
  e.id = qint32(r.u32("AudioEvent: id"));
  e.kind = r.byte("AudioEvent: kind");
  e.value = r.i32("AudioEvent: value");
  if (r.presence("AudioEvent: bytes")) e.bytes = r.bytes("AudioEvent: bytes");
  return e;
}

SessionStats readStats(CoreReader& r) {
  SessionStats s;
  s.frames = r.u64("SessionStats: frames");
  s.fps = double(r.f32("SessionStats: fps"));
  // An optional field is a presence flag, followed by the value only when the flag is set. Without
  // it nothing more is read and the member keeps its initial value.
  if (r.presence("SessionStats: last_key")) s.lastKey = r.i32("SessionStats: last_key");
  s.typedText = r.text("SessionStats: typed_text");
  s.visible = r.boolean("SessionStats: visible");
  s.running = r.boolean("SessionStats: running");
  if (r.presence("SessionStats: error")) s.error = r.text("SessionStats: error");
  s.finished = r.boolean("SessionStats: finished");
  return s;
}

JarSummary jarSummaryFrom(CoreReader& r) {
  JarSummary j;
  j.name = r.text("JarSummary: name");
  j.vendor = r.text("JarSummary: vendor");
  j.version = r.text("JarSummary: version");
  j.profile = r.text("JarSummary: profile");
  j.configuration = r.text("JarSummary: configuration");
  const qint32 n = r.i32("JarSummary: midlets");
  // The loop would take a negative count for an empty list and the reads after it would go on as
  // if nothing were wrong, so it is reported here. Zero is valid and leaves the list empty.
  if (n < 0) r.fail(QStringLiteral("negative count"), "JarSummary: midlets");
  for (qint32 i = 0; i < n; ++i) j.midlets << r.text("JarSummary: midlets");
  if (r.presence("JarSummary: icon")) j.icon = r.bytes("JarSummary: icon");
  return j;
}

}  // namespace

// Closes only the item port. The done handler is not called from here, and the library is sent no
// message; port 0 means there is nothing to close.
void CoreStream::cancel() {
  if (m_port) CorePorts::close(m_port);
}

// Turns false once the stream has ended by itself too, because callStream closes the same port
// then.
bool CoreStream::active() const { return m_port && CorePorts::isOpen(m_port); }

CoreApi::CoreApi(std::shared_ptr<CoreBinding> binding, std::shared_ptr<CoreWire> wire)
    : m_binding(std::move(binding)), m_wire(std::move(wire)) {}

CoreApi::~CoreApi() = default;

namespace {

// A writer over the library's buffers. The dispatch entries are looked up before the buffer is
// made, so that a missing entry cannot strand a buffer that only the library can free.
CoreArgs argsFor(CoreBinding& b, bool async, qsizetype expected = 64) {
  // A synchronous call also needs freeSyncResult, but only after the library has answered. Looking
  // it up now keeps a missing entry from leaving that answer unfreed.
  if (async) b.dispatchAsync.get();
  else b.dispatchSync.get(), b.freeSyncResult.get();
  return CoreArgs(b.bufferNew.get(), b.bufferResize.get(), expected);
}

}  // namespace

// Runs a call to its end on the calling thread. None of the functions called this way has an error
// type, so an error message from them becomes a Format error without its text.
template <class T>
T CoreApi::callSync(qint32 id, const char* name, CoreArgs& args, const std::function<T(CoreReader&)>& decode) {
  // Both numbers are read before release() hands the buffer over: C++ does not fix the order in
  // which function arguments are evaluated, so they cannot be read within the call itself.
  const int32_t capacity = args.capacity();
  const int32_t length = args.length();
  const KvSyncResult result = m_binding->dispatchSync.get()(id, args.release(), capacity, length);
  auto freeResult = m_binding->freeSyncResult.get();
  // Frees the answer on every way out, including the throws below. It is declared before the
  // reader, so it is destroyed after it and the memory outlives the reading.
  struct Free {
    decltype(freeResult) fn;
    KvSyncResult r;
    ~Free() { fn(r); }
  } guard{freeResult, result};
  if (!result.ptr || result.len <= 0)
    throw CoreError(CoreError::Kind::Format, QStringLiteral("%1 answered nothing").arg(QLatin1String(name)));
  CoreReader r(result.ptr, result.len, resultOf(name));
  readKind(r, name, false);
  T value = decode(r);
  r.finish();
  return value;
}

// callSync needs a value to return, so the bool is a mere filler. The answer is still checked for
// its kind and for its end, so a failed call throws here as well.
void CoreApi::callSyncUnit(qint32 id, const char* name, CoreArgs& args) {
  callSync<bool>(id, name, args, [](CoreReader&) { return true; });
}

void CoreApi::dispatchAsync(qint32 id, CoreArgs& args, std::function<void(const QByteArray&)> onReply) {
  // The callback needs the port's number, which exists only once open() has returned; the shared
  // cell lets it be filled in afterwards.
  auto port = std::make_shared<qint64>(0);
  *port = CorePorts::open([port, onReply = std::move(onReply)](const QByteArray& message) {
    // One reply is all that is expected, so the port closes first, whatever onReply does
    // afterwards.
    CorePorts::close(*port);
    onReply(message);
  });
  const int32_t capacity = args.capacity();
  const int32_t length = args.length();
  m_binding->dispatchAsync.get()(id, *port, args.release(), capacity, length);
}

template <class T>
QFuture<T> CoreApi::callAsync(qint32 id, const char* name, CoreArgs& args, std::function<T(CoreReader&)> decode) {
  // QPromise can only be moved while std::function needs a callable that can be copied, hence the
  // shared pointer.
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  // These two are the functions whose error messages carry a text to read; a new function with an
  // error type has to be added here, or its errors arrive as Format errors.
  const bool hasErrorType = id == KV_FN_inspect_jar_bytes || id == KV_FN_inspect_jar_file;
  // Only the pointer of name is captured, so it must outlive the reply; the callers pass string
  // literals.
  dispatchAsync(id, args, [promise, decode = std::move(decode), name, hasErrorType](const QByteArray& message) {
    try {
      CoreReader r(reinterpret_cast<const uchar*>(message.constData()), message.size(), resultOf(name));
      readKind(r, name, hasErrorType);
      if constexpr (std::is_void_v<T>) {
        decode(r);
        r.finish();
      } else {
        T value = decode(r);
        // The end of the message is checked before the result is added, so a future never holds
        // both a value and an error.
        r.finish();
        promise->addResult(std::move(value));
      }
    } catch (const CoreError& e) {
      promise->setException(e);
    }
    // Reached after a result and after a CoreError alike, so whoever waits on the future is woken
    // in both cases.
    promise->finish();
  });
  return future;
}

template <class T>
CoreStream CoreApi::callStream(qint32 id, const char* name, GameSession& session, StreamHandlers<T> handlers,
                               std::function<T(CoreReader&, const QByteArray&)> decode) {
  // The buffer comes before the session's handle is retained: if looking up an entry fails, no
  // handle has been taken for a call that will not happen. The session methods below keep the same
  // order.
  CoreArgs args = argsFor(*m_binding, true);
  const quint64 handle = session.retainForCall();
  auto h = std::make_shared<StreamHandlers<T>>(std::move(handlers));
  auto ended = std::make_shared<bool>(false);
  auto itemPort = std::make_shared<qint64>(0);
  // Both the item port and the reply to the starting call can end the stream; the shared flag
  // makes done run at most once.
  auto end = [h, ended, itemPort] {
    if (*ended) return;
    *ended = true;
    CorePorts::close(*itemPort);
    if (h->done) h->done();
  };
  *itemPort = CorePorts::open([h, decode = std::move(decode), name, end](const QByteArray& message) {
    try {
      CoreReader r(reinterpret_cast<const uchar*>(message.constData()), message.size(),
                   QStringLiteral("item of ") + QLatin1String(name));
      // The kind byte is looked at without moving the reader, because readKind would treat a
      // stream end as an error. An empty message skips this and is left to the reader.
      if (!message.isEmpty() && quint8(message[0]) == KV_MESSAGE_STREAM_END) {
        end();
        return;
      }
      readKind(r, name, false);
      T item = decode(r, message);
      r.finish();
      // This runs inside the try, so a CoreError thrown by the item handler is also passed to the
      // error handler.
      if (h->item) h->item(std::move(item));
    } catch (const CoreError& e) {
      // One bad item does not end the stream: the port stays open and later items are still
      // delivered.
      if (h->error) h->error(e);
    }
  });
  args.u64(handle);
  // The item port travels as decimal text, after the handle, and not as a 64-bit number.
  args.text(QString::number(*itemPort));
  // The call's own reply only says that the producer is in place; a failed call never ends
  // the stream from the library's side, so it is ended here.
  dispatchAsync(id, args, [h, end, name](const QByteArray& message) {
    try {
      CoreReader r(reinterpret_cast<const uchar*>(message.constData()), message.size(), resultOf(name));
      readKind(r, name, false);
      r.finish();
    } catch (const CoreError& e) {
      // The error handler runs before done, so a listener learns the reason before the stream is
      // over.
      if (h->error) h->error(e);
      end();
    }
  });
  return CoreStream(*itemPort);
}

// The expected size is the sum of the arguments: 8 bytes for the handle, 8 for the address and 4
// for the capacity make 20. The address is sent as a signed number with its bits unchanged.
FrameSize CoreApi::gameSessionCopyFrame(GameSession& session, quint64 address, quint32 capacity) {
  CoreArgs a = argsFor(*m_binding, false, 20);
  a.u64(session.retainForCall());
  a.i64(qint64(address));
  a.u32(capacity);
  return callSync<FrameSize>(KV_FN_GameSession_copy_frame, "GameSession_copy_frame", a, readFrameSize);
}

CoreStream CoreApi::gameSessionFrameEvents(GameSession& session, StreamHandlers<FrameSize> handlers) {
  return callStream<FrameSize>(KV_FN_GameSession_frame_events, "GameSession_frame_events", session, std::move(handlers),
                               [](CoreReader& r, const QByteArray&) { return readFrameSize(r); });
}

// readFrameData is passed as it is, since it needs the whole message; the other streams wrap their
// reader to drop that argument.
CoreStream CoreApi::gameSessionFrames(GameSession& session, StreamHandlers<FrameData> handlers) {
  return callStream<FrameData>(KV_FN_GameSession_frames, "GameSession_frames", session, std::move(handlers), readFrameData);
}

void CoreApi::gameSessionKeyDown(GameSession& session, qint32 key) {
  CoreArgs a = argsFor(*m_binding, false, 12);
  a.u64(session.retainForCall());
  a.i32(key);
  callSyncUnit(KV_FN_GameSession_key_down, "GameSession_key_down", a);
}

void CoreApi::gameSessionKeyUp(GameSession& session, qint32 key) {
  CoreArgs a = argsFor(*m_binding, false, 12);
  a.u64(session.retainForCall());
  a.i32(key);
  callSyncUnit(KV_FN_GameSession_key_up, "GameSession_key_up", a);
}

void CoreApi::gameSessionPointer(GameSession& session, PointerKind kind, qint32 x, qint32 y) {
  CoreArgs a = argsFor(*m_binding, false, 20);
  a.u64(session.retainForCall());
  // The enumerator's number is what goes over the wire, so renumbering PointerKind changes the
  // protocol.
  a.i32(qint32(kind));
  a.i32(x);
  a.i32(y);
  callSyncUnit(KV_FN_GameSession_pointer, "GameSession_pointer", a);
}

void CoreApi::gameSessionResize(GameSession& session, quint32 width, quint32 height) {
  CoreArgs a = argsFor(*m_binding, false, 16);
  a.u64(session.retainForCall());
  a.u32(width);
  a.u32(height);
  callSyncUnit(KV_FN_GameSession_resize, "GameSession_resize", a);
}

void CoreApi::gameSessionSetPaused(GameSession& session, bool paused) {
  CoreArgs a = argsFor(*m_binding, false, 9);
  a.u64(session.retainForCall());
  a.boolean(paused);
  callSyncUnit(KV_FN_GameSession_set_paused, "GameSession_set_paused", a);
}

void CoreApi::gameSessionSetVisible(GameSession& session, bool visible) {
  CoreArgs a = argsFor(*m_binding, false, 9);
  a.u64(session.retainForCall());
  a.boolean(visible);
  callSyncUnit(KV_FN_GameSession_set_visible, "GameSession_set_visible", a);
}

QFuture<std::shared_ptr<GameSession>> CoreApi::gameSessionStart(const QString& jarPath, const QString& rmsFolder,
                                                                quint32 width, quint32 height, quint32 fps) {
  // UTF-8 takes at most three bytes for each UTF-16 unit (a surrogate pair takes four for two), so
  // the size covers paths in any script.
  CoreArgs a = argsFor(*m_binding, true, 24 + jarPath.size() * 3 + rmsFolder.size() * 3);
  a.text(jarPath);
  a.text(rmsFolder);
  a.u32(width);
  a.u32(height);
  a.u32(fps);
  // The reply handler holds the wire itself and not this object, so a session can still be built
  // if the CoreApi is gone when the reply comes.
  std::shared_ptr<CoreWire> wire = m_wire;
  return callAsync<std::shared_ptr<GameSession>>(KV_FN_GameSession_start, "GameSession_start", a, [wire](CoreReader& r) {
    const quint64 handle = r.u64("GameSession: handle");
    const qint32 size = r.i32("GameSession: size hint");
    return std::make_shared<GameSession>(wire, handle, size);
  });
}

SessionStats CoreApi::gameSessionStats(GameSession& session) {
  CoreArgs a = argsFor(*m_binding, false, 8);
  a.u64(session.retainForCall());
  return callSync<SessionStats>(KV_FN_GameSession_stats, "GameSession_stats", a, readStats);
}

// The future finishes when the library's reply arrives, not when this returns.
QFuture<void> CoreApi::gameSessionStop(GameSession& session) {
  CoreArgs a = argsFor(*m_binding, true, 8);
  a.u64(session.retainForCall());
  return callAsync<void>(KV_FN_GameSession_stop, "GameSession_stop", a, [](CoreReader&) {});
}

QString CoreApi::gameSessionTakeLog(GameSession& session) {
  CoreArgs a = argsFor(*m_binding, false, 8);
  a.u64(session.retainForCall());
  return callSync<QString>(KV_FN_GameSession_take_log, "GameSession_take_log", a, [](CoreReader& r) { return r.text("log"); });
}

QFuture<void> CoreApi::initApp() {
  CoreArgs a = argsFor(*m_binding, true, 16);
  return callAsync<void>(KV_FN_init_app, "init_app", a, [](CoreReader&) {});
}

// A jar the library rejects with an error message puts a CoreError of kind Error, with the
// library's text, into the future.
QFuture<JarSummary> CoreApi::inspectJarBytes(const QByteArray& jar) {
  CoreArgs a = argsFor(*m_binding, true, 4 + jar.size());
  a.bytes(jar);
  return callAsync<JarSummary>(KV_FN_inspect_jar_bytes, "inspect_jar_bytes", a, jarSummaryFrom);
}

QFuture<JarSummary> CoreApi::inspectJarFile(const QString& path) {
  CoreArgs a = argsFor(*m_binding, true, 4 + path.size() * 3);
  a.text(path);
  return callAsync<JarSummary>(KV_FN_inspect_jar_file, "inspect_jar_file", a, jarSummaryFrom);
}

void CoreApi::setDeviceInfo(const QString& deviceId, const QString& model, const QString& osVersion) {
  CoreArgs a = argsFor(*m_binding, false);
  a.text(deviceId);
  a.text(model);
  a.text(osVersion);
  callSyncUnit(KV_FN_set_device_info, "set_device_info", a);
}

void CoreApi::setUiDark(bool dark) {
  CoreArgs a = argsFor(*m_binding, false, 1);
  a.boolean(dark);
  callSyncUnit(KV_FN_set_ui_dark, "set_ui_dark", a);
}

void CoreApi::uiAction(GameSession& session, qint32 action, qint32 first, qint32 second,
                       const std::optional<QString>& text) {
  CoreArgs a = argsFor(*m_binding, false, 32);
  a.u64(session.retainForCall());
  a.i32(action);
  a.i32(first);
  a.i32(second);
  // The flag keeps a missing text apart from an empty one: without a text, nothing follows it.
  a.presence(text.has_value());
  if (text) a.text(*text);
  callSyncUnit(KV_FN_ui_action, "ui_action", a);
}

std::optional<QByteArray> CoreApi::uiImage(GameSession& session, quint32 imageId) {
  CoreArgs a = argsFor(*m_binding, false, 12);
  a.u64(session.retainForCall());
  a.u32(imageId);
  return callSync<std::optional<QByteArray>>(KV_FN_ui_image, "ui_image", a, [](CoreReader& r) -> std::optional<QByteArray> {
    // No image gives nullopt, which callers can tell from an image of zero bytes.
    if (!r.presence("image")) return std::nullopt;
    return r.bytes("image");
  });
}

std::optional<UiScreen> CoreApi::uiScreen(GameSession& session, quint32 lastSerial) {
  CoreArgs a = argsFor(*m_binding, false, 12);
  a.u64(session.retainForCall());
  a.u32(lastSerial);
  return callSync<std::optional<UiScreen>>(KV_FN_ui_screen, "ui_screen", a, [](CoreReader& r) -> std::optional<UiScreen> {
    // An answer without a screen is a normal result and gives nullopt; failures throw instead.
    if (!r.presence("UiScreen")) return std::nullopt;
    UiScreen s;
    s.serial = r.u32("UiScreen: serial");
    s.json = r.text("UiScreen: json");
    return s;
  });
}

void CoreApi::uiSetNative(bool native) {
  CoreArgs a = argsFor(*m_binding, false, 1);
  a.boolean(native);
  callSyncUnit(KV_FN_ui_set_native, "ui_set_native", a);
}

void CoreApi::vmAudioEnded(GameSession& session, quint32 playerId) {
  CoreArgs a = argsFor(*m_binding, false, 12);
  a.u64(session.retainForCall());
  a.u32(playerId);
  callSyncUnit(KV_FN_vm_audio_ended, "vm_audio_ended", a);
}

CoreStream CoreApi::vmAudioEvents(GameSession& session, StreamHandlers<AudioEvent> handlers) {
  return callStream<AudioEvent>(KV_FN_vm_audio_events, "vm_audio_events", session, std::move(handlers),
                                [](CoreReader& r, const QByteArray&) { return readAudioEvent(r); });
}

// The library's own answer becomes the value, so false is a result to check, apart from the
// CoreError of a failed call.
QFuture<bool> CoreApi::vmAudioSoundfont(const QByteArray& soundFont) {
  CoreArgs a = argsFor(*m_binding, true, 4 + soundFont.size());
  a.bytes(soundFont);
  return callAsync<bool>(KV_FN_vm_audio_soundfont, "vm_audio_soundfont", a, [](CoreReader& r) { return r.boolean("installed"); });
}
