/*
 * Sends the list, delete and upload requests for game versions and supplies the checks and texts
 * of the upload form. The overloads that take an AccountController go through withVersionsApi,
 * which gets a token and calls the overload taking an ApiClient; that one builds the request and
 * turns the answer into a record. On the form's side readPickedUpload loads the chosen file,
 * formAfterPick gives the name and error to show, and uploadProblem judges the whole form. The
 * upload calls none of these checks itself, and nothing here keeps state between calls.
 */
#include "cloud/game_versions.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cmath>
#include <utility>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "base/text_case.h"
#include "library/jar_import.h"

namespace {

// The upload waits this long for the answer's body once its head came.
constexpr int kUploadAnswerMs = 120000;

// The id must stay one path segment: "a/b" becomes "a%2Fb" and cannot name another path.
QString versionIdInPath(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// Runs a call with a token from the account. The client is watched by a QPointer and tested twice,
// because it may be destroyed while the token is awaited. A missing client gives a failed future,
// not a thrown exception, so callers handle one kind of failure.
template <typename T>
QFuture<T> withVersionsApi(AccountController& account, std::function<QFuture<T>(ApiClient&, const QString&)> call) {
  QPointer<ApiClient> api = account.apiClient();
  if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
  return account.authorized<T>([api, call = std::move(call)](const QString& token) -> QFuture<T> {
    if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    return call(*api, token);
  });
}

QString decimalComma(double value) { return QString::number(value, 'f', 1).replace(u'.', u','); }

}  // namespace

QFuture<EmulatorGamesInfo> getEmulatorGames(ApiClient& api, QString accessToken) {
  QFuture<Json> request = api.requestJson(QStringLiteral("GET"), QStringLiteral("/v1/client/emulator-games"),
                                          std::nullopt, std::move(accessToken));
  const Json data = co_await request;
  co_return EmulatorGamesInfo::fromJson(data);
}

QFuture<void> deleteGameVersion(ApiClient& api, QString accessToken, QString versionId) {
  QFuture<Json> request = api.requestJson(QStringLiteral("DELETE"),
                                          QStringLiteral("/v1/client/emulator-games/") + versionIdInPath(versionId),
                                          std::nullopt, std::move(accessToken));
  co_await request;
}

// Here and in the upload functions the height comes before the width. Both are plain int, so
// swapped arguments compile without a word.
MultipartBody gameVersionBody(const QByteArray& fileBytes, const QString& fileName, const QString& name,
                              const QString& note, int screenHeight, int screenWidth, Timestamp now) {
  QList<std::pair<QString, QString>> parts;
  parts.append({QStringLiteral("name"), name.trimmed()});
  // A blank note leaves its part out altogether instead of sending an empty one.
  if (!note.trimmed().isEmpty()) parts.append({QStringLiteral("note"), note.trimmed()});
  parts.append({QStringLiteral("screenWidth"), QString::number(screenWidth)});
  parts.append({QStringLiteral("screenHeight"), QString::number(screenHeight)});
  return multipartFormBody(parts, QStringLiteral("file"), fileName, QStringLiteral("application/java-archive"),
                           fileBytes, now);
}

// The strings and bytes come by value because the coroutine keeps its own copies while it waits; a
// reference to a caller's temporary would dangle.
QFuture<GameVersion> uploadGameVersion(ApiClient& api, QString accessToken, QByteArray fileBytes, QString fileName,
                                       QString name, QString note, int screenHeight, int screenWidth) {
  ApiSendOptions options;
  options.multipart = gameVersionBody(fileBytes, fileName, name, note, screenHeight, screenWidth, api.now());
  fileBytes = QByteArray();  // the body holds its own copy; the file need not be kept twice
  options.readTimeoutMs = kUploadAnswerMs;
  QFuture<ApiResponse> sent = api.send(QStringLiteral("POST"), QStringLiteral("/v1/client/emulator-games"),
                                       QStringLiteral("application/json"), std::move(accessToken), std::move(options));
  const ApiResponse response = co_await sent;
  // send hands back the raw status and body, so the envelope is opened here, which the requestJson
  // calls above do not need.
  const Json data = parseApiEnvelope(response.status, QString::fromUtf8(response.body));
  const std::optional<GameVersion> version = GameVersion::fromJson(data);
  if (!version) throw AccountException(QStringLiteral("BAD_RESPONSE"), QStringLiteral("Máy chủ trả dữ liệu lạ."));
  co_return *version;
}

QFuture<EmulatorGamesInfo> loadEmulatorGames(AccountController& account) {
  return withVersionsApi<EmulatorGamesInfo>(account,
                                    [](ApiClient& api, const QString& token) { return getEmulatorGames(api, token); });
}

QFuture<void> deleteGameVersion(AccountController& account, QString versionId) {
  return withVersionsApi<void>(account, [versionId](ApiClient& api, const QString& token) {
    return deleteGameVersion(api, token, versionId);
  });
}

QFuture<GameVersion> uploadGameVersion(AccountController& account, QByteArray fileBytes, QString fileName,
                                       QString name, QString note, int screenHeight, int screenWidth) {
  // Captured by value, since the call runs only when the token is there and this function has long
  // returned. QByteArray shares its data, so the capture does not duplicate the file.
  return withVersionsApi<GameVersion>(account, [=](ApiClient& api, const QString& token) {
    return uploadGameVersion(api, token, fileBytes, fileName, name, note, screenHeight, screenWidth);
  });
}

QString fileSizeText(qint64 bytes) {
  // Adding 1023 before the division rounds up: 1 byte gives "1 KB", 1025 give "2 KB", and 1048575,
  // the last value on this branch, gives "1024 KB". A negative size counts as 0.
  if (bytes < 1024 * 1024) return QString::number((qMax<qint64>(bytes, 0) + 1023) / 1024) + QStringLiteral(" KB");
  return decimalComma(double(bytes) / (1024.0 * 1024.0)) + QStringLiteral(" MB");
}

QString formatByteSize(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < 1024 * 1024) return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
  // Rounding to whole tenths first settles the halves: 1310720 bytes are 12.5 tenths, which round
  // to 13 and print as "1,3 MB".
  const double tenths = std::round(double(bytes) * 10.0 / (1024.0 * 1024.0));
  return decimalComma(tenths / 10.0) + QStringLiteral(" MB");
}

