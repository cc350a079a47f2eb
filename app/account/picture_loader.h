// Pictures that lie outside the service's API: avatars and community logos at site paths
// ("/uploads/avatar-1.png") or on other hosts. Each is one plain GET: no token, no device
// headers, no cookies, redirects not followed; through the process's TLS trust (the trust of
// the API client, which waits for the trust store to be complete); the answer bounded in size
// and the whole request in time. The API's own images keep going through
// ApiClient::fetchImage, which adds the token. UI thread only.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

struct PictureLoaderLimits {
  // A longer answer (announced or received) is no picture.
  qint64 maxBytes = 4 * 1024 * 1024;
  // From the request to the last byte of the answer.
  int timeoutMs = 15000;
};

class PictureLoader final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PictureLoader)

 public:
  // tls gives the configuration of each request; it is called once the process's trust store
  // is complete.
  PictureLoader(std::function<QSslConfiguration()> tls, QString userAgent, PictureLoaderLimits limits = {},
                QObject* parent = nullptr);
  ~PictureLoader() override;

  // The bytes of the picture at an absolute http or https address. Fails (AppError) at once,
  // without a request, for any other address; after the request for a transport failure, a
  // status outside 200-299 (redirects included), an empty or too long answer, and the time-out.
  QFuture<QByteArray> load(QString url);

 private:
  QFuture<QByteArray> transfer(QString url);

  std::function<QSslConfiguration()> m_tls;
  QString m_userAgent;
  PictureLoaderLimits m_limits;
  QNetworkAccessManager* m_network;
};

// The path below the API base of an image address, resolved as ApiClient::fetchImage resolves
// it (relative addresses against the base); none when the address lies elsewhere, so that only
// API images are fetched with the token.
std::optional<QString> apiImagePath(const QString& baseUrl, const QString& url);
