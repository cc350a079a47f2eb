/*
 * Turns the site paths sent by the service into full addresses. The resolvers differ in the API
 * base they pass to resolveSiteUrlWith, which does the joining.
 */
#include "shell/site_url.h"

#include <QUrl>

#include "account/account_controller.h"
#include "account/api_defaults.h"

QString defaultSiteOrigin() { return QStringLiteral("https://kavrilo.example"); }

QString defaultSiteHost() { return QUrl(defaultSiteOrigin()).host(); }

QString resolveSiteUrlWith(const QString& text, const QString& apiBase) {
  if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
    return text;
  // Base "site/api/" with text "img/a.png" gives "site/img/a.png", and "/img/a.png" gives the
  // same. A base without the suffix is used whole; empty text yields the origin and "/".
  QString origin = apiBase;
  if (origin.endsWith(QLatin1String("/api/")))
    origin.chop(5);
  else if (origin.endsWith(QLatin1String("/api")))
    origin.chop(4);
  if (text.startsWith(u'/')) return origin + text;
  return origin + u'/' + text;
}

QString resolveSiteUrl(const QString& text) { return resolveSiteUrlWith(text, apiBaseUrlSetting()); }

QString resolveSiteUrlFor(const AccountController* account, const QString& text) {
  const ApiClient* api = account ? account->apiClient() : nullptr;
  return resolveSiteUrlWith(text, api ? api->baseUrl() : apiBaseUrlSetting());
}
