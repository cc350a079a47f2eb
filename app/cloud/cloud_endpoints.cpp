/*
 * Sends the cloud service's tab requests and turns the JSON of their answers into records. The
 * functions come in two layers: those taking an ApiClient send with the token they are given, and
 * those taking an AccountController go through withApi, which obtains the token and then calls the
 * first layer. The coroutines take their token and strings by value, because the caller's may be
 * gone when they resume.
 */
#include "cloud/cloud_endpoints.h"

#include <QPointer>
#include <QUrl>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/api_client.h"
#include "base/async.h"
#include "base/coroutine.h"

namespace {

// A slash in an id cannot start a new path segment: a/b becomes a%2Fb. The encoded form is plain
// ASCII, so Latin-1 loses nothing.
QString encoded(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// Requests whose data is not used.
QFuture<void> requestNothing(ApiClient& api, QString method, QString path, QString token) {
  QFuture<Json> request = api.requestJson(std::move(method), std::move(path), std::nullopt, std::move(token));
  // Awaited although the data is dropped, so that the returned future settles with the request and
  // carries its failure.
  co_await request;
}

// The client is checked twice: here, and again inside the function given to authorized, which may
// run after the client is gone. That function keeps its call instead of moving it out, so it can
// run again with another token.
template <typename T>
QFuture<T> withApi(AccountController& account, std::function<QFuture<T>(ApiClient&, const QString&)> call) {
  QPointer<ApiClient> api = account.apiClient();
  if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
  return account.authorized<T>([api, call = std::move(call)](const QString& token) -> QFuture<T> {
    if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    return call(*api, token);
  });
}

}  // namespace

QString cloudTabPath(const QString& tabId) { return QStringLiteral("/v1/client/tabs/") + encoded(tabId); }

QFuture<QList<CloudTab>> listTabs(ApiClient& api, QString accessToken) {
  QFuture<Json> request = api.requestJson(QStringLiteral("GET"), QStringLiteral("/v1/client/tabs"), std::nullopt,
                                          std::move(accessToken));
  const Json data = co_await request;
  co_return cloudTabsFromJson(data);
}

QFuture<CloudOverview> getCloudOverview(ApiClient& client, QString accessToken) {
  // The client outlives any request it runs, but not necessarily the wait between the two.
  QPointer<ApiClient> api = &client;
  QFuture<Json> rentalsRequest =
      api->requestJson(QStringLiteral("GET"), QStringLiteral("/v1/client/tab-rentals"), std::nullopt, accessToken);
  const Json rentals = co_await rentalsRequest;
  if (!api) throw AccountException(QStringLiteral("NETWORK"), networkFailureText());
  // The last use of the token, so it is moved; the first request had to take a copy.
  QFuture<Json> versionsRequest = api->requestJson(QStringLiteral("GET"), QStringLiteral("/v1/client/emulator-games"),
                                                   std::nullopt, std::move(accessToken));
  const Json versions = co_await versionsRequest;
  co_return CloudOverview::fromJson(rentals, versions);
}

QFuture<void> runTabAction(ApiClient& api, QString accessToken, QString tabId, CloudTabAction action) {
  return requestNothing(api, QStringLiteral("POST"), cloudTabPath(tabId) + u'/' + cloudTabActionName(action),
                        std::move(accessToken));
}

QFuture<void> deleteTab(ApiClient& api, QString accessToken, QString tabId) {
  return requestNothing(api, QStringLiteral("DELETE"), cloudTabPath(tabId), std::move(accessToken));
}

QFuture<CloudOverview> loadCloudOverview(AccountController& account) {
  return withApi<CloudOverview>(account, [](ApiClient& api, const QString& token) { return getCloudOverview(api, token); });
}

QFuture<QList<CloudTab>> listTabs(AccountController& account) {
  return withApi<QList<CloudTab>>(account, [](ApiClient& api, const QString& token) { return listTabs(api, token); });
}

QFuture<void> runTabAction(AccountController& account, QString tabId, CloudTabAction action) {
  // The id is captured by value, as the request may be made after this function has returned.
  return withApi<void>(account, [tabId, action](ApiClient& api, const QString& token) {
    return runTabAction(api, token, tabId, action);
  });
}

QFuture<void> deleteTab(AccountController& account, QString tabId) {
  return withApi<void>(account, [tabId](ApiClient& api, const QString& token) { return deleteTab(api, token, tabId); });
}
