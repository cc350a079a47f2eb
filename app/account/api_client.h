// The one client of a process to the service's web API. It builds each URL as the base URL
// followed by the path, adds the user agent and the device headers, sends a JSON or multipart
// body, bounds every step by its own timer (the connection limit and the waits for the
// connection, the answer's head and its body), maps transport failures to AccountExceptions
// with fixed texts, and reads the service's envelope. It never retries: the one retry after a
// 401 belongs to the account controller. UI thread only.
//
// Secrets: the bearer token goes into the request's header and nowhere else; nothing here logs
// a request. Certificates are always checked, against the system's roots and the extra CA
// certificates of the configuration (the trust path of VQX_API_CA_FILE); redirects are never
// followed. Answers are held in memory up to a limit, so a broken peer cannot exhaust it.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "account/account_records.h"
#include "account/device_identity.h"
#include "base/json_file_store.h"

class QNetworkAccessManager;

struct ApiClientConfig {
  QString baseUrl;    // the API root: https, path "/api", no trailing slash
  QString userAgent;  // apiUserAgent(...)
  int connectTimeoutMs = 10000;   // the pool's limit for a connection to be made
  int openTimeoutMs = 20000;      // the wait for the request to open on a connection
  int responseTimeoutMs = 20000;  // the wait for the answer's status and headers
  int readTimeoutMs = 20000;      // the wait for the whole body, unless a request gives its own
  // Trusted besides the system's roots (a private CA of a test or staging service).
  QList<QSslCertificate> extraCaCertificates;
  // The lookup behind the device headers; without it no device header is sent.
  std::function<QFuture<DeviceIdentity>()> deviceIdentity;
  // The clock that sign-in answers count the access lifetime from.
  std::function<Timestamp()> now;
};

struct ApiResponse {
  int status = 0;
  QByteArray body;
};

// The whole bytes of a multipart/form-data body and its content type.
struct MultipartBody {
  QByteArray bytes;
  QString contentType;  // "multipart/form-data; boundary=<boundary>"
};

// The most bytes of an answer taken into memory unless a request gives its own limit.
inline constexpr qint64 kMaxAnswerBytes = 32 * 1024 * 1024;

struct ApiSendOptions {
  std::optional<Json> jsonBody;
  std::optional<MultipartBody> multipart;
  // The wait for the body once the head came; 0: the client's.
  int readTimeoutMs = 0;
  // A longer answer (announced or received) fails with the code "TOO_LARGE" and this message
  // (the generic bad-answer text when none is given).
  qint64 maxBodyBytes = kMaxAnswerBytes;
  std::optional<QString> tooLargeMessage;
};

// The envelope's data and, for list pages, its meta.
struct ApiEnvelope {
  Json data;
  Json meta;
};

