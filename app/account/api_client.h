// The one client of a process to the service's API: base URL, user agent, time-outs and the
// device headers. The services wiring configures it once; the account controller sends every
// request through it. UI thread only. The bearer token goes into the request's header and
// nowhere else: nothing here logs a request's headers.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QNetworkAccessManager;

struct ApiClientConfig {
  QString baseUrl;
  QString userAgent;
  int requestTimeoutMs = 20000;
  int connectTimeoutMs = 10000;
  // The device headers of each request (from the device identity).
  std::function<QFuture<QHash<QString, QString>>()> deviceHeaders;
};

struct ApiResponse {
  int status = 0;
  QByteArray body;
};

struct ApiSendOptions {
  std::optional<nlohmann::json> jsonBody;
  // The limit for reading the body once the headers came; 0: the client's request time-out.
  int readTimeoutMs = 0;
  // The most body bytes taken into memory; a longer answer (announced or received) fails with
  // the code "TOO_LARGE". Negative: no limit.
  qint64 maxBodyBytes = -1;
};

class ApiClient final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ApiClient)

 public:
  explicit ApiClient(ApiClientConfig config, QObject* parent = nullptr);
  ~ApiClient() override;
  const ApiClientConfig& config() const { return m_config; }

  // (status, body) of any answer; transport failures become AccountException "NETWORK".
  QFuture<ApiResponse> send(QString method, QString path, QString accept, std::optional<QString> bearer,
                            ApiSendOptions options = {});
  // The envelope's data; other answers become AccountException through parseApiEnvelope.
  QFuture<nlohmann::json> requestJson(QString method, QString path, std::optional<QString> bearer,
                                      std::optional<nlohmann::json> body = std::nullopt);

 private:
  QFuture<ApiResponse> transfer(QString method, QString path, QString accept, std::optional<QString> bearer,
                                ApiSendOptions options, QHash<QString, QString> deviceHeaders);

  ApiClientConfig m_config;
  QNetworkAccessManager* m_network;
};

// The envelope's data for an answer of 200-299 whose "success" is true; otherwise throws the
// AccountException of its "error" object, or "HTTP_<status>" without one.
nlohmann::json parseApiEnvelope(int status, const QString& body);

// "Kavrilo/<version> (<system>; <system version>)".
QString apiUserAgent(const QString& version, const QString& system, const QString& systemVersion);
