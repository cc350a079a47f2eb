/*
 * Downloads a picture in three stages: the address is checked, the TLS trust awaited, then one
 * request sent. The signal handlers of that request share a small record: the timer and the size
 * checks only mark it and abort, and the finished handler alone turns the marks, the status and
 * the body into a result or an error. Apart from the download, a path helper tells whether an
 * image address lies below the API base.
 */
#include "account/picture_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>

#include <memory>

#include "base/app_clock.h"
#include "base/app_errors.h"
#include "base/coroutine.h"
#include "base/tls_trust.h"

namespace {

struct PictureTransfer {
  QByteArray body;
  bool tooLarge = false;
  bool timedOut = false;
  std::unique_ptr<TimerHandle> limit;
};

AppError pictureError(const QString& why) { return AppError(QStringLiteral("ảnh không tải được: ") + why); }

}  // namespace

PictureLoader::PictureLoader(std::function<QSslConfiguration()> tls, QString userAgent, PictureLoaderLimits limits,
                             QObject* parent)
    : QObject(parent),
      m_tls(std::move(tls)),
      m_userAgent(std::move(userAgent)),
      m_limits(limits),
      m_network(new QNetworkAccessManager(this)) {
  // A redirect thus arrives as a plain 3xx answer, which the status check in transfer refuses.
  m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

PictureLoader::~PictureLoader() = default;

QFuture<QByteArray> PictureLoader::load(QString url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  // A site path such as "/uploads/a.png" parses as valid but has no scheme or host, so callers
  // must make it absolute first.
  if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    throw pictureError(QStringLiteral("địa chỉ không dùng được"));
  // Must come before transfer, which asks m_tls for the configuration while building the request.
  QFuture<void> trust = tlsTrustReady();
  co_await trust;
  QFuture<QByteArray> reply = transfer(std::move(url));
  co_return co_await reply;
}

QFuture<QByteArray> PictureLoader::transfer(QString url) {
  QNetworkRequest request{QUrl(url)};
  if (!m_userAgent.isEmpty()) request.setRawHeader("User-Agent", m_userAgent.toUtf8());
  request.setRawHeader("Accept", "image/png,image/*");
  // Nothing of the account rides along: no stored cookies, no credentials, no redirect.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (m_tls) request.setSslConfiguration(m_tls());

  // Shared with the finished handler. If the reply is destroyed before it finishes, the last
  // reference goes with that handler and QPromise's destructor cancels the future.
  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  QFuture<QByteArray> future = promise->future();
  QNetworkReply* reply = m_network->get(request);
  auto state = std::make_shared<PictureTransfer>();
  // The record owns the timer, so the callbacks hold it weakly; after transfer returns, the
  // finished handler is its strong owner.
  const std::weak_ptr<PictureTransfer> weak = state;
  const qint64 maxBytes = m_limits.maxBytes;
  state->limit = appClock().singleShot(m_limits.timeoutMs, reply, [weak, reply] {
    // Marked before abort(), because abort() emits finished and that handler reads the mark.
    if (const auto s = weak.lock()) s->timedOut = true;
    reply->abort();
  });
  connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, reply, maxBytes] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An answer without an announced length passes here and is bounded by the count in readyRead.
    if (!length.isValid() || length.toLongLong() <= maxBytes) return;
    if (const auto s = weak.lock()) s->tooLarge = true;
    reply->abort();
  });
  // Taken as it arrives, so that an answer over the limit is cut off instead of held whole.
  connect(reply, &QNetworkReply::readyRead, reply, [weak, reply, maxBytes] {
    const auto s = weak.lock();
    if (!s || s->tooLarge) return;
    // Reads at most one byte past the limit, enough to tell "exactly full" from "too long". With a
    // limit of 100, 98 bytes held and 50 waiting, it takes 3; the resulting 101 trips the check
    // below.
    s->body += reply->read(qMax<qint64>(0, qMin(maxBytes + 1 - s->body.size(), reply->bytesAvailable())));
    if (s->body.size() > maxBytes) {
      s->tooLarge = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, reply, [reply, state, promise, maxBytes] {
    // Deferred, since the reply is still emitting this signal.
    reply->deleteLater();
    state->limit.reset();
    // Collects what readyRead did not deliver; skipped after our own abort, which has closed the
    // reply.
    if (!state->tooLarge && !state->timedOut) state->body += reply->read(maxBytes + 1 - state->body.size());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Our own marks are tested first because abort() also sets a network error, which would
    // otherwise be reported as a server failure. Status is 0 when no HTTP answer came.
    if (state->timedOut) {
      promise->setException(pictureError(QStringLiteral("hết thời gian")));
    } else if (state->tooLarge || state->body.size() > maxBytes) {
      promise->setException(pictureError(QStringLiteral("quá lớn")));
    } else if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
      promise->setException(pictureError(QStringLiteral("máy chủ trả ") + QString::number(status)));
    } else if (state->body.isEmpty()) {
      promise->setException(pictureError(QStringLiteral("rỗng")));
    } else {
      promise->addResult(std::move(state->body));
    }
    promise->finish();
  });
  return future;
}

std::optional<QString> apiImagePath(const QString& baseUrl, const QString& url) {
  const QString resolved = QUrl(baseUrl).resolved(QUrl(url)).toString();
  // A path below the base, not a longer name that merely starts like it.
  if (!resolved.startsWith(baseUrl)) return std::nullopt;
  const QString path = resolved.mid(baseUrl.size());
  if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
  return path;
}
