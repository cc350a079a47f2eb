#include <dlfcn.h>

#include "core_client/core_error.h"
#include "core_client/native_library.h"

NativeLibrary::NativeLibrary(const QString& path)
    : m_path(path), m_description(QStringLiteral("by open(") + path + QLatin1Char(')')) {
  // A relative name would make dlopen search the library path; only absolute paths are opened.
  if (!path.startsWith(QLatin1Char('/')))
    throw CoreError(CoreError::Kind::Load, path + QStringLiteral(": not an absolute path"));
  dlerror();
  m_handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* why = dlerror();
    throw CoreError(CoreError::Kind::Load, why ? QString::fromLocal8Bit(why) : path + QStringLiteral(": cannot be loaded"));
  }
}

// The library stays loaded for the life of the process: its threads (workers, session and
// sound threads) may still run code of it after the last object of ours is gone.
NativeLibrary::~NativeLibrary() = default;

void* NativeLibrary::lookup(const char* name) const {
  dlerror();
  void* address = dlsym(m_handle, name);
  if (!address) {
    const char* why = dlerror();
    throw CoreError(CoreError::Kind::Lookup,
                    why ? QString::fromLocal8Bit(why) : m_path + QStringLiteral(": undefined symbol: ") + QLatin1String(name));
  }
  return address;
}

QString coreLibraryFileName() { return QStringLiteral("libkavrilo_core.so"); }
