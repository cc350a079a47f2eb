// Opening a new cloud tab: the creation call (the tab's rental, game version, name and screen)
// and the rules of the form that asks for them: which rentals may be chosen, what is chosen at
// first, the size a choice fills in and what is wrong with a typed size. Nothing here knows a
// widget; the wizard page shows what these give.
#pragma once

#include <QFuture>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

#include "cloud/cloud_records.h"

class AccountController;
class ApiClient;

// POST /v1/client/tabs with {"rentalId", "gameId", "name" (trimmed, null when blank),
// "screenWidth", "screenHeight"}; an answer whose data is no tab fails with "BAD_RESPONSE".
QFuture<CloudTab> createTab(ApiClient& api, QString accessToken, QString versionId, QString name, QString rentalId,
                            int screenHeight, int screenWidth);
QFuture<CloudTab> createTab(AccountController& account, QString versionId, QString name, QString rentalId,
                            int screenHeight, int screenWidth);

// The request's body, keys in the service's order.
Json newTabBody(const QString& versionId, const QString& name, const QString& rentalId, int screenHeight,
                int screenWidth);

// The choices of the form: the rentals with a free slot (fixed when the form opens), the first of
// them selected, and the version selected only when there is exactly one.
struct NewTabChoices {
  QList<TabRental> rentals;
  std::optional<QString> rentalId;
  std::optional<QString> versionId;
};
NewTabChoices newTabChoices(const CloudOverview& overview);

// The smallest screen of a new tab: 330 × 350, each side clamped to 96 .. the rental's largest
// (330 × 350 with no rental).
QSize newTabDefaultSize(const TabRental* rental);
// What a choice fills in: the version's screen (the default without a version) kept between the
// default and the rental's largest (800 with no rental).
QSize newTabChosenSize(const TabRental* rental, const GameVersion* version);
// The first problem of the typed size, or none.
std::optional<QString> newTabSizeError(const QString& width, const QString& height, const TabRental* rental);
// The hint under the size fields while the size is acceptable.
QString newTabSizeHint(const TabRental* rental);

// The texts of a rental's and a version's choice.
QString rentalChoiceTitle(const TabRental& rental);
QString rentalChoiceSubtitle(const TabRental& rental);
QString versionChoiceSubtitle(const GameVersion& version);
