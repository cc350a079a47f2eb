// The one per-user data folder that every window process of the user shares: KavriloData/Kavrilo
// in the user's home. The first start moves the user's data there from where an older version
// kept it (SorvaneData/Kavrilo in the home, renamed whole; or the application-support folder,
// copied), once: the marker file .da-chuyen records that the move happened, so later starts
// only look for it.
//
// The move runs under a lock file beside the data folder, so two first starts at once never
// move or copy at the same time: the second waits and then finds the marker. A copy goes to a
// staging folder first and is renamed into place only when whole, so a copy cut short (a full
// disk, a killed process) never leaves a half-filled data folder; the next start copies again.
// A move that fails leaves the data where it was; that run works in the old place.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

inline constexpr char kMigrationMarker[] = ".da-chuyen";

// Rewrites the jar paths of a library.json from one folder to another (the library's
// fixLibraryJarPaths).
using JarPathFixer = std::function<void(const QString& libraryJson, const QString& oldFolder, const QString& newFolder)>;

// The folder to work in: VQX_DATA_DIR when timing is on and it is set (as given, nothing
// created or moved); else the move from the home ($HOME) and the application-support folder;
// without a home, the application-support folder. Runs on a worker thread.
QFuture<QString> dataDirectory(JarPathFixer fixJarPaths);
// The move itself, blocking. `support` is the application-support folder.
QString migrateDataDirectory(const QString& profile, const QString& support, const JarPathFixer& fixJarPaths);

// Tests: how long a start waits for another start's move (60 s).
void setMigrationLockWaitForTesting(int ms);
// Tests: makes the copy fail (as a full disk would) at the n-th file copied, counting from 1;
// 0 turns it off.
void setMigrationCopyFaultForTesting(int failAtFile);
