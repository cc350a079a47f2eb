// On Linux the Windows installer of the service is never offered; the download folder is the
// user's own cache folder.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include "shell/self_update.h"

namespace {

class PosixUpdateInstaller final : public UpdateInstaller {
 public:
  bool offersUpdates() const override { return false; }
  std::optional<QString> downloadFolder() override { return userCacheFolder(); }
  bool startInstaller(const QString& path, const QStringList& arguments) override {
    return QProcess::startDetached(path, arguments);
  }
  void exitProcess(int code) override { QCoreApplication::exit(code); }
};

}  // namespace

UpdateInstaller& systemUpdateInstaller() {
  static PosixUpdateInstaller installer;
  return installer;
}

std::optional<QString> userCacheFolder() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  const QString folder = base + QStringLiteral("/Kavrilo");
  if (!QDir().mkpath(folder)) return std::nullopt;
  // Only this user may read or replace what is started from here.
  const QByteArray path = QFile::encodeName(folder);
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return std::nullopt;
  if (::chmod(path.constData(), 0700) != 0) return std::nullopt;
  return folder;
}
