// The one client of a process to the service's API: base URL, user agent, time-outs and the
// device headers. The services wiring configures it once; the account controller sends every
// request through it.
#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

struct ApiClientConfig {
  QString baseUrl;
  QString userAgent;
  int requestTimeoutMs = 20000;
  int connectTimeoutMs = 10000;
  // The device headers of each request (from the device identity).
  std::function<QFuture<QHash<QString, QString>>()> deviceHeaders;
};

class ApiClient final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ApiClient)

 public:
  explicit ApiClient(ApiClientConfig config, QObject* parent = nullptr) : QObject(parent), m_config(std::move(config)) {}
  const ApiClientConfig& config() const { return m_config; }

 private:
  ApiClientConfig m_config;
};

// "Kavrilo/<version> (<system>; <system version>)".
QString apiUserAgent(const QString& version, const QString& system, const QString& systemVersion);
