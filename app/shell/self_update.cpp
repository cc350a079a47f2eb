/*
 * Decides from the service's announcement whether a newer build can be installed, and fetches its
 * installer. downloadInstaller runs as a coroutine: it reuses an earlier file whose checksum still
 * matches, otherwise waits for the TLS setup, streams the body into a ".part" file through
 * receiveInto, hashes that file on a worker and renames it to its final name. A failure at one of
 * these steps leaves through the returned future as an exception.
 */
#include "shell/self_update.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "base/coroutine.h"
#include "base/tls_trust.h"
#include "shell/app_version.h"

namespace {

UpdateInstaller* g_testInstaller = nullptr;

}  // namespace

UpdateInstaller& systemUpdateInstaller();

// Looked up at each call, so a replacement counts from the next call on; a reference obtained
// earlier still names the previous installer.
UpdateInstaller& updateInstaller() { return g_testInstaller ? *g_testInstaller : systemUpdateInstaller(); }

void setUpdateInstallerForTesting(UpdateInstaller* installer) { g_testInstaller = installer; }

bool isUpdateAvailable(const WindowsUpdateInfo& info) {
  // With build 31 running, latestBuild 31 is refused and 32 passes. The 64 characters are the
  // hexadecimal form of a 32-byte SHA-256.
  return info.latestBuild > kAppBuildNumber && info.downloadUrl.startsWith(QStringLiteral("https://")) &&
         info.sha256.size() == 64;
}

// With build 31 running and latestBuild 40, minBuild 32 makes the update required and minBuild 31
// does not. An announcement without a usable address or checksum never forces an update.
bool isUpdateRequired(const WindowsUpdateInfo& info) { return isUpdateAvailable(info) && info.minBuild > kAppBuildNumber; }

QString installerFileName(const WindowsUpdateInfo& info) {
  return QStringLiteral("Kavrilo_Setup_") + QString::number(info.latestBuild) + QStringLiteral(".exe");
}

QStringList installerArguments() {
  return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
          QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/AUTOUPDATE")};
}

QFuture<QString> sha256OfFile(const QString& path) {
  // The path is captured by value because the worker may run after the caller's string is gone. An
  // exception thrown here is stored in the future and surfaces where that is awaited.
  return QtConcurrent::run([path]() -> QString {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("không đọc được ") + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw AppError(QStringLiteral("không đọc được ") + path);
    return QString::fromLatin1(hash.result().toHex());
  });
}

namespace {

// The body is written to the part file as it arrives; the future ends once the answer ended.
QFuture<void> receiveInto(QNetworkAccessManager* network, QString url, QString partPath, InstallerDownloadHooks hooks) {
  // Shared with the finished handler, which settles the promise long after this function has
  // returned.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  auto file = std::make_shared<QFile>(partPath);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    promise->setException(AppError(QStringLiteral("không ghi được ") + partPath));
    promise->finish();
    return future;
  }
  QNetworkRequest request{QUrl(url)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network->get(request);
  struct State {
    qint64 received = 0;
    bool failed = false;
    bool connected = false;
    std::optional<int> badStatus;
  };
  auto state = std::make_shared<State>();
  // A child of the reply, so it goes with it. The limit covers the wait until the headers arrive;
  // once connected is set, a slow body is not cut off by this timer.
  auto* connectTimer = new QTimer(reply);
  connectTimer->setSingleShot(true);
  QObject::connect(connectTimer, &QTimer::timeout, reply, [reply, state] {
    if (state->connected) return;
    state->failed = true;
    reply->abort();
  });
  connectTimer->start(hooks.connectTimeoutMs);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
    state->connected = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of a refusal is discarded as it comes (readyRead).
    if (status != 200) state->badStatus = status;
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, file, hooks] {
    // Read even when the bytes are unwanted, so the body of a refused answer neither piles up nor
    // reaches the part file.
    const QByteArray chunk = reply->readAll();
    if (state->failed || state->badStatus) return;
    if (file->write(chunk) != chunk.size()) {
      state->failed = true;
      reply->abort();
      return;
    }
    state->received += chunk.size();
    // Without a length header this is 0 and no progress is reported. With 5 of 20 MB received the
    // hook gets 0.25; qMin caps the fraction if more arrives than was announced.
    const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (total >= 1 && hooks.progress && hooks.stillShown && hooks.stillShown())
      hooks.progress(qMin(1.0, double(state->received) / double(total)));
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, file, promise] {
    reply->deleteLater();
    if (!state->failed && !state->badStatus && reply->error() == QNetworkReply::NoError) {
      // Takes the bytes that no readyRead has fetched yet; without them the end of the file could
      // be missing.
      const QByteArray rest = reply->readAll();
      if (file->write(rest) != rest.size()) state->failed = true;
    }
    const bool flushed = file->flush();
    file->close();
    // Checked before the general error, because Qt also reports a status such as 404 as a network
    // error; this way the user sees the text with the number 404.
    if (state->badStatus) {
      promise->setException(UpdateError(QStringLiteral("Không Tải Được Bản Mới (Lỗi ") + QString::number(*state->badStatus) +
                                        QStringLiteral(")")));
    } else if (state->failed || !flushed || reply->error() != QNetworkReply::NoError) {
      promise->setException(AppError(QStringLiteral("tải bộ cài lỗi: ") + reply->errorString()));
    }
    promise->finish();
  });
  return future;
}

}  // namespace

QFuture<QString> downloadInstaller(WindowsUpdateInfo info, QString folder, InstallerDownloadHooks hooks) {
  const QString target = folder + QLatin1Char('/') + installerFileName(info);
  if (QFileInfo::exists(target)) {
    QFuture<QString> earlier = sha256OfFile(target);
    std::optional<QString> digest;
    try {
      digest = co_await earlier;
    } catch (const std::exception&) {
    }
    // An unreadable file leaves digest empty, which equals no checksum, so the download below
    // replaces it just like a file with the wrong content.
    if (digest == info.sha256) co_return target;
  }
  // Unchecked bytes stay under this name, so the final name is given after the checksum has
  // matched.
  const QString part = target + QStringLiteral(".part");
  QFuture<void> trust = tlsTrustReady();
  co_await trust;
  // Must live until the transfer has ended: receiveInto takes a plain pointer, and the manager
  // owns the running reply.
  auto network = std::make_shared<QNetworkAccessManager>();
  QFuture<void> received = receiveInto(network.get(), info.downloadUrl, part, hooks);
  co_await received;
  network.reset();
  if (hooks.stillShown && hooks.stillShown() && hooks.status) hooks.status(QStringLiteral("Đang Kiểm Tra File..."));
  QFuture<QString> check = sha256OfFile(part);
  const QString digest = co_await check;
  if (digest != info.sha256) {
    QFile::remove(part);
    throw UpdateError(QStringLiteral("File Tải Về Bị Lỗi (Sai Mã Kiểm Tra) — Thử Lại Sau"));
  }
  // QFile::rename does not overwrite an existing file, so a stale target has to go first.
  if (QFileInfo::exists(target) && !QFile::remove(target)) throw AppError(QStringLiteral("không xoá được ") + target);
  if (!QFile::rename(part, target)) throw AppError(QStringLiteral("không đổi tên được ") + part);
  co_return target;
}
