// The game versions of the cloud service: the list of the versions that tabs may run with the
// user's own uploads, the upload of a .jar of the user's own and the deletion of one, each as a
// request of the account's API client with the given access token or through the account
// controller's authorised calls; and the rules of the upload form (the size limit, the smallest
// and largest screen, the name taken from the file, the texts of sizes and of failures).
#pragma once

#include <QFuture>
#include <QSize>
#include <QString>

#include <optional>

#include "account/api_client.h"
#include "cloud/cloud_records.h"

class AccountController;
class AccountException;

// The largest .jar the service takes: 50 MiB (exactly this many bytes pass).
inline constexpr qint64 kMaxUploadBytes = 50 * 1024 * 1024;
inline constexpr int kMaxUploadMegabytes = 50;
inline constexpr int kMaxVersionNameLength = 64;
inline constexpr int kMaxVersionNoteLength = 500;

// GET /v1/client/emulator-games.
QFuture<EmulatorGamesInfo> getEmulatorGames(ApiClient& api, QString accessToken);
// DELETE /v1/client/emulator-games/<id>; the answer's data is not used.
QFuture<void> deleteGameVersion(ApiClient& api, QString accessToken, QString versionId);
// The multipart POST /v1/client/emulator-games; an answer whose data is no version fails with
// "BAD_RESPONSE".
QFuture<GameVersion> uploadGameVersion(ApiClient& api, QString accessToken, QByteArray fileBytes, QString fileName,
                                       QString name, QString note, int screenHeight, int screenWidth);

// The same through the account's authorised calls.
QFuture<EmulatorGamesInfo> loadEmulatorGames(AccountController& account);
QFuture<void> deleteGameVersion(AccountController& account, QString versionId);
QFuture<GameVersion> uploadGameVersion(AccountController& account, QByteArray fileBytes, QString fileName,
                                       QString name, QString note, int screenHeight, int screenWidth);

// The upload's body: the trimmed name, the trimmed note when not empty, the width and height,
// then the file as application/java-archive.
MultipartBody gameVersionBody(const QByteArray& fileBytes, const QString& fileName, const QString& name,
                              const QString& note, int screenHeight, int screenWidth, Timestamp now);

// Below 1 MiB the kilobytes rounded up ("0 KB", "2 KB"), from there the megabytes with one
// decimal and a decimal comma ("1,5 MB").
QString fileSizeText(qint64 bytes);
// As fileSizeText, but bytes below 1 KiB are counted in bytes ("1023 B") and the megabytes
// are rounded to the nearest tenth.
QString formatByteSize(qint64 bytes);

// The smallest screen of an upload: 330 × 350, each side clamped to 96 .. the plan's largest.
QSize minimumUploadSize(const EmulatorGamesInfo& info);

// The first problem of the upload form, or none. fileBytes is the size of the chosen file
// (none while no file is chosen).
std::optional<QString> uploadProblem(std::optional<qint64> fileBytes, const QString& name, const QString& width,
                                     const QString& height, const EmulatorGamesInfo& info);

// "File Quá Lớn (<size>) — Tối Đa 50MB".
QString fileTooLargeText(qint64 bytes);

// The version name taken from a chosen file: its name without a final ".jar" in any letter
// case, cut to 64 characters.
QString versionNameFromFile(const QString& fileName);

// The banner text of a failed upload: the service's messages for the screen sides ("Rộng: …",
// "Cao: …", joined by " · "), else its message; in Title Case.
QString uploadFailureText(const AccountException& error);

// The review state of a version: its label and its colour (ARGB).
struct ReviewState {
  QString label;
  unsigned colour = 0;
};
ReviewState reviewStateOf(const QString& status);

// The detail line of a version card: the file name, the size (when above 0), the screen and the
// MIDlet's version, those present, joined by " · ".
QString versionDetailText(const GameVersion& version);

struct PickedJarFile;

// A file chosen for upload: its name, its size and its bytes. A local file known to be larger
// than the limit is not read (bytes none), so that a huge file never sits in memory whole.
struct PickedUpload {
  QString fileName;
  qint64 size = 0;
  std::optional<QByteArray> bytes;
};
// A read failure is the reader's error.
QFuture<PickedUpload> readPickedUpload(PickedJarFile file);

// What choosing a file does to the form: the error text (the too-large text or none) and the
// name field (filled from the file only while it is blank).
struct PickedFormChange {
  std::optional<QString> errorText;
  QString name;
};
PickedFormChange formAfterPick(qint64 fileBytes, const QString& fileName, const QString& currentName);