class ApiClient final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ApiClient)

 public:
  explicit ApiClient(ApiClientConfig config, QObject* parent = nullptr);
  ~ApiClient() override;
  const ApiClientConfig& config() const { return m_config; }
  const QString& baseUrl() const { return m_config.baseUrl; }
  Timestamp now() const;
  // The TLS settings of every request (system roots plus the extra CA certificates), for the
  // other connections to the service (the remote screen's WebSocket); waits for the process's
  // trust store to be complete (base/tls_trust.h).
  QSslConfiguration tlsConfiguration() const;

  // (status, body) of any answer; transport failures become AccountException "NETWORK".
  QFuture<ApiResponse> send(QString method, QString path, QString accept, std::optional<QString> bearer,
                            ApiSendOptions options = {});
  // The envelope's data; other answers become AccountException through parseApiEnvelope.
  QFuture<Json> requestJson(QString method, QString path, std::optional<Json> body = std::nullopt,
                            std::optional<QString> bearer = std::nullopt);
  // The same with the envelope's meta.
  QFuture<ApiEnvelope> requestEnvelope(QString method, QString path, std::optional<Json> body = std::nullopt,
                                       std::optional<QString> bearer = std::nullopt);
  // An image under the base URL; none for images elsewhere (never fetched), 404 and any answer
  // without bytes; AUTH_UNAUTHENTICATED for 401, so that the caller refreshes the token.
  QFuture<std::optional<QByteArray>> fetchImage(std::optional<QString> bearer, QString url);

  // The "X-Device-Mac" value, looked up once (a failure keeps nothing: the next call tries
  // again); also fills deviceNameHeader.
  QFuture<std::optional<QString>> deviceMac();
  const std::optional<QString>& deviceNameHeader() const { return m_deviceName; }

  // Sign-in and recovery (no token).
  QFuture<LoginResult> login(QString identifier, QString password);
  QFuture<LoginResult> verifyTwoFactor(QString twoFactorToken, QString code);
  QFuture<LoginResult> refresh(QString refreshToken);
  // Never fails with an AccountException.
  QFuture<void> logout(QString refreshToken);
  QFuture<LoginResult> registerAccount(QString displayName, QString username, std::optional<QString> email,
                                       QString password, std::optional<QString> otp);
  QFuture<OtpSent> sendRegisterOtp(QString email);
  QFuture<OtpSent> forgotPassword(QString email);
  QFuture<QString> verifyResetOtp(QString email, QString otp);
  QFuture<void> resetPassword(QString resetToken, QString password);
  QFuture<std::optional<QString>> sendUnlockOtp(QString identifier);
  QFuture<void> unlockDevice(QString identifier, QString otp);
  QFuture<AuthProviders> getAuthProviders();
  QFuture<DesktopLoginStart> startDesktopLogin(QString provider, int port);
  QFuture<LoginResult> exchangeDesktopGrant(QString grant, QString verifier);

  // Application data.
  QFuture<AppConfig> getConfig();
  QFuture<AccountUser> getMe(QString token);
  QFuture<DeleteAccountCheck> getDeleteCheck(QString token);
  QFuture<void> deleteAccount(QString token, std::optional<QString> password);
  QFuture<QString> createWebLink(QString token, QString path);
  QFuture<TwoFactorSetup> setupTwoFactor(QString token);
  QFuture<void> enableTwoFactor(QString token, QString code);
  QFuture<void> disableTwoFactor(QString token, QString code);
  QFuture<void> enableDeviceLock(QString token, QString mac, QString name);
  QFuture<void> disableDeviceLock(QString token);

  // Profile, e-mail and sessions.
  QFuture<void> changePassword(QString token, QString currentPassword, QString newPassword, QString confirmPassword);
  QFuture<AccountUser> updateProfile(QString token, std::optional<QString> displayName, std::optional<QString> phone,
                                     std::optional<QString> birthDate, std::optional<QString> gender,
                                     std::optional<QString> address);
  QFuture<QString> uploadAvatar(QString token, QByteArray image, QString fileName);
  QFuture<bool> sendEmailOtp(QString token, std::optional<QString> email);
  QFuture<void> verifyEmail(QString token, QString otp, std::optional<QString> email);
  QFuture<QList<UserSession>> getSessions(QString token);
  QFuture<void> revokeSession(QString token, QString sessionId);

  // Notifications.
  QFuture<NotificationPage> getNotifications(QString token, int pageSize = 30);
  QFuture<int> getUnreadCount(QString token);
  QFuture<void> markNotificationRead(QString token, QString id);
  QFuture<void> markAllNotificationsRead(QString token);

 private:
  QFuture<ApiResponse> transfer(QString method, QString path, QString accept, std::optional<QString> bearer,
                                ApiSendOptions options);
  QFuture<void> requestNothing(QString method, QString path, std::optional<Json> body, std::optional<QString> bearer);

  ApiClientConfig m_config;
  QNetworkAccessManager* m_network;
  std::optional<QString> m_deviceMac;
  std::optional<QString> m_deviceName;
};

// The envelope's data for an answer of 200-299 whose "success" is true; otherwise throws the
// AccountException of its "error" object, or "HTTP_<status>" without one.
Json parseApiEnvelope(int status, const QString& body);
ApiEnvelope parseApiEnvelopeWithMeta(int status, const QString& body);

// How long the answer's head may take: 20 s, plus 1 s for every whole 64 KiB of a multipart body.
int responseWaitMs(int baseMs, std::optional<qint64> multipartBytes);

// A multipart/form-data body of one file part: the boundary "vqx" + the time in microseconds.
MultipartBody multipartFileBody(const QString& fieldName, const QString& fileName, const QString& contentType,
                                const QByteArray& bytes, Timestamp now);
// The same with text parts (key, value) before the file part, in their order. The file name
// loses control characters (CR and LF among them) and double quotes, so that it cannot end
// its header or add one.
MultipartBody multipartFormBody(const QList<std::pair<QString, QString>>& textParts, const QString& fieldName,
                                const QString& fileName, const QString& contentType, const QByteArray& bytes,
                                Timestamp now);

// "Kavrilo/<version> (<system>; <system version>)".
QString apiUserAgent(const QString& version, const QString& system, const QString& systemVersion);
