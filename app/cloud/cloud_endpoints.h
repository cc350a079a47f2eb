// The tab calls of the cloud service: the tab list, the overview (rentals, then the versions
// that tabs can run), an action on a tab and its deletion. Each is one request of the
// account's API client with the given access token, or the same through the account
// controller's authorised calls (a valid token, one retry after a 401, refused at once in a
// read-only window). Failures are the client's AccountExceptions; nothing of its own is added.
// Tab ids are written URI-component-encoded in every path.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "cloud/cloud_records.h"

class AccountController;
class ApiClient;

// "/v1/client/tabs/" followed by the tab id as a URI component.
QString cloudTabPath(const QString& tabId);

// GET /v1/client/tabs; data that is not a list gives no tabs.
QFuture<QList<CloudTab>> listTabs(ApiClient& api, QString accessToken);
// GET /v1/client/tab-rentals, and once it has answered GET /v1/client/emulator-games; a failure
// of either fails the whole call.
QFuture<CloudOverview> getCloudOverview(ApiClient& api, QString accessToken);
// POST /v1/client/tabs/<id>/<action>.
QFuture<void> runTabAction(ApiClient& api, QString accessToken, QString tabId, CloudTabAction action);
// DELETE /v1/client/tabs/<id>.
QFuture<void> deleteTab(ApiClient& api, QString accessToken, QString tabId);

// The same through the account's authorised calls.
QFuture<CloudOverview> loadCloudOverview(AccountController& account);
QFuture<QList<CloudTab>> listTabs(AccountController& account);
QFuture<void> runTabAction(AccountController& account, QString tabId, CloudTabAction action);
QFuture<void> deleteTab(AccountController& account, QString tabId);
