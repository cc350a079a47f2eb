// Loading the application image: data/libapp.so beside the executable, by its absolute path
// only (never searched for, never from the current folder), checked for its entry and its
// interface version before anything in it runs. The library stays loaded for the life of the
// process: Qt objects and types it made may outlive any point where unloading would be safe.
#pragma once

#include <QString>

#include "startup/app_entry.h"

struct AppLibrary {
  const KvAppApi* api = nullptr;  // null when loading failed
  QString error;                  // the user-facing reason when it failed
};

// The application image of the executable in `executableFolder`.
QString AppLibraryPath(const QString& executableFolder);

AppLibrary LoadAppLibrary(const QString& absolutePath);

// Operating-system part: opens a shared library by absolute path (null with the system's
// reason) and looks up an export.
void* OpenSharedLibrary(const QString& absolutePath, QString* error);
void* FindLibrarySymbol(void* library, const char* name);
