#include "account/api_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "account/account_exception.h"
#include "library/coroutine.h"

namespace {

// Qt reports an answer with an error status as an error too; those answers are complete.
bool answeredInFull(QNetworkReply::NetworkError error) {
  const int code = int(error);
  return error == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

}  // namespace

ApiClient::ApiClient(ApiClientConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_network(new QNetworkAccessManager(this)) {}

ApiClient::~ApiClient() = default;

QFuture<ApiResponse> ApiClient::send(QString method, QString path, QString accept, std::optional<QString> bearer,
                                     ApiSendOptions options) {
  QHash<QString, QString> headers;
  if (m_config.deviceHeaders) {
    // A failure only leaves the device headers out.
    try {
      QFuture<QHash<QString, QString>> lookup = m_config.deviceHeaders();
      headers = co_await lookup;
    } catch (const std::exception&) {
    }
  }
  QFuture<ApiResponse> reply = transfer(std::move(method), std::move(path), std::move(accept), std::move(bearer),
                                        std::move(options), std::move(headers));
  co_return co_await reply;
}

QFuture<ApiResponse> ApiClient::transfer(QString method, QString path, QString accept, std::optional<QString> bearer,
                                         ApiSendOptions options, QHash<QString, QString> deviceHeaders) {
  QNetworkRequest request(QUrl(m_config.baseUrl + path));
  request.setRawHeader("User-Agent", m_config.userAgent.toUtf8());
  request.setRawHeader("Accept", accept.toUtf8());
  for (auto it = deviceHeaders.cbegin(); it != deviceHeaders.cend(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  if (bearer) request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
  QByteArray body;
  if (options.jsonBody) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
    body = QByteArray::fromStdString(options.jsonBody->dump());
  }
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

  auto promise = std::make_shared<QPromise<ApiResponse>>();
  promise->start();
  QFuture<ApiResponse> future = promise->future();
  QNetworkReply* reply = options.jsonBody ? m_network->sendCustomRequest(request, method.toUtf8(), body)
                                          : m_network->sendCustomRequest(request, method.toUtf8());
  struct State {
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
  };
  auto state = std::make_shared<State>();
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  const int readTimeout = options.readTimeoutMs > 0 ? options.readTimeoutMs : m_config.requestTimeoutMs;
  const qint64 maxBytes = options.maxBodyBytes;
  connect(timer, &QTimer::timeout, reply, [reply, state] {
    state->timedOut = true;
    reply->abort();
  });
  timer->start(m_config.requestTimeoutMs);
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, timer, readTimeout, maxBytes] {
    timer->start(readTimeout);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (maxBytes >= 0 && length.isValid() && length.toLongLong() > maxBytes) {
      state->tooLarge = true;
      reply->abort();
    }
  });
  // The body is taken as it arrives, so that an answer over the limit is cut off instead of
  // being held whole.
  connect(reply, &QNetworkReply::readyRead, reply, [reply, state, maxBytes] {
    if (state->tooLarge) return;
    const qint64 room = maxBytes >= 0 ? maxBytes - state->body.size() : reply->bytesAvailable();
    state->body += reply->read(qMax<qint64>(0, qMin(room, reply->bytesAvailable())));
    if (maxBytes >= 0 && reply->bytesAvailable() > 0) {
      state->tooLarge = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, reply, [reply, state, promise, maxBytes] {
    reply->deleteLater();
    if (!state->tooLarge && !state->timedOut) {
      state->body += reply->readAll();
      if (maxBytes >= 0 && state->body.size() > maxBytes) state->tooLarge = true;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (state->tooLarge) {
      promise->setException(AccountException(QStringLiteral("TOO_LARGE"), QStringLiteral("File Tải Về Bị Lỗi, Thử Lại Sau")));
    } else if (state->timedOut || reply->error() == QNetworkReply::TimeoutError) {
      promise->setException(AccountException(QStringLiteral("NETWORK"), networkTimeoutText()));
    } else if (reply->error() == QNetworkReply::SslHandshakeFailedError) {
      promise->setException(AccountException(QStringLiteral("NETWORK"), networkTlsText()));
    } else if (status.isValid() && status.toInt() > 0 && answeredInFull(reply->error())) {
      promise->addResult(ApiResponse{status.toInt(), std::move(state->body)});
    } else {
      promise->setException(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    }
    promise->finish();
  });
  return future;
}

QFuture<nlohmann::json> ApiClient::requestJson(QString method, QString path, std::optional<QString> bearer,
                                               std::optional<nlohmann::json> body) {
  ApiSendOptions options;
  options.jsonBody = std::move(body);
  QFuture<ApiResponse> sent = send(std::move(method), std::move(path), QStringLiteral("application/json"),
                                   std::move(bearer), std::move(options));
  const ApiResponse response = co_await sent;
  co_return parseApiEnvelope(response.status, QString::fromUtf8(response.body));
}

nlohmann::json parseApiEnvelope(int status, const QString& body) {
  const nlohmann::json envelope = nlohmann::json::parse(body.toStdString(), nullptr, false);
  const bool isObject = envelope.is_object();
  if (status >= 200 && status <= 299 && isObject) {
    const auto success = envelope.find("success");
    if (success != envelope.end() && success->is_boolean() && success->get<bool>()) {
      const auto data = envelope.find("data");
      return data == envelope.end() ? nlohmann::json() : *data;
    }
  }
  if (isObject) {
    const auto error = envelope.find("error");
    if (error != envelope.end() && error->is_object()) {
      auto text = [&](const char* key, QString fallback) {
        const auto it = error->find(key);
        return it != error->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
      };
      QHash<QString, QString> fields;
      const auto details = error->find("details");
      if (details != error->end() && details->is_object()) {
        const auto list = details->find("fields");
        if (list != details->end() && list->is_object()) {
          for (auto it = list->begin(); it != list->end(); ++it) {
            if (it.value().is_string())
              fields.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
          }
        }
      }
      throw AccountException(text("code", QString()), text("message", QStringLiteral("Có lỗi xảy ra.")), status,
                             std::move(fields));
    }
  }
  throw AccountException(QStringLiteral("HTTP_") + QString::number(status),
                         QStringLiteral("Máy chủ trả lỗi ") + QString::number(status) + QStringLiteral("."), status);
}

QString apiUserAgent(const QString& version, const QString& system, const QString& systemVersion) {
  return QStringLiteral("Kavrilo/") + version + QStringLiteral(" (") + system + QStringLiteral("; ") + systemVersion + QLatin1Char(')');
}
