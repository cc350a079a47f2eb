// The account records as the service sends them and account.json keeps them, the envelope of
// every answer, and the texts screens show for errors.
#include <gtest/gtest.h>

#include "account/account_exception.h"
#include "account/account_records.h"
#include "account/api_client.h"
#include "account_test_support.h"
#include "base/app_errors.h"

using accounttest::u8;

namespace {

// Throws on malformed text, so a typing mistake in a test's JSON fails that test at once.
Json parse(const char* text) { return Json::parse(text); }

// For valid dates only, since the result is dereferenced unchecked. A text without a zone is read
// as local time.
Timestamp at(const char* iso) { return *parseDateOrNull(QString::fromUtf8(iso)); }


TEST(AccountUserRecord, IdentifiersDecideWhetherThereIsAUser) {
  // Both identifiers must be present as texts. The number 7 is not converted, and an array is no
  // user; each gives nullopt where a strict field of the wrong type would throw.
  EXPECT_FALSE(AccountUser::fromJson(parse(R"({"id":"u1"})")));
  EXPECT_FALSE(AccountUser::fromJson(parse(R"({"id":7,"username":"an"})")));
  EXPECT_FALSE(AccountUser::fromJson(parse(R"(["u1"])")));
  const std::optional<AccountUser> user = AccountUser::fromJson(parse(R"({"id":"u1","username":"an"})"));
  ASSERT_TRUE(user);
  // Absent fields stay unknown and take no default, so later code can tell "not sent" from false
  // or empty. The label then falls back to the user name.
  EXPECT_EQ(user->displayName, std::nullopt);
  EXPECT_EQ(user->emailVerified, std::nullopt);
  EXPECT_EQ(displayLabel(*user), QStringLiteral("an"));
}

TEST(AccountUserRecord, StrictFieldsOfAnotherTypeFailTheReader) {
  // The lock shows both kinds of reading: a lock that is no object is ignored, as below, but a
  // lock object whose mac is a number throws.
  for (const char* text : {R"({"id":"u","username":"a","displayName":5})", R"({"id":"u","username":"a","email":true})",
                           R"({"id":"u","username":"a","deviceLock":{"mac":1}})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(AccountUser::fromJson(parse(text)), RecordError);
  }
  // Lenient ones take their default.
  const auto user = AccountUser::fromJson(parse(R"({"id":"u","username":"a","hasPassword":"yes","deviceLock":"x"})"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->hasPassword, std::nullopt);
  EXPECT_EQ(user->deviceLockMac, std::nullopt);
}

TEST(AccountUserRecord, EmailVerifiedAtWinsOverTheFlag) {
  struct Case {
    const char* fields;
    std::optional<bool> want;
  };
  // The presence of emailVerifiedAt decides, not its value: null means unverified although the
  // flag says true. Only without that key is the flag read, and then it must be a real boolean, so
  // the text "true" leaves the state unknown.
  const Case cases[] = {{R"("emailVerifiedAt":null,"emailVerified":true)", false},
                        {R"("emailVerified":true)", true},
                        {R"("emailVerifiedAt":"2024-01-01T00:00:00Z")", true},
                        {R"("emailVerified":"true")", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string text = std::string(R"({"id":"u","username":"a",)") + c.fields + "}";
    EXPECT_EQ(AccountUser::fromJson(Json::parse(text))->emailVerified, c.want);
  }
}

TEST(AccountUserRecord, CacheFormHasItsKeysInOrderAndReadsBack) {
  AccountUser user;
  user.id = QStringLiteral("u1");
  user.username = QStringLiteral("an");
  user.displayName = u8("Nguyễn An");
  user.hasPassword = false;
  user.deviceLockMac = QStringLiteral("02:AB:CD:EF:01:23");
  user.deviceLockName = u8("Linux · máy");
  user.twoFactorEnabled = true;
  // Compares the exact text, so the order of the keys counts. Unset fields such as the e-mail are
  // written as null, but the unset verified flag has no key at all, so it reads back as unknown.
  EXPECT_EQ(QString::fromStdString(user.toJson().dump()),
            u8(R"({"id":"u1","username":"an","displayName":"Nguyễn An","email":null,"avatarUrl":null,"hasPassword":false,)"
               R"("phone":null,"birthDate":null,"gender":null,"address":null,)"
               R"("deviceLock":{"mac":"02:AB:CD:EF:01:23","name":"Linux · máy"},"twoFactorEnabled":true})"));
  // Record equality covers what the text comparison cannot: reading undoes writing, including the
  // difference between unset and false.
  EXPECT_EQ(AccountUser::fromJson(user.toJson()), user);
  // A lock name without a mac is not kept.
  user.deviceLockMac.reset();
  // The mac is what makes a lock, so a name left over without one disappears on the way through
  // the cache form.
  AccountUser back = *AccountUser::fromJson(user.toJson());
  EXPECT_EQ(back.deviceLockName, std::nullopt);
}

TEST(AuthTokensRecord, BothTokensMakeAPairAndABadExpiryRefreshesAtOnce) {
  // An access token alone is not kept as a pair, because it could not be renewed once it runs out.
  EXPECT_FALSE(AuthTokens::fromJson(parse(R"({"accessToken":"a","accessExpiresAt":"2030-01-01T00:00:00"})")));
  const auto pair = AuthTokens::fromJson(parse(R"({"accessToken":"a","accessExpiresAt":"soon","refreshToken":"r"})"));
  ASSERT_TRUE(pair);
  // An unreadable expiry becomes a fixed date in the past and does not cost the user the session:
  // the refresh token is still there, and the pair counts as expiring at once.
  EXPECT_EQ(pair->accessExpiresAt.toDateTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));
  EXPECT_TRUE(pair->isExpiring(Timestamp::now()));
  // The milliseconds have to survive, and the stored text carries no zone, so it is read back as
  // local time like the one given here.
  const AuthTokens stored{QStringLiteral("a"), at("2030-05-06T07:08:09.123"), QStringLiteral("r")};
  EXPECT_EQ(QString::fromStdString(stored.toJson().dump()),
            QStringLiteral(R"({"accessToken":"a","accessExpiresAt":"2030-05-06T07:08:09.123","refreshToken":"r"})"));
  EXPECT_EQ(AuthTokens::fromJson(stored.toJson()), stored);
}

TEST(AuthTokensRecord, ExpiringMeansLessThanThirtySecondsLeft) {
  const Timestamp now = at("2030-01-01T12:00:00");
  // Builds a token that ends the given number of seconds after the fixed `now`, in microseconds,
  // so the edge at 30 is exact and does not depend on how long the test runs.
  auto expiringAt = [&](qint64 secondsLeft) {
    return AuthTokens{QString(), Timestamp::fromMicros(now.micros() + secondsLeft * 1'000'000), QString()}.isExpiring(now);
  };
  EXPECT_FALSE(expiringAt(31));
  // Exactly 30 seconds left is still enough; the comparison is strict, so 29 is the first whole
  // second that expires.
  EXPECT_FALSE(expiringAt(30));
  EXPECT_TRUE(expiringAt(29));
  // A token already past its end gives a negative rest and must count as expiring as well.
  EXPECT_TRUE(expiringAt(-5));
}

TEST(LoginResultRecord, TheAccessLifetimeCountsFromTheAnswer) {
  const Timestamp now = at("2030-01-01T12:00:00");
  // Left without its closing brace, so that each case can add its own lifetime key, or nothing,
  // before the brace is put on.
  const char* head = R"({"user":{"id":"u1","username":"an"},"accessToken":"a","refreshToken":"r")";
  struct Case {
    const char* ttl;
    qint64 wantSeconds;
  };
  // Only a whole number counts as a lifetime. A fraction, a text and a missing key all give 900
  // seconds, while 0 is a whole number and is kept, so that token ends at the moment of the
  // answer.
  for (const Case& c : {Case{R"(,"accessTtlSec":120)", 120}, Case{R"(,"accessTtlSec":120.5)", 900}, Case{"", 900},
                        Case{R"(,"accessTtlSec":0)", 0}, Case{R"(,"accessTtlSec":"60")", 900}}) {
    SCOPED_TRACE(c.ttl);
    const LoginResult r = LoginResult::fromJson(Json::parse(std::string(head) + c.ttl + "}"), now);
    // The expiry is measured from the `now` passed in, so a lifetime of 120 gives exactly
    // 120,000,000 microseconds.
    EXPECT_EQ(r.tokens.accessExpiresAt.micros() - now.micros(), c.wantSeconds * 1'000'000);
  }
}

TEST(LoginResultRecord, MissingPartsAreABadResponseAndAChallengeAsksForTheCode) {
  // The first answer lacks the user name, so its user does not count; the second lacks the refresh
  // token; the last two are no objects. All end in the same error, so callers need not tell them
  // apart.
  for (const char* text : {R"({"user":{"id":"u1"},"accessToken":"a","refreshToken":"r"})",
                           R"({"user":{"id":"u1","username":"an"},"accessToken":"a"})", R"("text")", "null"}) {
    SCOPED_TRACE(text);
    try {
      LoginResult::fromJson(parse(text), Timestamp::now());
      // Reached only when nothing was thrown; without it an accepted answer would pass unnoticed.
      ADD_FAILURE() << "read";
    } catch (const AccountException& e) {
      EXPECT_EQ(e.code(), QStringLiteral("BAD_RESPONSE"));
      EXPECT_EQ(e.message(), u8("Phản hồi máy chủ không hợp lệ."));
    }
  }
  // A challenge is no failed login: it arrives as its own exception type, carrying the token and
  // the user name that the second step needs.
  try {
    LoginResult::fromJson(parse(R"({"status":"TWO_FACTOR_REQUIRED","twoFactorToken":"t2","username":"an","expiresInSeconds":300})"),
                          Timestamp::now());
    ADD_FAILURE() << "no challenge";
  } catch (const TwoFactorRequired& e) {
    EXPECT_EQ(e.twoFactorToken(), QStringLiteral("t2"));
    EXPECT_EQ(e.username(), QStringLiteral("an"));
    EXPECT_EQ(e.code(), QStringLiteral("TWO_FACTOR_REQUIRED"));
    // The exception is made while reading an answer that arrived normally, so there is no HTTP
    // failure status to report.
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(apiErrorText(e), u8("Nhập Mã 6 Số Từ Ứng Dụng Xác Thực"));
  }
}

TEST(AppConfigRecord, CommunityLinksAreReadLeniently) {
  const auto config = AppConfig::fromJson(parse(
      R"({"community":{"url":"  https://a.example/x  ","name":"  ","logoUrl":" /l.png "}})"));
  ASSERT_TRUE(config && config->community);
  // A single object is read as a list of one. Blanks around its url and logo are trimmed, and a
  // name of blanks alone counts as missing and gets the default.
  ASSERT_EQ(config->community->size(), 1);
  EXPECT_EQ(config->community->at(0), (CommunityLink{u8("Cộng Đồng"), QStringLiteral("https://a.example/x"), QStringLiteral("/l.png")}));
  // Only the third entry has a usable url. The first has none, the second only a blank, and the
  // last is no object; each is skipped without spoiling the rest. The number 7 becomes the name as
  // text.
  const auto list = AppConfig::fromJson(parse(R"({"community":[{"name":"A"},{"url":" "},{"url":"u","name":7},"x"]})"));
  ASSERT_TRUE(list->community);
  ASSERT_EQ(list->community->size(), 1);
  EXPECT_EQ(list->community->at(0).name, QStringLiteral("7"));
  EXPECT_EQ(list->community->at(0).logoUrl, std::nullopt);
  // Null means that no links were given, which the record keeps apart from a list.
  EXPECT_EQ(AppConfig::fromJson(parse(R"({"community":null})"))->community, std::nullopt);
  EXPECT_FALSE(AppConfig::fromJson(parse("[1]")));
}

TEST(AppConfigRecord, UpdateBuildsAreTruncatedAndMustBeNumbers) {
  const auto config = AppConfig::fromJson(
      parse(R"({"windowsUpdate":{"latestBuild":1234.9,"minBuild":null,"downloadUrl":"u","sha256":"ABC","notes":5}})"));
  ASSERT_TRUE(config && config->windowsUpdate);
  // 1234.9 loses its fraction, a null build becomes 0, the hash is put in lower case so that it
  // compares equal however the service writes it, and the number in the notes turns into text.
  EXPECT_EQ(*config->windowsUpdate, (WindowsUpdateInfo{1234, 0, QStringLiteral("u"), QStringLiteral("abc"), QStringLiteral("5")}));
  // The value is far beyond an int, and a plain conversion would be undefined behaviour in C++, so
  // it is held at the largest int.
  EXPECT_EQ(AppConfig::fromJson(parse(R"({"windowsUpdate":{"latestBuild":1e300}})"))->windowsUpdate->latestBuild,
            std::numeric_limits<int>::max());
  // A build given as text is an error and not 0, whereas a whole update block of the wrong type is
  // just ignored.
  EXPECT_THROW(AppConfig::fromJson(parse(R"({"windowsUpdate":{"latestBuild":"12"}})")), RecordError);
  EXPECT_EQ(AppConfig::fromJson(parse(R"({"windowsUpdate":"x"})"))->windowsUpdate, std::nullopt);
}

TEST(AppConfigRecord, CacheFormKeepsItsOrderAndStoresTheDefaultIcon) {
  const auto config = AppConfig::fromJson(
      parse(R"({"maintenance":"true","notice":12,"supportUrl":null,"allowRegistration":false,"community":[{"url":"u"}]})"));
  ASSERT_TRUE(config);
  // The text "true" does not switch maintenance on; only a real boolean may, so a badly typed flag
  // does not shut users out.
  EXPECT_FALSE(config->maintenance);
  EXPECT_EQ(config->notice, QStringLiteral("12"));
  EXPECT_EQ(QString::fromStdString(config->toJson().dump()),
            u8(R"({"maintenance":false,"maintenanceMessage":"","notice":"12","noticeIcon":"bell","supportUrl":"",)"
               R"("allowRegistration":false,"community":[{"name":"Cộng Đồng","url":"u"}]})"));
  AppConfig back = *AppConfig::fromJson(config->toJson());
  EXPECT_EQ(back.noticeIcon, QStringLiteral("bell"));
  // The cache form writes "bell" for an unset icon, so the record read back has an icon that the
  // original lacks. Taking it out again leaves the two equal in all other fields.
  back.noticeIcon.reset();
  EXPECT_EQ(back, *config);
  // A default record leaves out allowRegistration and community, so "not sent" is still unknown
  // after a restart and does not turn into false or an empty list.
  EXPECT_EQ(QString::fromStdString(AppConfig().toJson().dump()),
            QStringLiteral(R"({"maintenance":false,"maintenanceMessage":"","notice":"","noticeIcon":"bell","supportUrl":""})"));
}

TEST(AppConfigRecord, LongShownTextsAreCutAtACharacterWithAnEllipsis) {
  const QString ellipsis = QString(QChar(0x2026));
  struct Case {
    std::string text;
    // Counted in UTF-8 bytes, not in characters. The ellipsis itself takes three of them, so a cut
    // text has max - 3 bytes left for its own characters.
    qsizetype max;
    QString want;
  };
  // The fourth row has 5 - 3 = 2 bytes of room: "a" takes one, and the next character needs three,
  // so it goes as a whole. In the last row 8 - 3 = 5 bytes hold one four-byte character but not
  // two.
  const Case cases[] = {
      {"abc", 3, QStringLiteral("abc")},                       // fits exactly
      {"abcd", 3, ellipsis},                                   // no room beside the ellipsis
      {"abcdefgh", 6, QStringLiteral("abc") + ellipsis},       // 3 + 3 bytes
      {"a\xe1\xba\xa1zz", 5, QStringLiteral("a") + ellipsis},  // "ạ" (3 bytes) would be split
      {"a\xc3\xa2\xc3\xa2zzz", 6, u8("aâ") + ellipsis},
      {"\xf0\x9f\x8e\xae\xf0\x9f\x8e\xaex", 8, u8("🎮") + ellipsis},  // 4-byte characters
  };
  for (const Case& c : cases) {
    const QString got = cutUtf8Text(c.text, c.max);
    EXPECT_EQ(got, c.want) << c.text;
    // The limit must hold with the ellipsis counted in, even where dropping a whole character
    // leaves the result shorter than allowed.
    EXPECT_LE(got.toUtf8().size(), c.max) << c.text;
  }

  // What the service sends: the texts the pages show are cut where they are read, other
  // fields are not; the cut text reads back the same from the cache form.
  std::string huge;
  for (int i = 0; i < 300000; ++i) huge += "Bảo trì ";  // 2.7 MB
  // Braces in which each element is a pair starting with a text make an object here, not an array
  // of arrays.
  Json answer = {{"notice", huge}, {"maintenanceMessage", huge}, {"supportUrl", "https://h/" + huge}};
  const std::optional<AppConfig> config = AppConfig::fromJson(answer);
  ASSERT_TRUE(config);
  for (const QString& text : {config->notice, config->maintenanceMessage}) {
    EXPECT_LE(text.toUtf8().size(), kMaxShownTextBytes);
    // The lower bound shows that the text is filled nearly up to the limit: the cut gives up no
    // more than part of a character, so a much shorter result would mean that it cuts too early.
    EXPECT_GT(text.toUtf8().size(), kMaxShownTextBytes - 8);
    EXPECT_TRUE(text.startsWith(u8("Bảo trì Bảo trì"))) << text.left(20).toStdString();
    EXPECT_TRUE(text.endsWith(ellipsis));
  }
  // A shortened link would lead somewhere else, so this field keeps its full length.
  EXPECT_EQ(config->supportUrl, QString::fromStdString("https://h/" + huge));
  // The stored text already fits the limit, ellipsis included, so reading it again must not cut it
  // or add a second ellipsis.
  const AppConfig back = *AppConfig::fromJson(config->toJson());
  EXPECT_EQ(back.notice, config->notice);
  EXPECT_EQ(back.maintenanceMessage, config->maintenanceMessage);
  // A non-text notice is cut as its text form.
  Json numbers = Json::array();
  for (int i = 0; i < 5000; ++i) numbers.push_back(i);
  EXPECT_LE(AppConfig::fromJson({{"notice", numbers}})->notice.toUtf8().size(), kMaxShownTextBytes);

  Json notification = {{"id", "n1"}, {"title", huge}, {"message", huge}};
  // The notification has no date of its own, so the timestamp passed in serves as its fallback; it
  // plays no part in the checks here.
  const std::optional<AccountNotification> n = AccountNotification::fromJson(notification, Timestamp());
  ASSERT_TRUE(n);
  EXPECT_LE(n->title.toUtf8().size(), kMaxShownTextBytes);
  EXPECT_LE(n->message.toUtf8().size(), kMaxShownTextBytes);
}

TEST(NotificationRecords, DatesAndCountsFallBack) {
  const Timestamp now = at("2030-01-01T12:00:00");
  const NotificationPage page = NotificationPage::fromEnvelope(
      parse(R"([{"id":"n1","title":"Xin chào","readAt":null},{"title":"no id"},{"id":"n2","readAt":"2024-02-03T04:05:06Z","createdAt":"2024-02-01T00:00:00Z","link":5}])"),
      Json(), now);
  // The entry without an id is left out and its neighbours stay, so one bad entry does not empty
  // the page.
  ASSERT_EQ(page.items.size(), 2);
  EXPECT_EQ(page.unreadCount, 0);
  // Without a creation date the time passed in is used. A missing read date has no such fallback,
  // because any date there would mark the notification as read.
  EXPECT_EQ(page.items[0].createdAt, now);
  EXPECT_EQ(page.items[0].readAt, std::nullopt);
  EXPECT_EQ(page.items[0].message, QString());
  EXPECT_EQ(page.items[1].readAt, at("2024-02-03T04:05:06Z"));
  EXPECT_EQ(page.items[1].link, std::nullopt);
  // The count comes from the meta part alone, so it is read even when the data is not a list.
  EXPECT_EQ(NotificationPage::fromEnvelope(parse("{}"), parse(R"({"unreadCount":4,"total":9})"), now).unreadCount, 4);
  // 4.0 is a floating-point number in JSON terms and not taken for a count, so the fallback 0
  // applies.
  EXPECT_EQ(NotificationPage::fromEnvelope(parse("[]"), parse(R"({"unreadCount":4.0})"), now).unreadCount, 0);
}

TEST(SessionRecord, FlagsAndLabelsFollowTheirRules) {
  const auto s = UserSession::fromJson(parse(
      R"({"id":"s1","userAgent":null,"current":"true","endLabel":"","deviceName":"  Máy An ","revokedReason":3,"lastUsedAt":"bad"})"));
  ASSERT_TRUE(s);
  // The two flags have opposite defaults: a session is the current one only by a real true, but it
  // counts as active unless it says false.
  EXPECT_FALSE(s->current);
  EXPECT_TRUE(s->active);
  EXPECT_EQ(s->userAgent, QString());
  // An empty label is the same as none, so a caller has just one case to test for.
  EXPECT_EQ(s->endLabel, std::nullopt);
  EXPECT_EQ(s->deviceName, u8("Máy An"));
  // The reason and the last use are lenient, so a wrong type or an unreadable date leaves them
  // unset; the ip below is strict and throws.
  EXPECT_EQ(s->revokedReason, std::nullopt);
  EXPECT_EQ(s->lastUsedAt, std::nullopt);
  EXPECT_FALSE(UserSession::fromJson(parse(R"({"id":"s1","active":false})"))->active);
  EXPECT_THROW(UserSession::fromJson(parse(R"({"id":"s1","ip":4})")), RecordError);
}

TEST(SmallAnswerRecords, ReadTheirParts) {
  // A lifetime of 0 would end the browser login before it began, so 600 seconds are used; a
  // positive number such as 90 is kept.
  EXPECT_EQ(DesktopLoginStart::fromJson(parse(R"({"url":"u","verifier":"v","expiresInSeconds":0})"))->expiresInSeconds, 600);
  EXPECT_EQ(DesktopLoginStart::fromJson(parse(R"({"url":"u","verifier":"v","expiresInSeconds":90})"))->expiresInSeconds, 90);
  // Without the verifier the login could not be completed, so there is no start at all.
  EXPECT_FALSE(DesktopLoginStart::fromJson(parse(R"({"url":"u"})")));

  const DeleteAccountCheck none = DeleteAccountCheck::fromJson(parse("[]"));
  // When the answer says nothing usable, the password is asked for: the cautious side of the two
  // for a deletion.
  EXPECT_TRUE(none.needsPassword);
  EXPECT_TRUE(none.blockers.isEmpty());
  const DeleteAccountCheck some = DeleteAccountCheck::fromJson(parse(R"({"blockers":["a",1,"b"],"needsPassword":false})"));
  // The number among the blockers is dropped and the texts keep their order.
  EXPECT_EQ(some.blockers, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_FALSE(some.needsPassword);
  // A blocker list of the wrong type throws, because reading it as empty would claim that nothing
  // stands in the way of the deletion.
  EXPECT_THROW(DeleteAccountCheck::fromJson(parse(R"({"blockers":"a"})")), RecordError);

  // An answer that is no object still means that the code was sent, so the wait falls back to 60
  // seconds.
  EXPECT_EQ(OtpSent::fromJson(parse("7")).resendAfterSeconds, 60);
  EXPECT_EQ(OtpSent::fromJson(parse(R"({"resendAfterSeconds":30,"expiresInSeconds":null})")).resendAfterSeconds, 30);
  // Null is accepted as missing, but a fraction is not rounded; it throws.
  EXPECT_THROW(OtpSent::fromJson(parse(R"({"expiresInSeconds":1.5})")), RecordError);

  const auto setup = TwoFactorSetup::fromJson(parse(R"({"secret":"S","otpauthUrl":"otpauth://x","account":"an","qrDataUrl":"data:image/png;base64,iVBORw=="})"));
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->qrImage, QByteArray::fromBase64("iVBORw=="));
  // The bad base64 costs only the picture. The secret and the address stay usable, so the user can
  // still type in the key.
  EXPECT_EQ(TwoFactorSetup::fromJson(parse(R"({"secret":"S","otpauthUrl":"o","qrDataUrl":"data:image/png;base64,@@"})"))->qrImage,
            std::nullopt);
  EXPECT_FALSE(TwoFactorSetup::fromJson(parse(R"({"secret":"S"})")));

  const AuthProviders p = AuthProviders::fromJson(parse(R"({"google":{"enabled":true,"clientId":"c"},"apple":{"enabled":"yes"}})"));
  // Each provider is read by itself: the text "yes" leaves one off without affecting the other,
  // and an answer that is no object leaves the flag off.
  EXPECT_TRUE(p.googleEnabled);
  EXPECT_EQ(p.googleClientId, QStringLiteral("c"));
  EXPECT_FALSE(p.appleEnabled);
  EXPECT_FALSE(AuthProviders::fromJson(parse("1")).googleEnabled);
}

// --- the envelope ---------------------------------------------------------------------------

struct EnvelopeFailure {
  // Serves as input and expectation alike, since the exception has to carry the status it was read
  // with.
  int status;
  const char* body;
  // The expected code as text, also where the service sends a number or nothing.
  const char* code;
  const char* message;
};

TEST(ApiEnvelope, AnythingButSuccessTrueIsAnError) {
  // Without an error object the code is built from the status, as HTTP_200. With one, its code is
  // turned into text, so an absent or null code reads "null" and 42 reads "42". A success flag
  // does not help a 502, and the text "true" is no success.
  const EnvelopeFailure cases[] = {
      {200, "", "HTTP_200", "Máy chủ trả lỗi 200."},
      {200, R"({"success":"true","data":1})", "HTTP_200", "Máy chủ trả lỗi 200."},
      {200, R"({"data":1})", "HTTP_200", "Máy chủ trả lỗi 200."},
      {500, "<html>oops</html>", "HTTP_500", "Máy chủ trả lỗi 500."},
      {502, R"({"success":true,"data":1})", "HTTP_502", "Máy chủ trả lỗi 502."},
      {400, R"({"error":{"message":"x"}})", "null", "x"},
      {400, R"({"error":{"code":null,"message":null}})", "null", "Có lỗi xảy ra."},
      {409, R"({"error":{"code":42,"message":7}})", "42", "7"},
      {401, R"({"success":false,"error":{"code":"AUTH_X"}})", "AUTH_X", "Có lỗi xảy ra."},
  };
  for (const EnvelopeFailure& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      parseApiEnvelope(c.status, QString::fromUtf8(c.body));
      // Each row has to throw, so a return from the call is itself the failure.
      ADD_FAILURE() << "succeeded";
    } catch (const AccountException& e) {
      EXPECT_EQ(e.code(), QString::fromUtf8(c.code));
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
      EXPECT_EQ(e.status(), c.status);
    }
  }
}

TEST(ApiEnvelope, SuccessGivesTheDataAndFieldsBecomeTexts) {
  // Success without data is a valid answer and gives a null value, not an error.
  EXPECT_EQ(parseApiEnvelope(200, QStringLiteral(R"({"success":true})")), Json());
  EXPECT_EQ(parseApiEnvelope(201, QStringLiteral(R"({"success":true,"data":{"a":1}})")), parse(R"({"a":1})"));
  // The plain reader returns the data alone; lists use this one, because their unread count
  // travels in the meta part.
  const ApiEnvelope page = parseApiEnvelopeWithMeta(200, QStringLiteral(R"({"success":true,"data":[],"meta":{"unreadCount":2}})"));
  EXPECT_EQ(page.meta, parse(R"({"unreadCount":2})"));
  try {
    parseApiEnvelope(422, QStringLiteral(R"({"error":{"code":"VALIDATION","message":"m","details":{"fields":{"email":"Sai","age":3,"x":null}}}})"));
    ADD_FAILURE() << "succeeded";
  } catch (const AccountException& e) {
    // Every value is turned into text, even the null, so a form can show a message for each field
    // named without checking types.
    EXPECT_EQ(e.fields().value(QStringLiteral("email")), QStringLiteral("Sai"));
    EXPECT_EQ(e.fields().value(QStringLiteral("age")), QStringLiteral("3"));
    EXPECT_EQ(e.fields().value(QStringLiteral("x")), QStringLiteral("null"));
    EXPECT_EQ(e.text(), QStringLiteral("AccountException(VALIDATION, 422): m"));
  }
  try {
    parseApiEnvelope(400, QStringLiteral(R"({"error":{"code":"C","details":{"fields":["email"]}}})"));
  } catch (const AccountException& e) {
    // Fields given as a list name no messages, so they are ignored, while the error itself still
    // arrives.
    EXPECT_TRUE(e.fields().isEmpty());
  }
}

TEST(ApiEnvelope, NestingDeeperThanAnyAnswerIsNotJson) {
  // 100,000 arrays inside each other could exhaust the stack in code that walks them recursively.
  // The text is well formed, so only a limit on depth can refuse it, and it then counts as an
  // answer without an envelope.
  const QString deep = QStringLiteral(R"({"success":true,"data":)") + QString(100000, QLatin1Char('[')) +
                       QString(100000, QLatin1Char(']')) + QLatin1Char('}');
  try {
    parseApiEnvelope(200, deep);
    ADD_FAILURE() << "succeeded";
  } catch (const AccountException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("HTTP_200"));
  }
  // Brackets inside texts do not count.
  const QString text = QStringLiteral(R"({"success":true,"data":")") + QString(1000, QLatin1Char('[')) + QStringLiteral(R"("})");
  EXPECT_TRUE(parseApiEnvelope(200, text).is_string());
}

TEST(ApiErrorText, ScreensShowFixedOrTitleCasedTexts) {
  // Exceptions that are not the service's own get one fixed text, so internal wording such as
  // "boom" does not reach a screen.
  EXPECT_EQ(apiErrorText(std::runtime_error("boom")), u8("Có Lỗi Xảy Ra — Thử Lại Sau"));
  EXPECT_EQ(apiErrorText(RecordError(QStringLiteral("x"))), u8("Có Lỗi Xảy Ra — Thử Lại Sau"));
  // Either sign is enough: status 404 with any code, or the code NOT_FOUND with another status,
  // here 400.
  EXPECT_EQ(apiErrorText(AccountException(QStringLiteral("X"), QStringLiteral("m"), 404)), u8("Máy Chủ Chưa Hỗ Trợ App — Thử Lại Sau"));
  EXPECT_EQ(apiErrorText(AccountException(QStringLiteral("NOT_FOUND"), QStringLiteral("m"), 400)),
            u8("Máy Chủ Chưa Hỗ Trợ App — Thử Lại Sau"));
  EXPECT_EQ(apiErrorText(AccountException(QStringLiteral("RATE_LIMITED"), QStringLiteral("m"), 429)),
            u8("Thử Quá Nhiều Lần — Đợi Một Lát Rồi Thử Lại"));
  // A message without a fixed text is shown as sent, with a capital at the start of each word and
  // the punctuation kept.
  EXPECT_EQ(apiErrorText(AccountException(QStringLiteral("NETWORK"), u8("máy chủ không phản hồi. thử lại sau."))),
            u8("Máy Chủ Không Phản Hồi. Thử Lại Sau."));
  // Accepts a stored exception as well, for failures that are carried around before they are
  // shown.
  EXPECT_EQ(apiErrorText(std::make_exception_ptr(AccountException(QStringLiteral("A"), QStringLiteral("x y")))),
            QStringLiteral("X Y"));
}

TEST(ResponseWait, GrowsBySecondForEveryWhole64KiBOfAnUpload) {
  // An unknown upload size adds nothing to the base wait.
  EXPECT_EQ(responseWaitMs(20000, std::nullopt), 20000);
  // One byte short of 64 KiB adds nothing: the division drops the remainder, so 65535 / 65536 is 0
  // and the next byte brings the first extra second.
  EXPECT_EQ(responseWaitMs(20000, 65535), 20000);
  EXPECT_EQ(responseWaitMs(20000, 65536), 21000);
  EXPECT_EQ(responseWaitMs(20000, 131072), 22000);
  // 50 MiB are 800 whole blocks, so 800 seconds are added to the 20, which makes 820,000 ms.
  EXPECT_EQ(responseWaitMs(20000, 52428800), 820000);
}

}  // namespace
