/*
 * Brings the bridge up in one fixed sequence and counts the application's references to session
 * handles. init() opens the library, compares fingerprints and links the ports before api() gives
 * access to anything. The binding objects only store export names beside the shared library, so a
 * missing export shows at the first get(), not when they are made. A GameSession shares the wire,
 * and through it the opened library, for as long as it exists.
 */
#include "core_client/core_lib.h"

#include <QCoreApplication>
#include <QDir>

#include "core_client/core_api.h"
#include "core_client/core_ports.h"

CoreBinding::CoreBinding(std::shared_ptr<const NativeLibrary> lib)
    : library(lib),
      dispatchSync(lib, "core_dispatch_sync"),
      dispatchAsync(lib, "core_dispatch_async"),
      apiHash(lib, "core_api_hash"),
      bufferNew(lib, "core_buffer_new"),
      bufferResize(lib, "core_buffer_resize"),
      freeSyncResult(lib, "core_free_sync_result"),
      initPortApi(lib, "core_init_port_api"),
      setPostFunction(lib, "core_set_post_function"),
      shutdownCallback(lib, "core_shutdown_callback") {}

CoreWire::CoreWire(std::shared_ptr<const NativeLibrary> lib)
    : retain(lib, "game_session_retain"), release(lib, "game_session_release") {}

// The release function is looked up here and kept, so dispose() has no lookup that could throw out
// of the destructor. The lookup goes through the member m_wire because the parameter has already
// been moved from.
GameSession::GameSession(std::shared_ptr<CoreWire> wire, quint64 handle, qint32 externalSize)
    : m_wire(std::move(wire)), m_handle(handle), m_externalSize(externalSize), m_release(m_wire->release.get()) {}

GameSession::~GameSession() { dispose(); }

void GameSession::dispose() {
  if (m_handle == 0) return;
  const quint64 handle = m_handle;
  // The handle is cleared before the release, so a repeated dispose(), or the destructor after an
  // explicit one, stops at the check above and the reference is given back once.
  m_handle = 0;
  m_release(handle);
}

quint64 GameSession::retainForCall() {
  if (m_handle == 0)
    throw CoreError(CoreError::Kind::Argument, QStringLiteral("use of a disposed GameSession"));
  m_wire->retain.get()(m_handle);
  return m_handle;
}

namespace {

// A missing core_api_hash or core_set_post_function usually means that another file than the
// library was opened; the error then says how the library was found.
template <class Fn>
Fn lookupWithNote(CoreEntry<Fn>& entry, const NativeLibrary& library) {
  try {
    return entry.get();
  } catch (const CoreError& e) {
    // The note only explains a missing export; other kinds of failure pass on unchanged.
    if (e.kind() != CoreError::Kind::Lookup) throw;
    throw CoreError(CoreError::Kind::Lookup,
                    e.text() + QStringLiteral("\nThe library may not have been loaded correctly.") +
                        QStringLiteral("\nDebug information of the external library: ") + library.description());
  }
}

}  // namespace

CoreLib::CoreLib() = default;
CoreLib::~CoreLib() = default;

CoreLib& CoreLib::instance() {
  // Allocated and not deleted, so no destructor of this object runs during static destruction at
  // exit.
  static CoreLib* lib = new CoreLib();
  return *lib;
}

QString CoreLib::defaultLibraryPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(coreLibraryFileName());
}

CoreApi& CoreLib::api() {
  if (!m_api) throw CoreError(CoreError::Kind::State, QStringLiteral("the core bridge has not been initialised"));
  return *m_api;
}

QFuture<void> CoreLib::init(const QString& libraryPath) {
  try {
    // Thrown inside the try, so a second init() yields a failed future like the other CoreErrors
    // here, and the existing m_api stays as it is.
    if (m_api) throw CoreError(CoreError::Kind::State, QStringLiteral("the core bridge must not be initialised twice"));
    auto library = std::make_shared<const NativeLibrary>(libraryPath);
    auto binding = std::make_shared<CoreBinding>(library);
    // This is the first call into the library's bridge entries: on a mismatch nothing has been
    // linked and no arguments have been encoded for the other side.
    const qint32 fingerprint = lookupWithNote(binding->apiHash, *library)();
    if (fingerprint != kCoreApiFingerprint)
      throw CoreError(CoreError::Kind::State,
                      QStringLiteral("the API fingerprint of the application (%1) differs from the library's (%2): "
                                     "the two sides are out of step")
                          .arg(kCoreApiFingerprint)
                          .arg(fingerprint));
    auto api = std::make_unique<CoreApi>(binding, std::make_shared<CoreWire>(library));
    // The post function has to be in place before initApp() below, whose reply comes back through
    // a port.
    lookupWithNote(binding->setPostFunction, *library)(&CorePorts::post);
    binding->initPortApi.get()(nullptr);
    // When the application's event loop is torn down, the library stops posting, so that
    // nothing reaches ports that no longer exist. The library counts its engines: each link
    // registers its own callback.
    qAddPostRoutine(binding->shutdownCallback.get()());
    // Assigned only after the lookups and the linking have succeeded; an exception from them
    // leaves api() refusing calls.
    m_api = std::move(api);
    return m_api->initApp();
  } catch (const CoreError& e) {
    return failedFuture<void>(e);
  }
}
