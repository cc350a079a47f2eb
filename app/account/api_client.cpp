/*
 * Sends HTTP requests to the account service over Qt's network stack and unwraps the JSON envelope
 * of the answers. A request passes from requestNothing, requestJson or requestEnvelope to send,
 * which waits for the device identity and the TLS trust, and then to transfer, which runs the
 * exchange with its time and size limits. An HTTP error status still comes back from transfer as a
 * response, while failed or cut-off exchanges become an AccountException. The envelope parser then
 * turns the status and body into data or an exception. fetchImage uses send directly, and the free
 * functions at the end build upload bodies and the user agent.
 */
#include "account/api_client.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>

#include <memory>

#include "account/account_exception.h"
#include "base/coroutine.h"
#include "base/app_clock.h"
#include "base/tls_trust.h"

namespace {

// Qt reports an answer with an error status as an error too; those answers came whole.
bool answeredInFull(QNetworkReply::NetworkError error) {
  // These are values of Qt's NetworkError enum, not HTTP statuses. Status 404 is reported as
  // ContentNotFoundError, which is 203, and status 500 as InternalServerError, which is 401.
  // Errors below 201, such as a refused or closed connection, mean the answer did not come whole.
  const int code = int(error);
  return error == QNetworkReply::NoError || (code >= 201 && code <= 299) ||
         error == QNetworkReply::ProtocolInvalidOperationError  // status 400
         || (code >= 401 && code <= 499);
}

// The text form of a value as the envelope's error reading takes it: null and absent are "null".
QString envelopeText(const Json* value) {
  if (!value || value->is_null()) return QStringLiteral("null");
  return jsonTextForm(value);
}

QByteArray utf8(const QString& text) { return text.toUtf8(); }

// The bytes of a request body that can be read through only once. Qt's HTTP layer sends a
// request again on a new connection when the old one closed before any answer byte, and asks
// the body to rewind first; refusing that ends the request with an error instead, so that a
// request the server may already have acted on never goes out twice. Every request gets one,
// an empty one when it has no body, because a request without a body is resent unasked.
class OnceBody final : public QIODevice {
 public:
  OnceBody(QByteArray bytes, QObject* parent) : QIODevice(parent), m_bytes(std::move(bytes)) {
    open(QIODevice::ReadOnly);
  }
  qint64 size() const override { return m_bytes.size(); }
  bool reset() override { return false; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // pos() is the offset of the next unread byte, as the device is not sequential and QIODevice
    // moves it on after a read.
    const qint64 n = qMin(maxSize, qint64(m_bytes.size()) - pos());
    // -1 tells the reader that the data has ended, which for an empty body is the case at the
    // first read. 0 is left for a request of no bytes in the middle.
    if (n <= 0) return n == 0 && pos() >= m_bytes.size() ? -1 : 0;
    memcpy(data, m_bytes.constData() + pos(), size_t(n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_bytes;
};

// Why this client itself ended the exchange. Qt reports such an end only as a cancelled operation,
// so the reason has to be kept apart.
enum class Failure { None, Timeout, Connect, TooLarge };

// What the slots of one transfer share. The finished slot holds the owning pointer, and the other
// callbacks hold weak ones: the timers live in this state, so a strong pointer in a timer's
// callback would keep the state alive through itself. The waits follow one another: openWait with
// connectLimit inside it, then responseWait, then readWait.
struct TransferState {
  QByteArray body;
  Failure failure = Failure::None;
  bool connected = false;  // the request is going out on a connection
  bool headCame = false;
  std::unique_ptr<TimerHandle> openWait, connectLimit, responseWait, readWait;
};

}  // namespace

ApiClient::ApiClient(ApiClientConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_network(new QNetworkAccessManager(this)) {
  // A redirect is handed back as an answer with its own status instead of being followed, so the
  // token and device headers are not sent on to another address.
  m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() = default;

Timestamp ApiClient::now() const { return m_config.now ? m_config.now() : Timestamp::now(); }

QSslConfiguration ApiClient::tlsConfiguration() const {
  // Blocks until the trust is ready. send awaits tlsTrustReady before it calls transfer, so on
  // that path the wait has already been spent without blocking the thread.
  waitForTlsTrust();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // The extra certificates are added to those of the default configuration and do not replace
  // them.
  if (!m_config.extraCaCertificates.isEmpty()) tls.addCaCertificates(m_config.extraCaCertificates);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return tls;
}

QFuture<std::optional<QString>> ApiClient::deviceMac() {
  // A stored address ends the lookup here, so the identity function is not asked again after it
  // has succeeded.
  if (m_deviceMac) co_return m_deviceMac;
  if (!m_config.deviceIdentity) co_return std::nullopt;
  try {
    QFuture<DeviceIdentity> lookup = m_config.deviceIdentity();
    const DeviceIdentity identity = co_await lookup;
    // Both values are stored in members because transfer reads them from there; the returned
    // address is only one of the two.
    m_deviceName = encodeDeviceName(identity.deviceName);
    m_deviceMac = deviceMacFromId(identity.deviceId);
  } catch (const std::exception&) {
    // Nothing kept: the next request looks again.
    co_return std::nullopt;
  }
  co_return m_deviceMac;
}

// The arguments are taken by value because this coroutine can be suspended before it uses them;
// references could by then point at a caller's destroyed temporaries.
QFuture<ApiResponse> ApiClient::send(QString method, QString path, QString accept, std::optional<QString> bearer,
                                     ApiSendOptions options) {
  // A failure of the device identity only leaves the device headers out.
  QFuture<std::optional<QString>> mac = deviceMac();
  // The result is not used: waiting is what matters, since transfer reads the members that
  // deviceMac fills in. A failed lookup gives none and does not throw, so the request still goes
  // out.
  co_await mac;
  QFuture<void> trust = tlsTrustReady();
  co_await trust;
  QFuture<ApiResponse> reply = transfer(std::move(method), std::move(path), std::move(accept), std::move(bearer),
                                        std::move(options));
  co_return co_await reply;
}

// Not a coroutine: it starts the request, connects the slots and returns the future at once. The
// rest happens in those slots, and the finished slot is the one place that settles the promise.
QFuture<ApiResponse> ApiClient::transfer(QString method, QString path, QString accept, std::optional<QString> bearer,
                                         ApiSendOptions options) {
  // Plain joining of texts, so path has to bring its own leading slash; fetchImage checks for it.
  QNetworkRequest request(QUrl(m_config.baseUrl + path));
  request.setRawHeader("User-Agent", utf8(m_config.userAgent));
  request.setRawHeader("Accept", utf8(accept));
  if (m_deviceMac) request.setRawHeader("X-Device-Mac", utf8(*m_deviceMac));
  if (m_deviceName) request.setRawHeader("X-Device-Name", utf8(*m_deviceName));
  if (bearer) request.setRawHeader("Authorization", "Bearer " + utf8(*bearer));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setSslConfiguration(tlsConfiguration());
  std::optional<QByteArray> body;
  // A multipart body wins when both kinds are set, and the JSON body is then ignored.
  if (options.multipart) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, utf8(options.multipart->contentType));
    body = options.multipart->bytes;
  } else if (options.jsonBody) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
    // Bytes that are not valid UTF-8 are replaced, because dump would throw on them by default.
    body = QByteArray::fromStdString(options.jsonBody->dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  if (body) request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());

  // Shared because a QPromise cannot be copied and must live until the finished slot runs, long
  // after this function has returned.
  auto promise = std::make_shared<QPromise<ApiResponse>>();
  promise->start();
  QFuture<ApiResponse> future = promise->future();
  // Created without a parent since the reply does not exist yet. Qt reads the device while
  // sending, so it must live as long as the request; making it a child of the reply just below
  // ensures that and also frees it.
  auto* once = new OnceBody(body.value_or(QByteArray()), nullptr);
  QNetworkReply* reply = m_network->sendCustomRequest(request, utf8(method), once);
  once->setParent(reply);
  auto state = std::make_shared<TransferState>();
  const std::weak_ptr<TransferState> weak = state;
  const int responseMs =
      responseWaitMs(m_config.responseTimeoutMs, options.multipart ? std::optional<qint64>(options.multipart->bytes.size())
                                                                   : std::nullopt);
  // Zero or a negative value in the options means the configured limit.
  const int readMs = options.readTimeoutMs > 0 ? options.readTimeoutMs : m_config.readTimeoutMs;
  const int connectMs = m_config.connectTimeoutMs;
  // A negative value means no limit, which is why the checks below test for >= 0 first.
  const qint64 maxBytes = options.maxBodyBytes;

  // Only the first reason is kept, and it is stored before abort, because abort leads to the
  // finished slot, which reads it to choose the error. A timer that fires later cannot change the
  // outcome.
  auto fail = [reply, weak](Failure why) {
    if (const auto s = weak.lock(); s && s->failure == Failure::None) s->failure = why;
    reply->abort();
  };
  AppClock& clock = appClock();
  // Covers the whole time until the request is on a connection, including any wait for a free one
  // inside Qt.
  state->openWait = clock.singleShot(m_config.openTimeoutMs, reply, [fail] { fail(Failure::Timeout); });
  // A connection is being made: the pool's limit runs until the request goes out on it.
  connect(reply, &QNetworkReply::socketStartedConnecting, reply, [weak, reply, connectMs, fail] {
    const auto s = weak.lock();
    // If Qt starts another attempt, the assignment replaces the old timer, so the limit counts
    // from the latest attempt. Once the request is out there is nothing left to limit.
    if (s && !s->connected)
      s->connectLimit = appClock().singleShot(connectMs, reply, [fail] { fail(Failure::Connect); });
  });
  // The request is on a connection (a new one after its handshake, or one kept from before):
  // from here the answer's head is awaited, the upload's time included.
  auto connected = [weak, reply, responseMs, fail] {
    const auto s = weak.lock();
    // Several signals lead here and which comes first varies: encrypted for a new connection, the
    // later ones for a reused one. Only the first may start responseWait; a later one would
    // otherwise extend it.
    if (!s || s->connected) return;
    s->connected = true;
    s->openWait.reset();
    s->connectLimit.reset();
    s->responseWait = appClock().singleShot(responseMs, reply, [fail] { fail(Failure::Timeout); });
  };
  connect(reply, &QNetworkReply::encrypted, reply, connected);
  connect(reply, &QNetworkReply::uploadProgress, reply, [connected](qint64 sent, qint64) {
    // A progress report of 0 bytes does not show that a connection is in use.
    if (sent > 0) connected();
  });
  connect(reply, &QNetworkReply::requestSent, reply, connected);
  connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, reply, readMs, maxBytes, connected, fail] {
    // The head may be the first sign of a connection, so the earlier waits are ended here before
    // readWait replaces responseWait.
    connected();
    const auto s = weak.lock();
    // This signal can come more than once for a reply; without the flag a repeat would start
    // readWait anew.
    if (!s || s->headCame) return;
    s->headCame = true;
    s->responseWait.reset();
    // Started once at the head and not renewed when data arrives, so it limits the time for the
    // whole body and not the gap between two pieces.
    s->readWait = appClock().singleShot(readMs, reply, [fail] { fail(Failure::Timeout); });
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced length over the limit ends the exchange before the body is read. A missing
    // length is no obstacle, as the bytes are also counted on arrival.
    if (maxBytes >= 0 && length.isValid() && length.toLongLong() > maxBytes) fail(Failure::TooLarge);
  });
  // The body is taken as it arrives, so that an answer over the limit is cut off instead of
  // being held whole.
  connect(reply, &QNetworkReply::readyRead, reply, [weak, reply, maxBytes, fail] {
    const auto s = weak.lock();
    if (!s || s->failure != Failure::None) return;
    // With a limit of 1000, 900 bytes held and 300 waiting, room is 100: those are taken, 200
    // remain unread, and the check below ends the transfer. A body of exactly 1000 passes.
    const qint64 room = maxBytes >= 0 ? maxBytes - s->body.size() : reply->bytesAvailable();
    s->body += reply->read(qMax<qint64>(0, qMin(room, reply->bytesAvailable())));
    if (maxBytes >= 0 && reply->bytesAvailable() > 0) fail(Failure::TooLarge);
  });
  const std::optional<QString> tooLarge = options.tooLargeMessage;
  connect(reply, &QNetworkReply::finished, reply, [reply, state, promise, maxBytes, tooLarge] {
    // Deleted later and not at once, because this runs inside a signal of the reply, possibly
    // within its own abort call.
    reply->deleteLater();
    state->openWait.reset();
    state->connectLimit.reset();
    state->responseWait.reset();
    state->readWait.reset();
    if (state->failure == Failure::None) {
      // Takes what came after the last readyRead, so the limit has to be tested once more. After a
      // failure the body is not needed and is left alone.
      state->body += reply->readAll();
      if (maxBytes >= 0 && state->body.size() > maxBytes) state->failure = Failure::TooLarge;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // The client's own reasons are tested before Qt's error, because an aborted reply carries a
    // cancellation error that would otherwise end as the general network failure.
    if (state->failure == Failure::TooLarge) {
      promise->setException(AccountException(QStringLiteral("TOO_LARGE"),
                                             tooLarge.value_or(badResponseError().message())));
    } else if (state->failure == Failure::Timeout || error == QNetworkReply::TimeoutError) {
      promise->setException(AccountException(QStringLiteral("NETWORK"), networkTimeoutText()));
    } else if (state->failure == Failure::Connect) {
      promise->setException(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    } else if (error == QNetworkReply::SslHandshakeFailedError) {
      promise->setException(AccountException(QStringLiteral("NETWORK"), networkTlsText()));
    } else if (status.isValid() && status.toInt() > 0 && answeredInFull(error)) {
      promise->addResult(ApiResponse{status.toInt(), std::move(state->body)});
    } else {
      promise->setException(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    }
    // Needed after a result and after an exception alike; a coroutine awaiting the future resumes
    // only once it is finished.
    promise->finish();
  });
  return future;
}

QFuture<ApiEnvelope> ApiClient::requestEnvelope(QString method, QString path, std::optional<Json> body,
                                                 std::optional<QString> bearer) {
  ApiSendOptions options;
  options.jsonBody = std::move(body);
  QFuture<ApiResponse> sent = send(std::move(method), std::move(path), QStringLiteral("application/json"),
                                   std::move(bearer), std::move(options));
  // Exceptions set by transfer are rethrown at this co_await and pass on to the caller; the parser
  // adds its own for answers that carry an error.
  const ApiResponse response = co_await sent;
  co_return parseApiEnvelopeWithMeta(response.status, QString::fromUtf8(response.body));
}

QFuture<Json> ApiClient::requestJson(QString method, QString path, std::optional<Json> body,
                                     std::optional<QString> bearer) {
  QFuture<ApiEnvelope> envelope = requestEnvelope(std::move(method), std::move(path), std::move(body), std::move(bearer));
  const ApiEnvelope e = co_await envelope;
  co_return e.data;
}

QFuture<void> ApiClient::requestNothing(QString method, QString path, std::optional<Json> body,
                                        std::optional<QString> bearer) {
  QFuture<Json> request = requestJson(std::move(method), std::move(path), std::move(body), std::move(bearer));
  // The data is dropped, but the await still matters: it is what lets an error answer reach the
  // caller.
  co_await request;
}

QFuture<std::optional<QByteArray>> ApiClient::fetchImage(std::optional<QString> bearer, QString url) {
  // A relative url is resolved against the base and an absolute one stays as it is, so both forms
  // face the same prefix test.
  const QString resolved = QUrl(m_config.baseUrl).resolved(QUrl(url)).toString();
  // Only images under the service's API get the device headers and the token: the rest of the
  // text must be a path below the base, not a longer name that merely starts like it.
  if (!resolved.startsWith(m_config.baseUrl)) co_return std::nullopt;
  const QString path = resolved.mid(m_config.baseUrl.size());
  // For a base ending in "/api", a path "/apiary/x.png" passes the prefix test but leaves
  // "ary/x.png", which is turned away here.
  if (!path.startsWith(QLatin1Char('/'))) co_return std::nullopt;
  QFuture<ApiResponse> sent = send(QStringLiteral("GET"), path, QStringLiteral("image/png,image/*"), std::move(bearer));
  const ApiResponse r = co_await sent;
  // Only 401 is raised, so that a lost sign-in is noticed. Other error statuses and an empty body
  // just mean there is no image.
  if (r.status == 401) throw notSignedInError();
  if (r.status >= 200 && r.status <= 299 && !r.body.isEmpty()) co_return r.body;
  co_return std::nullopt;
}

ApiEnvelope parseApiEnvelopeWithMeta(int status, const QString& body) {
  const std::string text = body.toStdString();
  // The depth is tested before parsing. Parsing is told not to throw, so malformed text gives a
  // discarded value, which is not an object and ends in the HTTP_ error below, as empty or too
  // deeply nested text does.
  const Json envelope = text.empty() || jsonNestedTooDeep(text) ? Json() : Json::parse(text, nullptr, false);
  const bool isObject = envelope.is_object();
  if (status >= 200 && status <= 299 && isObject) {
    const auto success = envelope.find("success");
    // success must be the boolean true. A 2xx answer with false or without the key goes on to the
    // error part, so a good status alone does not count as success.
    if (success != envelope.end() && success->is_boolean() && success->get<bool>()) {
      const auto data = envelope.find("data");
      const auto meta = envelope.find("meta");
      // Missing data or meta becomes JSON null, which the record readers accept as a value without
      // keys.
      return ApiEnvelope{data == envelope.end() ? Json() : *data, meta == envelope.end() ? Json() : *meta};
    }
  }
  if (isObject) {
    const auto error = envelope.find("error");
    if (error != envelope.end() && error->is_object()) {
      const auto code = error->find("code");
      const auto message = error->find("message");
      QHash<QString, QString> fields;
      const auto details = error->find("details");
      if (details != error->end() && details->is_object()) {
        const auto list = details->find("fields");
        if (list != details->end() && list->is_object()) {
          for (auto it = list->begin(); it != list->end(); ++it)
            fields.insert(QString::fromStdString(it.key()), envelopeText(&it.value()));
        }
      }
      // A missing code becomes the text "null", while a missing message gets a general sentence,
      // as the message is meant to be read by people. The fields map is empty when details has
      // none.
      throw AccountException(envelopeText(code == error->end() ? nullptr : &*code),
                             message == error->end() || message->is_null() ? QStringLiteral("Có lỗi xảy ra.")
                                                                            : jsonTextForm(&*message),
                             status, std::move(fields));
    }
  }
  // Reached when there is no error object to read, whatever the status: a 502 with an HTML page
  // gives the code "HTTP_502", and a 200 whose body is not JSON gives "HTTP_200".
  throw AccountException(QStringLiteral("HTTP_") + QString::number(status),
                         QStringLiteral("Máy chủ trả lỗi ") + QString::number(status) + QStringLiteral("."), status);
}

Json parseApiEnvelope(int status, const QString& body) { return parseApiEnvelopeWithMeta(status, body).data; }

int responseWaitMs(int baseMs, std::optional<qint64> multipartBytes) {
  if (!multipartBytes) return baseMs;
  // One more second for each full 64 KiB, since the wait for the answer's head includes the
  // upload. 1 MiB is 16 such blocks and adds 16000 ms; 65535 bytes add nothing because the
  // division rounds down.
  const qint64 extra = (*multipartBytes / 65536) * 1000;
  // The sum is made in 64 bits and capped, so a huge upload cannot overflow the int.
  return int(qMin<qint64>(qint64(baseMs) + extra, std::numeric_limits<int>::max()));
}

MultipartBody multipartFileBody(const QString& fieldName, const QString& fileName, const QString& contentType,
                                const QByteArray& bytes, Timestamp now) {
  return multipartFormBody({}, fieldName, fileName, contentType, bytes, now);
}

MultipartBody multipartFormBody(const QList<std::pair<QString, QString>>& textParts, const QString& fieldName,
                                const QString& fileName, const QString& contentType, const QByteArray& bytes,
                                Timestamp now) {
  // Derived from now, so the same inputs give the same body. The value returned in contentType has
  // to be this one, or the receiver cannot split the parts.
  const QByteArray boundary = "vqx" + QByteArray::number(now.micros());
  QString name;
  name.reserve(fileName.size());
  for (const QChar c : fileName)
    if (c != u'"' && c.category() != QChar::Other_Control) name += c;
  QByteArray out;
  // The extra 512 bytes are for the part headers; longer text parts only make the array grow.
  out.reserve(bytes.size() + 512);
  for (const auto& [key, value] : textParts) {
    out += "--" + boundary + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + key.toUtf8() + "\"\r\n\r\n";
    out += value.toUtf8() + "\r\n";
  }
  out += "--" + boundary + "\r\n";
  out += "Content-Disposition: form-data; name=\"" + fieldName.toUtf8() + "\"; filename=\"" + name.toUtf8() + "\"\r\n";
  out += "Content-Type: " + contentType.toUtf8() + "\r\n\r\n";
  out += bytes;
  // The line break before the boundary belongs to the delimiter and not to the file, so the bytes
  // arrive unchanged. The two closing hyphens mark the end of the body.
  out += "\r\n--" + boundary + "--\r\n";
  return MultipartBody{out, QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary)};
}

QString apiUserAgent(const QString& version, const QString& system, const QString& systemVersion) {
  // For the system "Windows" and the system version "11" the text ends in "(Windows; 11)".
  return QStringLiteral("Kavrilo/") + version + QStringLiteral(" (") + system + QStringLiteral("; ") + systemVersion + QLatin1Char(')');
}
