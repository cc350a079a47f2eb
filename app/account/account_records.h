// The records of the account service: what its answers carry (read from the envelope's data),
// what account.json caches and what the secure storage keeps (the token pair). Readers are
// lenient by one pattern: a required identifier decides whether a record exists at all (none
// otherwise), optional values fall back to their defaults, and a few fields are strict: a value
// of another JSON type there fails the reader with a RecordError (not an AccountException, so
// screens show it with the generic text). Dates that do not parse are none.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>

#include "base/json_file_store.h"
#include "base/timestamp.h"

struct AccountUser {
  QString id;
  QString username;
  std::optional<QString> displayName;
  std::optional<QString> email;
  std::optional<QString> avatarUrl;
  std::optional<bool> hasPassword;
  std::optional<QString> phone;
  std::optional<QString> birthDate;  // the service's text, as it was sent
  std::optional<QString> gender;
  std::optional<QString> address;
  std::optional<bool> emailVerified;
  std::optional<QString> deviceLockMac;
  std::optional<QString> deviceLockName;
  std::optional<bool> twoFactorEnabled;

  // None unless id and username are texts; throws RecordError for a strict field of another type.
  static std::optional<AccountUser> fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const AccountUser&) const = default;
};

// The display name trimmed when that is not empty, else the user name.
QString displayLabel(const AccountUser& user);

struct AuthTokens {
  QString accessToken;
  Timestamp accessExpiresAt;
  QString refreshToken;

  // None unless both tokens are texts; an expiry that does not parse is 1 January 2000, local.
  static std::optional<AuthTokens> fromJson(const Json& value);
  Json toJson() const;
  // Less than 30 s left at now.
  bool isExpiring(Timestamp now) const;
  bool operator==(const AuthTokens&) const = default;
};

struct LoginResult {
  AccountUser user;
  AuthTokens tokens;

  // Throws TwoFactorRequired for a two-factor challenge, BAD_RESPONSE without a user or tokens.
  // The access token expires accessTtlSec (900 unless an integer is given) after now.
  static LoginResult fromJson(const Json& value, Timestamp now);
};

struct CommunityLink {
  QString name = QStringLiteral("Cộng Đồng");
  QString url;
  std::optional<QString> logoUrl;

  Json toJson() const;
  bool operator==(const CommunityLink&) const = default;
};

struct WindowsUpdateInfo {
  int latestBuild = 0;
  int minBuild = 0;
  QString downloadUrl;
  QString sha256;
  QString notes;

  // None unless an object; throws RecordError when a build is neither a number nor null.
  static std::optional<WindowsUpdateInfo> fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const WindowsUpdateInfo&) const = default;
};

struct AppConfig {
  bool maintenance = false;
  QString maintenanceMessage;
  QString notice;
  std::optional<QString> noticeIcon;
  QString supportUrl;
  std::optional<bool> allowRegistration;
  std::optional<bool> requireEmailVerification;
  std::optional<QList<CommunityLink>> community;
  std::optional<WindowsUpdateInfo> windowsUpdate;

  // None unless an object (callers then keep or use the default configuration).
  static std::optional<AppConfig> fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const AppConfig&) const = default;
};

// The links of a configuration's "community": absent or null gives none, one value that is not
// a list counts as a list of it, entries without a usable "url" are skipped.
std::optional<QList<CommunityLink>> readCommunityLinks(const Json* value);

struct AccountNotification {
  QString id;
  QString type;
  QString title;
  QString message;
  std::optional<QString> link;
  std::optional<Timestamp> readAt;  // none: unread
  Timestamp createdAt;
  // False when the service's createdAt did not read (createdAt is then the time of reading).
  bool createdAtKnown = true;

  // None unless id is a text; a createdAt that does not parse is now.
  static std::optional<AccountNotification> fromJson(const Json& value, Timestamp now);
};

struct NotificationPage {
  QList<AccountNotification> items;
  int unreadCount = 0;

  // From the envelope's data (a list) and its top-level meta.
  static NotificationPage fromEnvelope(const Json& data, const Json& meta, Timestamp now);
};

struct UserSession {
  QString id;
  QString userAgent;
  std::optional<QString> ip;
  std::optional<Timestamp> lastUsedAt;
  bool current = false;
  bool active = true;
  std::optional<Timestamp> revokedAt;
  std::optional<QString> revokedReason;
  std::optional<QString> endLabel;
  std::optional<Timestamp> endedAt;
  std::optional<QString> deviceName;

  static std::optional<UserSession> fromJson(const Json& value);
};

struct AuthProviders {
  bool googleEnabled = false;
  std::optional<QString> googleClientId;
  bool appleEnabled = false;

  static AuthProviders fromJson(const Json& value);
};

struct TwoFactorSetup {
  QString secret;
  QString account;
  std::optional<QByteArray> qrImage;  // PNG

  static std::optional<TwoFactorSetup> fromJson(const Json& value);
};

struct DesktopLoginStart {
  QString url;
  QString verifier;
  int expiresInSeconds = 600;

  static std::optional<DesktopLoginStart> fromJson(const Json& value);
};

struct DeleteAccountCheck {
  QList<QString> blockers;
  bool needsPassword = true;

  // Throws RecordError when "blockers" is there but not a list.
  static DeleteAccountCheck fromJson(const Json& value);
};

struct OtpSent {
  int resendAfterSeconds = 60;

  // Throws RecordError when "expiresInSeconds" is neither an integer nor null.
  static OtpSent fromJson(const Json& value);
};

// The text form of a JSON value: a text as it is, a number in digits, true as "true"; "" for
// null (and an absent key).
QString jsonTextForm(const Json* value);

// The most UTF-8 bytes kept of a text the pages show as a block (the configuration's notice and
// maintenance message, a notification's title and message): a few screens of text.
inline constexpr qsizetype kMaxShownTextBytes = 4096;
// utf8 when it has at most maxBytes, else its start cut at a character boundary and "…", the
// whole at most maxBytes long.
QString cutUtf8Text(std::string_view utf8, qsizetype maxBytes);
