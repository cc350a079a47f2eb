/*
 * Answers the profile and security pages' questions from the account record and the user's input,
 * without keeping state. Typed e-mails and codes are normalised before they are compared or
 * checked. Pictures pass a size limit and a signature test before the costlier decoding, so
 * oversized or foreign data never reaches the decoder.
 */
#include "account/profile_rules.h"

#include "base/image_decode.h"

bool hasVerifiedEmail(const std::optional<AccountUser>& user) {
  return user && user->emailVerified == true && user->email && !user->email->isEmpty();
}

QString normalisedEmail(const QString& typed) { return typed.trimmed().toLower(); }

std::optional<QString> emailForRequest(const QString& typed, const std::optional<AccountUser>& user) {
  const QString address = normalisedEmail(typed);
  // Empty when no address is known, so a blank field then also compares equal and yields none.
  const QString own = user && user->email ? user->email->toLower() : QString();
  if (address == own) return std::nullopt;
  return address;
}

bool hasEmailMarks(const QString& normalised) {
  return normalised.contains(QLatin1Char('@')) && normalised.contains(QLatin1Char('.'));
}

QString emailSendLabel(bool sending, int countdown, bool codeSent) {
  // Sending hides a running countdown, and a countdown hides the plain labels.
  if (sending) return QStringLiteral("Đang Gửi…");
  if (countdown > 0) return QStringLiteral("Gửi Lại (") + QString::number(countdown) + QLatin1Char(')');
  return codeSent ? QStringLiteral("Gửi Lại") : QStringLiteral("Gửi Mã");
}

QString codeWithoutBlanks(const QString& typed) {
  QString out;
  out.reserve(typed.size());
  for (const QChar c : typed)
    if (!c.isSpace()) out += c;
  return out;
}

bool isValidTwoFactorCode(const QString& typed) {
  // "123 456" passes, so the text to send is the result of codeWithoutBlanks, not the typed one.
  const QString code = codeWithoutBlanks(typed);
  if (code.size() != 6) return false;
  // A plain range test, because QChar::isDigit would also accept the digits of other scripts.
  for (const QChar c : code)
    if (c < u'0' || c > u'9') return false;
  return true;
}

QString groupSecretKey(const QString& secret) {
  QString out;
  // mid() stops at the end of the text, so the last group may be shorter: "ABCDEFGHIJ" becomes
  // "ABCD EFGH IJ".
  for (qsizetype i = 0; i < secret.size(); i += 4) {
    if (i > 0) out += QLatin1Char(' ');
    out += secret.mid(i, 4);
  }
  return out;
}

namespace profilerules {

bool startsWith(const QByteArray& bytes, const char* magic, qsizetype length, qsizetype at = 0) {
  // The size test covers short files; fromRawData wraps the literal without copying it.
  return bytes.size() >= at + length && bytes.mid(at, length) == QByteArray::fromRawData(magic, length);
}

bool isPng(const QByteArray& b) { return startsWith(b, "\x89PNG\r\n\x1a\n", 8); }
bool isJpeg(const QByteArray& b) { return startsWith(b, "\xFF\xD8\xFF", 3); }
// A RIFF container holds its size in bytes 4 to 7 and its format name from byte 8, so "RIFF" alone
// would also match WAV or AVI.
bool isWebp(const QByteArray& b) { return startsWith(b, "RIFF", 4) && startsWith(b, "WEBP", 4, 8); }

}  // namespace profilerules

using profilerules::isJpeg;
using profilerules::isPng;
using profilerules::isWebp;

std::optional<AvatarRefusal> avatarRefusal(const QByteArray& bytes) {
  if (bytes.size() > kMaxAvatarBytes) return AvatarRefusal::TooLarge;
  // The service would refuse these after the whole upload; the picture must be one of the
  // offered kinds and decode here (WebP through Qt's WebP reader, qt6-image-formats-plugins).
  if ((isPng(bytes) || isJpeg(bytes) || isWebp(bytes)) && !decodeImageChecked(bytes).isNull()) return std::nullopt;
  // Reached both for an unknown signature and for a known one whose data does not decode.
  return AvatarRefusal::NotAnImage;
}

QString avatarRefusalText(AvatarRefusal refusal) {
  return refusal == AvatarRefusal::TooLarge ? QStringLiteral("Ảnh Tối Đa 2MB — Chọn Ảnh Nhỏ Hơn")
                                            : QStringLiteral("Ảnh Không Đọc Được — Chọn Ảnh PNG, JPG Hoặc WEBP");
}

QImage qrPicture(const std::optional<QByteArray>& png) {
  if (!png || png->size() > kMaxQrImageBytes || !isPng(*png)) return {};
  // A QR code needs no more than about a thousand pixels a side.
  return decodeImageChecked(*png, qint64(2048) * 2048);
}

// The presence of the MAC value is the lock; its text is not looked at.
bool deviceLockOn(const std::optional<AccountUser>& user) { return user && user->deviceLockMac.has_value(); }

QString deviceLockSubtitle(const std::optional<AccountUser>& user, bool lockedToThisDevice) {
  // An absent user leaves here too, which is why the line below may read the user unchecked.
  if (!deviceLockOn(user) || lockedToThisDevice) return QStringLiteral("Chỉ Vào Được App Ở Máy Này");
  return QStringLiteral("Đang Khóa Vào ") + user->deviceLockName.value_or(QStringLiteral("Máy Khác"));
}
