// The self-updater's logic, without its dialog: whether the service's configuration announces
// a newer Windows build, and the download of its installer with the SHA-256 check. What the
// system does with an installer (offer one at all, where to keep it, start it, end the process)
// sits behind UpdateInstaller: a Linux build never offers the Windows installer, so its
// installer says no and the updater does nothing; tests install a fake one. The installer is
// kept in a folder of the user's own ($XDG_CACHE_HOME/Kavrilo, 0700), never the shared
// temporary folder, and is used only once its checksum matches.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "account/account_controller.h"
#include "base/async.h"

// A failure whose message the update dialog shows as it is.
class UpdateError : public AppError {
 public:
  explicit UpdateError(QString text) : AppError(std::move(text)) {}
  void raise() const override { throw *this; }
  UpdateError* clone() const override { return new UpdateError(*this); }
};

// latestBuild above this build, an https address and a 64-character checksum.
bool isUpdateAvailable(const WindowsUpdateInfo& info);
// Available, and this build is below the lowest that may still run.
bool isUpdateRequired(const WindowsUpdateInfo& info);
// "Kavrilo_Setup_<latestBuild>.exe".
QString installerFileName(const WindowsUpdateInfo& info);
// The arguments the installer is started with.
QStringList installerArguments();

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // Whether this build offers installers at all.
  virtual bool offersUpdates() const = 0;
  // The folder the installer is downloaded into, made when missing; none when it cannot be.
  virtual std::optional<QString> downloadFolder() = 0;
  // Starts the installer detached; false when it could not be started.
  virtual bool startInstaller(const QString& path, const QStringList& arguments) = 0;
  // Ends the process (once the window's games were stopped and its heartbeat deleted).
  virtual void exitProcess(int code) = 0;
};

// The system's installer (on Linux: offers nothing).
UpdateInstaller& updateInstaller();
// Replaces it (nullptr: back to the system's). The caller keeps ownership.
void setUpdateInstallerForTesting(UpdateInstaller* installer);
// $XDG_CACHE_HOME/Kavrilo (or ~/.cache/Kavrilo), made with mode 0700; none when it cannot be.
std::optional<QString> userCacheFolder();

// Lower-case hexadecimal SHA-256 of the file, read as a stream on a worker; fails when the file
// cannot be read.
QFuture<QString> sha256OfFile(const QString& path);

// The installer's download, as the dialog drives it. The callbacks run on the UI thread; the
// progress one receives the received fraction (only when the length is known), the status one
// the check step's text. The future gives the verified installer's path.
struct InstallerDownloadHooks {
  std::function<bool()> stillShown;
  std::function<void(double)> progress;
  std::function<void(const QString&)> status;
  int connectTimeoutMs = 15000;
};
QFuture<QString> downloadInstaller(WindowsUpdateInfo info, QString folder, InstallerDownloadHooks hooks);
