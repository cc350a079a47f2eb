// The rules of the profile, e-mail verification and security pages that need no widgets: whether
// the e-mail counts as verified, the address a code request names, the send button's label,
// the six-digit code check, the authenticator key for display, the avatar file checks, the QR
// picture of a two-factor setup and the device-lock subtitle.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

#include "account/account_records.h"

// The largest avatar file the service takes (2 MiB; exactly that is accepted).
inline constexpr qint64 kMaxAvatarBytes = 2 * 1024 * 1024;
// A QR picture of a setup is a few kilobytes; anything far larger is not one.
inline constexpr qint64 kMaxQrImageBytes = 512 * 1024;

// True only for a verified flag with a non-empty address.
bool hasVerifiedEmail(const std::optional<AccountUser>& user);

// The e-mail field's text trimmed and lower-cased.
QString normalisedEmail(const QString& typed);
// None when the typed address is the account's own in any letter case (the service then uses
// the account's address), else the normalised address.
std::optional<QString> emailForRequest(const QString& typed, const std::optional<AccountUser>& user);
// The local check of an address before a code is sent: an "@" and a ".".
bool hasEmailMarks(const QString& normalised);
// "Đang Gửi…", "Gửi Lại (n)", "Gửi Lại" or "Gửi Mã".
QString emailSendLabel(bool sending, int countdown, bool codeSent);

// The code without any whitespace; a valid one is exactly six digits 0-9.
QString codeWithoutBlanks(const QString& typed);
bool isValidTwoFactorCode(const QString& typed);

// The key in groups of four characters joined by single blanks.
QString groupSecretKey(const QString& secret);

// Why an avatar file is not sent: none when it may be uploaded.
enum class AvatarRefusal { TooLarge, NotAnImage };
std::optional<AvatarRefusal> avatarRefusal(const QByteArray& bytes);
QString avatarRefusalText(AvatarRefusal refusal);

// The setup's QR picture when its bytes are a PNG of sane size; a null image otherwise.
QImage qrPicture(const std::optional<QByteArray>& png);

// The device-lock row: on while a lock is set; its subtitle names the other PC that holds it.
bool deviceLockOn(const std::optional<AccountUser>& user);
QString deviceLockSubtitle(const std::optional<AccountUser>& user, bool lockedToThisDevice);