QSize minimumUploadSize(const EmulatorGamesInfo& info) {
  // A plan whose largest side is below 96 keeps 96 (qBound would take the maximum then).
  const auto side = [](int wanted, int largest) { return qMax(96, qMin(wanted, largest)); };
  // A plan of 240 × 320 lowers the minimum to 240 × 320; one of 800 × 800 leaves it at 330 × 350.
  return QSize(side(330, info.maxScreenWidth), side(350, info.maxScreenHeight));
}

std::optional<QString> uploadProblem(std::optional<qint64> fileBytes, const QString& name, const QString& width,
                                     const QString& height, const EmulatorGamesInfo& info) {
  // The checks follow the order in which the form is filled, and only the first problem is told:
  // file, its size, the name, then the screen.
  if (!fileBytes) return QStringLiteral("Chọn File Game .jar");
  if (*fileBytes > kMaxUploadBytes) return QStringLiteral("File Quá Lớn — Tối Đa 50MB");
  if (name.trimmed().isEmpty()) return QStringLiteral("Nhập Tên Phiên Bản");
  const QSize least = minimumUploadSize(info);
  bool widthOk = false;
  bool heightOk = false;
  // Text that is no int leaves its flag false and ends at the minimum-size text below, like a
  // number that is too small.
  const int w = width.toInt(&widthOk);
  const int h = height.toInt(&heightOk);
  if (widthOk && heightOk && w >= least.width() && h >= least.height()) {
    // Both limits are inclusive. A plan side of 80 still has a minimum of 96, so no size passes
    // there: 96 is told to exceed the plan, 95 to be too small.
    if (w <= info.maxScreenWidth && h <= info.maxScreenHeight) return std::nullopt;
    return QStringLiteral("Vượt Màn Tối Đa %1×%2 Của Gói").arg(info.maxScreenWidth).arg(info.maxScreenHeight);
  }
  return QStringLiteral("Màn Hình Tối Thiểu %1×%2").arg(least.width()).arg(least.height());
}

