// Addresses of the service's public web site: the origin that plain links open, and the
// resolution of the site paths the service sends for avatars, icons and links.
#pragma once

#include <QString>

// Scheme and host of the web site, without a trailing "/".
QString defaultSiteOrigin();
// The host part of defaultSiteOrigin, as the about box names it.
QString defaultSiteHost();

// An address starting with "http://" or "https://" is kept; anything else is joined to the
// origin derived from apiBase (a final "/api" or "/api/" removed, exactly as written) with one
// "/" between them.
QString resolveSiteUrlWith(const QString& text, const QString& apiBase);
// resolveSiteUrlWith over the built-in API base URL.
QString resolveSiteUrl(const QString& text);

class AccountController;
// resolveSiteUrlWith over the base URL of the account's API client (the one its requests go
// to; the built-in one without a client), so that a picture's site path lies on the service
// that sent it.
QString resolveSiteUrlFor(const AccountController* account, const QString& text);
