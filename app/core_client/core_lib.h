// The application's end of the kavrilo_core bridge: loading the library once per process,
// checking its API fingerprint, linking it to the application's ports and running init_app.
//
// The eleven entries the application uses are bound lazily: each is looked up by its export
// name the first time it is called and then kept. Nothing is looked up when the bindings are
// made, so a library that lacks an entry fails only where that entry is first needed.
// `CoreBinding` holds the bridge runtime's nine entries, `CoreWire` the two reference-count
// entries of session handles; both share the opened library.
//
// `GameSession` holds one of the application's references to a session handle of the library:
// the reference that came with GameSession_start is its own, every call that passes it adds one
// first (retainForCall), and dispose() or the destructor of an undisposed object gives the own
// one back. Everything here runs on the UI thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>

#include "kavrilo_core.h"
#include "core_client/core_error.h"
#include "core_client/native_library.h"

class CoreApi;

// The fingerprint of the API description the application was built with.
inline constexpr qint32 kCoreApiFingerprint = KV_CORE_API_HASH;

// One export, looked up on first use and kept.
template <class Fn>
class CoreEntry {
 public:
  CoreEntry(std::shared_ptr<const NativeLibrary> library, const char* name)
      : m_library(std::move(library)), m_name(name) {}
  Fn get() {
    if (!m_fn) m_fn = reinterpret_cast<Fn>(m_library->lookup(m_name));
    return m_fn;
  }
  const char* name() const { return m_name; }

 private:
  std::shared_ptr<const NativeLibrary> m_library;
  const char* m_name;
  Fn m_fn = nullptr;
};

struct CoreBinding {
  explicit CoreBinding(std::shared_ptr<const NativeLibrary> library);

  std::shared_ptr<const NativeLibrary> library;
  CoreEntry<decltype(&core_dispatch_sync)> dispatchSync;
  CoreEntry<decltype(&core_dispatch_async)> dispatchAsync;
  CoreEntry<decltype(&core_api_hash)> apiHash;
  CoreEntry<decltype(&core_buffer_new)> bufferNew;
  CoreEntry<decltype(&core_buffer_resize)> bufferResize;
  CoreEntry<decltype(&core_free_sync_result)> freeSyncResult;
  CoreEntry<decltype(&core_init_port_api)> initPortApi;
  CoreEntry<decltype(&core_set_post_function)> setPostFunction;
  CoreEntry<decltype(&core_shutdown_callback)> shutdownCallback;
};

struct CoreWire {
  explicit CoreWire(std::shared_ptr<const NativeLibrary> library);

  CoreEntry<decltype(&game_session_retain)> retain;
  CoreEntry<decltype(&game_session_release)> release;
};

// The application's reference to one session of the library.
class GameSession final {
 public:
  // Takes over the reference that came with the handle; looks up game_session_release now.
  GameSession(std::shared_ptr<CoreWire> wire, quint64 handle, qint32 externalSize);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Gives the own reference back; a second call does nothing.
  void dispose();
  bool disposed() const { return m_handle == 0; }
  quint64 handle() const { return m_handle; }
  qint32 externalSize() const { return m_externalSize; }
  // Adds the reference that a call passing this handle gives back; throws CoreError
  // (Argument) naming the type when the object was disposed, so the call is not made.
  quint64 retainForCall();

 private:
  std::shared_ptr<CoreWire> m_wire;
  quint64 m_handle;
  qint32 m_externalSize;
  decltype(&game_session_release) m_release;
};

class CoreLib final {
 public:
  CoreLib();
  ~CoreLib();
  CoreLib(const CoreLib&) = delete;
  CoreLib& operator=(const CoreLib&) = delete;

  // The process's library, made on first use.
  static CoreLib& instance();

  // Opens the library at path, checks the fingerprint, links the ports and runs init_app.
  // Fails (CoreError) when already initialised, when the library cannot be opened, when its
  // fingerprint differs or an entry is missing. A failure leaves it uninitialised.
  QFuture<void> init(const QString& libraryPath = defaultLibraryPath());
  bool initialised() const { return m_api != nullptr; }
  // The bridge's functions; throws CoreError (State) before init succeeded.
  CoreApi& api();

  // libkavrilo_core.so in the folder of the running executable, and nowhere else.
  static QString defaultLibraryPath();

 private:
  std::unique_ptr<CoreApi> m_api;
};