QString fileTooLargeText(qint64 bytes) {
  return QStringLiteral("File Quá Lớn (") + fileSizeText(bytes) + QStringLiteral(") — Tối Đa ") +
         QString::number(kMaxUploadMegabytes) + QStringLiteral("MB");
}

QString versionNameFromFile(const QString& fileName) {
  QString name = fileName;
  // The ending goes before the cut, so it does not use up any of the 64 characters. "Game.JAR"
  // gives "Game", and a file named just ".jar" gives an empty name.
  if (name.endsWith(QLatin1String(".jar"), Qt::CaseInsensitive)) name.chop(4);
  return name.left(kMaxVersionNameLength);
}

QString uploadFailureText(const AccountException& error) {
  QStringList parts;
  const auto width = error.fields().constFind(QStringLiteral("screenWidth"));
  if (width != error.fields().constEnd()) parts << QStringLiteral("Rộng: ") + *width;
  const auto height = error.fields().constFind(QStringLiteral("screenHeight"));
  if (height != error.fields().constEnd()) parts << QStringLiteral("Cao: ") + *height;
  // The service's general message is used only when neither screen side has a message of its own.
  return titleCase(parts.isEmpty() ? error.message() : parts.join(QStringLiteral(" · ")));
}

ReviewState reviewStateOf(const QString& status) {
  if (status == QLatin1String("PENDING")) return {QStringLiteral("Chờ Duyệt"), 0xFFF59E0B};
  if (status == QLatin1String("REJECTED")) return {QStringLiteral("Bị Từ Chối"), 0xFFDC2626};
  // Whatever is neither of the two states above, an unknown or empty status included, reads as
  // approved. The comparison is case-sensitive.
  return {QStringLiteral("Đã Duyệt"), 0xFF16A34A};
}

QString versionDetailText(const GameVersion& version) {
  QStringList parts;
  if (version.fileName) parts << *version.fileName;
  if (version.size > 0) parts << fileSizeText(version.size);
  // The screen is added unconditionally, so the line is not empty even when all else is absent.
  parts << QStringLiteral("%1×%2").arg(version.screenWidth).arg(version.screenHeight);
  if (version.midletVersion) parts << *version.midletVersion;
  return parts.join(QStringLiteral(" · "));
}

QFuture<PickedUpload> readPickedUpload(PickedJarFile file) {
  // Bytes already in memory are handed on without a read, even above the limit; their size tells
  // the form.
  if (file.bytes) co_return PickedUpload{file.name, file.bytes->size(), file.bytes};
  const std::optional<QString> local = file.record ? file.record : file.path;
  if (local) {
    const QFileInfo info(*local);
    // Only a regular file is judged by its size here. A missing file or another kind of source
    // goes on to the reader, which reports its own failure.
    if (info.isFile() && info.size() > kMaxUploadBytes) co_return PickedUpload{file.name, info.size(), std::nullopt};
  }
  QFuture<QByteArray> read = readPickedBytes(file);
  const QByteArray bytes = co_await read;
  co_return PickedUpload{file.name, bytes.size(), bytes};
}

PickedFormChange formAfterPick(qint64 fileBytes, const QString& fileName, const QString& currentName) {
  PickedFormChange change;
  if (fileBytes > kMaxUploadBytes) change.errorText = fileTooLargeText(fileBytes);
  // The name is filled in even when the file is too large. A name the user typed stays exactly as
  // it is, outer spaces included.
  change.name = currentName.trimmed().isEmpty() ? versionNameFromFile(fileName) : currentName;
  return change;
}
