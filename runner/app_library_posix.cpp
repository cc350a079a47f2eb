#include <dlfcn.h>

#include <QFile>

#include "app_library.h"

void* OpenSharedLibrary(const QString& absolutePath, QString* error) {
  // An absolute name makes the loader take exactly this file; RTLD_NOW finds missing symbols
  // here, with a message, instead of later in the middle of a call.
  void* handle = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    const char* why = dlerror();
    *error = why ? QString::fromLocal8Bit(why) : absolutePath;
  }
  return handle;
}

void* FindLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }
