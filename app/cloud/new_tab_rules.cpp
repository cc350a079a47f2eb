/*
 * Creates a cloud tab and works out what the form before it shows. newTabChoices gives the first
 * selection, newTabChosenSize the size to fill in for it, newTabSizeError the verdict on what is
 * typed and newTabSizeHint the bounds in words. The three size functions take their lower bound
 * from newTabDefaultSize, so that they agree; change it there. createTab posts newTabBody without
 * repeating the form's checks. A null rental or version pointer means that none is chosen.
 */
#include "cloud/new_tab_rules.h"

#include <QPointer>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/api_client.h"
#include "base/async.h"
#include "base/coroutine.h"

namespace {

// A whole decimal number as typed (digits only, as the size fields keep them).
std::optional<int> wholeNumber(const QString& text) {
  // toInt also takes a sign and outer spaces; it fails on empty text and on a number too big for
  // int. Negative values are left to the range check in newTabSizeError.
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

// A side clamped to low .. high; a high below low keeps low.
int within(int value, int low, int high) { return qMax(low, qMin(value, high)); }

}  // namespace

Json newTabBody(const QString& versionId, const QString& name, const QString& rentalId, int screenHeight,
                int screenWidth) {
  Json body = Json::object();
  body["rentalId"] = rentalId.toStdString();
  body["gameId"] = versionId.toStdString();
  const QString trimmed = name.trimmed();
  // The key is sent even for a blank name, with null as its value. Both arms are wrapped in Json
  // because the conditional needs one type.
  body["name"] = trimmed.isEmpty() ? Json(nullptr) : Json(trimmed.toStdString());
  body["screenWidth"] = screenWidth;
  body["screenHeight"] = screenHeight;
  return body;
}

QFuture<CloudTab> createTab(ApiClient& api, QString accessToken, QString versionId, QString name, QString rentalId,
                            int screenHeight, int screenWidth) {
  QFuture<Json> request = api.requestJson(QStringLiteral("POST"), QStringLiteral("/v1/client/tabs"),
                                          newTabBody(versionId, name, rentalId, screenHeight, screenWidth),
                                          std::move(accessToken));
  const Json data = co_await request;
  const std::optional<CloudTab> tab = CloudTab::fromJson(data);
  if (!tab) throw AccountException(QStringLiteral("BAD_RESPONSE"), QStringLiteral("Máy chủ trả dữ liệu lạ."));
  co_return *tab;
}

QFuture<CloudTab> createTab(AccountController& account, QString versionId, QString name, QString rentalId,
                            int screenHeight, int screenWidth) {
  QPointer<ApiClient> api = account.apiClient();
  if (!api) return failedFuture<CloudTab>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
  // Runs once a token is there, so everything is captured by value and the client is tested again:
  // it may have gone during the wait.
  return account.authorized<CloudTab>([=](const QString& token) -> QFuture<CloudTab> {
    if (!api) return failedFuture<CloudTab>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    return createTab(*api, token, versionId, name, rentalId, screenHeight, screenWidth);
  });
}

NewTabChoices newTabChoices(const CloudOverview& overview) {
  NewTabChoices choices;
  choices.rentals = rentalsWithFreeSlot(overview.rentals);
  // With no free slot in any rental rentalId stays unset, and first() is not called on an empty
  // list.
  if (!choices.rentals.isEmpty()) choices.rentalId = choices.rentals.first().id;
  if (overview.versions.size() == 1) choices.versionId = overview.versions.first().id;
  return choices;
}

QSize newTabDefaultSize(const TabRental* rental) {
  if (!rental) return QSize(330, 350);
  // A rental of at most 240 × 320 gives 240 × 320; a largest side of 80 gives 96.
  return QSize(within(330, 96, rental->maxScreenWidth), within(350, 96, rental->maxScreenHeight));
}

QSize newTabChosenSize(const TabRental* rental, const GameVersion* version) {
  const QSize least = newTabDefaultSize(rental);
  const int width = version ? version->screenWidth : least.width();
  const int height = version ? version->screenHeight : least.height();
  // A rental of at most 480 × 640 and a version of 640 × 360 give 480 × 360. Without a rental, a
  // version of 240 × 320 is raised to 330 × 350. Where the rental's largest side is 96 to 330
  // wide, both bounds meet and the width is fixed.
  return QSize(within(width, least.width(), rental ? rental->maxScreenWidth : 800),
               within(height, least.height(), rental ? rental->maxScreenHeight : 800));
}

std::optional<QString> newTabSizeError(const QString& widthText, const QString& heightText, const TabRental* rental) {
  const std::optional<int> width = wholeNumber(widthText);
  const std::optional<int> height = wholeNumber(heightText);
  if (!width || !height) return QStringLiteral("Nhập Rộng Và Cao (Số Nguyên)");
  // The general range comes before the rental's own bounds, so 50 is answered with 96 to 800 even
  // where the rental's minimum is 330.
  if (*width < 96 || *width > 800 || *height < 96 || *height > 800) return QStringLiteral("Mỗi Chiều Từ 96 Đến 800 Px");
  const QSize least = newTabDefaultSize(rental);
  if (*width < least.width() || *height < least.height())
    return QStringLiteral("Tối Thiểu %1×%2").arg(least.width()).arg(least.height());
  // Without a rental the 800 checked above is the only upper bound. A size equal to the rental's
  // largest passes.
  if (rental && (*width > rental->maxScreenWidth || *height > rental->maxScreenHeight))
    return QStringLiteral("Vượt Màn Hình Tối Đa %1×%2 Của Gói").arg(rental->maxScreenWidth).arg(rental->maxScreenHeight);
  return std::nullopt;
}

QString newTabSizeHint(const TabRental* rental) {
  const QSize least = newTabDefaultSize(rental);
  if (!rental) return QStringLiteral("Điền Sẵn Theo Phiên Bản — Tối Thiểu %1×%2").arg(least.width()).arg(least.height());
  return QStringLiteral("Tối Thiểu %1×%2 · Tối Đa %3×%4 Theo Gói")
      .arg(least.width())
      .arg(least.height())
      .arg(rental->maxScreenWidth)
      .arg(rental->maxScreenHeight);
}

QString rentalChoiceTitle(const TabRental& rental) {
  return QStringLiteral("Gói #") + QString::number(rental.number) + QStringLiteral(" — ") + rental.planName;
}

QString rentalChoiceSubtitle(const TabRental& rental) {
  QString text = QStringLiteral("Đã Mở %1/%2 Tab").arg(rental.tabCount).arg(rental.slots);
  // The end date is left out for a rental that has none.
  if (rental.endsAt) text += QStringLiteral(" · Hết Hạn ") + dateTimeText(rental.endsAt->toDateTime());
  return text;
}

QString versionChoiceSubtitle(const GameVersion& version) {
  QString text = QStringLiteral("Mặc Định %1×%2").arg(version.screenWidth).arg(version.screenHeight);
  if (version.midletVersion) text += QStringLiteral(" · ") + *version.midletVersion;
  text += version.own ? QStringLiteral(" · Bản Của Bạn") : QStringLiteral(" · Có Sẵn Trong Gói");
  return text;
}
