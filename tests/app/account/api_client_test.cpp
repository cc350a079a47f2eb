// The service client over real TLS against the local test service: the headers of every
// request, the failures of the connection and of broken peers with their texts, each of the
// waits on a manual clock, images under the base URL only, and the account endpoints' request
// bodies byte for byte with the reading of their answers.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include "account/account_exception.h"
#include "account/api_client.h"
#include "account_test_support.h"
#include "base/app_errors.h"

using namespace accounttest;
using testservice::Request;
using testservice::Response;
using testservice::Server;
using testservice::Tls;

namespace {


// Sends real requests through ApiClient to servers that answer, stall, break off or refuse as the
// case demands, then compares both ends: the request the server recorded and the value or
// AccountException the caller received. The fixture shares only the recording clock; servers and
// clients belong to a single test or case. Tests of a wait first let the real connection reach the
// state in question, then move the clock to 1 ms before the limit, see the call still open, and
// add the last millisecond. Endpoint tests answer everything from one catch-all route, so that a
// table or a changing answer carries the cases.
class ApiClientTest : public ::testing::Test {
 protected:
  // Has to happen before a client sends anything: a wait started on another clock would not move
  // with advance.
  void SetUp() override { setAppClockForTesting(&clock); }
  void TearDown() override { setAppClockForTesting(nullptr); }

  // For tests that need no setting of their own. Those that change the limits, the time or the
  // device identity start from clientConfig themselves.
  std::unique_ptr<ApiClient> clientOf(const Server& server) { return std::make_unique<ApiClient>(clientConfig(server)); }

  RecordingClock clock;
};

TEST_F(ApiClientTest, RequestsCarryTheUserAgentTheDeviceHeadersAndTheToken) {
  Server server;
  server.route("/v1/x", [](const Request&) { return Response::data(Json{{"ok", true}}); });
  ApiClientConfig config = clientConfig(server);
  int lookups = 0;
  // Counts how often the client asks, because the identity is to be fetched once and then reused
  // for later requests.
  config.deviceIdentity = [&lookups] {
    ++lookups;
    return readyFuture(DeviceIdentity{QStringLiteral("id-1"), u8("Linux · máy An"), QStringLiteral("Linux PC"), QString()});
  };
  ApiClient client(config);
  EXPECT_EQ(await(client.requestJson(QStringLiteral("POST"), QStringLiteral("/v1/x"), Json{{"b", 1}, {"a", "ă"}},
                                     QStringLiteral("tok"))),
            (Json{{"ok", true}}));
  const Request r = *server.lastFor("/v1/x");
  EXPECT_EQ(r.method, "POST");
  // The base URL adds /api in front; routes are registered, and requests looked up, without it.
  EXPECT_EQ(r.target, "/api/v1/x");
  EXPECT_EQ(r.header("user-agent"), "Kavrilo/1.2.0 (Linux; Test OS)");
  EXPECT_EQ(r.header("accept"), "application/json");
  EXPECT_EQ(r.header("x-device-mac"), deviceMacFromId(QStringLiteral("id-1")).toLatin1());
  // The name is sent percent-encoded, which keeps the header within ASCII: a space becomes %20,
  // the middle dot its UTF-8 bytes C2 B7, and the letter á C3 A1.
  EXPECT_EQ(r.header("x-device-name"), "Linux%20%C2%B7%20m%C3%A1y%20An");
  EXPECT_EQ(r.header("authorization"), "Bearer tok");
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  // Keys stay in the order in which they were given, b before a, and non-ASCII letters travel as
  // UTF-8 rather than as escapes.
  EXPECT_EQ(r.body, u8(R"({"b":1,"a":"ă"})").toUtf8());

  // Looked up once; no token, no authorization; no body, no content type.
  await(client.requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x")));
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(server.lastFor("/v1/x")->header("authorization"), QByteArray());
  EXPECT_EQ(server.lastFor("/v1/x")->header("content-type"), QByteArray());
}

TEST_F(ApiClientTest, AFailedDeviceLookupOnlyLeavesTheDeviceHeadersOutUntilOneSucceeds) {
  Server server;
  server.route("/v1/x", [](const Request&) { return Response::data(1); });
  ApiClientConfig config = clientConfig(server);
  int lookups = 0;
  config.deviceIdentity = [&lookups] {
    // Only the first lookup fails. The request goes out all the same, and the failure is not
    // remembered, so the next request asks again.
    if (++lookups == 1) return failedFuture<DeviceIdentity>(AppError(QStringLiteral("không có")));
    return readyFuture(DeviceIdentity{QStringLiteral("id-2"), QStringLiteral("   "), QStringLiteral("Linux PC"), QString()});
  };
  ApiClient client(config);
  await(client.requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x")));
  // The map of headers is asked here, which tells an absent header from one sent with an empty
  // value.
  EXPECT_FALSE(server.lastFor("/v1/x")->headers.contains("x-device-mac"));
  await(client.requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x")));
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(server.lastFor("/v1/x")->header("x-device-mac"), deviceMacFromId(QStringLiteral("id-2")).toLatin1());
  // A blank name sends no name header.
  EXPECT_FALSE(server.lastFor("/v1/x")->headers.contains("x-device-name"));
}

// One way for a connection to fail, with the text the user gets for it.
struct TransportCase {
  const char* name;
  // Which certificate the server presents. With the three bad ones the handshake fails, so the
  // answer of the case is never used.
  Tls tls;
  Response answer;
  const char* message;
};

TEST_F(ApiClientTest, BrokenConnectionsAndPeersFailWithTheirTexts) {
  // Certificate trouble has its own text, because the remedy is on the user's machine; all the
  // other breaks share the general network text.
  const char* tlsText = "Lỗi kết nối bảo mật tới máy chủ. Kiểm tra ngày giờ máy hoặc tắt quét HTTPS của phần mềm diệt virus.";
  const char* failure = "Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại.";
  // The body is 64 KiB, large enough for a part of it to be on its way when the connection is
  // reset.
  Response reset = Response::data(std::string(64 * 1024, 'x'));
  reset.fault = Response::Fault::ResetMidBody;
  Response garbage;
  garbage.raw = QByteArray("garbage here\r\n\r\n");
  Response cutShort;
  // Announces 100 bytes and sends 10 before closing. The head is a valid 200, but an answer cut
  // short must not pass as complete.
  cutShort.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"success\"");
  Response dropped;
  dropped.drop = true;
  const TransportCase cases[] = {
      {"untrusted CA", Tls::Untrusted, Response::data(1), tlsText},
      {"wrong host", Tls::WrongHost, Response::data(1), tlsText},
      {"expired leaf", Tls::Expired, Response::data(1), tlsText},
      {"reset mid-body", Tls::Valid, reset, failure},
      {"body shorter than announced", Tls::Valid, cutShort, failure},
      {"garbage status line", Tls::Valid, garbage, failure},
      {"closed without answer", Tls::Valid, dropped, failure},
  };
  for (const TransportCase& c : cases) {
    SCOPED_TRACE(c.name);
    Server server(c.tls);
    server.route("/v1/x", [&c](const Request&) { return c.answer; });
    auto client = clientOf(server);
    const AccountException e = accountFailure(client->requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x")));
    EXPECT_EQ(e.code(), QStringLiteral("NETWORK"));
    EXPECT_EQ(e.message(), u8(c.message));
    // Status 0 means that no usable answer came. That holds even for the cut body, whose head did
    // say 200.
    EXPECT_EQ(e.status(), 0);
  }
}

TEST_F(ApiClientTest, ARefusedConnectionIsANetworkFailure) {
  quint16 port;
  {
    // The system picks a free port, and the probe closes at the end of the block, so nothing
    // listens there when the client connects.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  // The server's test configuration is not needed, since the connection is refused before any
  // certificate comes up.
  ApiClientConfig config;
  config.baseUrl = QStringLiteral("https://127.0.0.1:%1/api").arg(port);
  ApiClient client(config);
  const AccountException e = accountFailure(client.requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x")));
  EXPECT_EQ(e.message(), u8("Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại."));
}

TEST_F(ApiClientTest, AnswersAreTakenOnlyUpToTheirLimit) {
  Server server;
  Response announced;
  // Announces 41943040 bytes, which is 40 MiB, and sends a single one. The call can thus only fail
  // so quickly on the announced length, not on bytes received.
  announced.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 41943040\r\n\r\n{");
  server.route("/v1/announced", [&](const Request&) { return announced; });
  Response unannounced = Response::data(std::string(4096, 'y'));
  // Without a length in the head there is nothing to check in advance; the limit has to be applied
  // to the bytes as they arrive.
  unannounced.sendLength = false;
  server.route("/v1/unannounced", [&](const Request&) { return unannounced; });
  auto client = clientOf(server);
  AccountException e = accountFailure(client->requestJson(QStringLiteral("GET"), QStringLiteral("/v1/announced")));
  EXPECT_EQ(e.code(), QStringLiteral("TOO_LARGE"));
  EXPECT_EQ(e.message(), u8("Phản hồi máy chủ không hợp lệ."));
  ApiSendOptions small;
  // The body holds more than 4096 bytes, so 1024 is too small and 8192 further down is enough. The
  // same answer is refused and then accepted through the limit alone.
  small.maxBodyBytes = 1024;
  small.tooLargeMessage = QStringLiteral("too big");
  e = accountFailure(client->send(QStringLiteral("GET"), QStringLiteral("/v1/unannounced"), QStringLiteral("*/*"), std::nullopt, small));
  EXPECT_EQ(e.code(), QStringLiteral("TOO_LARGE"));
  // The caller's own text replaces the standard one, while the code remains TOO_LARGE.
  EXPECT_EQ(e.message(), QStringLiteral("too big"));
  small.maxBodyBytes = 8192;
  EXPECT_EQ(await(client->send(QStringLiteral("GET"), QStringLiteral("/v1/unannounced"), QStringLiteral("*/*"), std::nullopt, small))
                .body.size(),
            unannounced.body.size());
}

TEST_F(ApiClientTest, AConnectionThatNeverCompletesEndsAtTheConnectLimitOrTheOpenWait) {
  struct Case {
    // The limit set for the connection; endsAtMs is when the call really ends, the earlier of this
    // and the 20 s wait.
    int connectMs;
    int endsAtMs;
    const char* message;
  };
  // The connection limit (10 s) comes first; with a longer one, the 20 s wait for the request to
  // open ends it.
  for (const Case c : {Case{10000, 10000, "Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại."},
                       Case{30000, 20000, "Máy chủ không phản hồi. Thử lại sau."}}) {
    SCOPED_TRACE(c.connectMs);
    // Lengths noted in the previous case would otherwise satisfy startedOne too early.
    clock.started.clear();
    // Accepts the TCP connection but never answers the TLS handshake, so neither a refusal nor a
    // certificate error can end the call.
    Server server(Tls::NoHandshake);
    ApiClientConfig config = clientConfig(server);
    config.connectTimeoutMs = c.connectMs;
    ApiClient client(config);
    QFuture<Json> call = client.requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x"));
    // Both conditions are needed. If the clock moved before the client had started its wait, the
    // time would pass without counting towards it.
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 1 && clock.startedOne(c.connectMs); }));
    clock.advance(c.endsAtMs - 1);
    EXPECT_FALSE(call.isFinished());
    clock.advance(1);
    EXPECT_EQ(accountFailure(call).message(), u8(c.message));
  }
}

TEST_F(ApiClientTest, ASilentServerEndsAtTheResponseWait) {
  Server server;
  Response silent;
  silent.fault = Response::Fault::Silent;
  server.route("/v1/x", [&](const Request&) { return silent; });
  auto client = clientOf(server);
  QFuture<Json> call = client->requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x"));
  // The request has arrived, so the connection is made and only the answer is missing.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/x") == 1; }));
  clock.advance(19999);
  EXPECT_FALSE(call.isFinished());
  clock.advance(1);
  const AccountException e = accountFailure(call);
  EXPECT_EQ(e.code(), QStringLiteral("NETWORK"));
  // The code is the same as for a lost connection; only the text tells a silent server from an
  // unreachable one.
  EXPECT_EQ(e.message(), u8("Máy chủ không phản hồi. Thử lại sau."));
}

TEST_F(ApiClientTest, ABodyThatStopsEndsAtTheReadWaitOfTheRequest) {
  Server server;
  // The server sends the head and a part of the 1000 characters and then stops, so the call hangs
  // while reading and not while waiting for an answer.
  Response stall = Response::data(std::string(1000, 'z'));
  stall.fault = Response::Fault::StallMidBody;
  server.route("/v1/x", [&](const Request&) { return stall; });
  auto client = clientOf(server);
  ApiSendOptions options;
  options.readTimeoutMs = 60000;
  QFuture<ApiResponse> call = client->send(QStringLiteral("GET"), QStringLiteral("/v1/x"), QStringLiteral("*/*"), std::nullopt, options);
  // The head came: the request's own read wait runs.
  ASSERT_TRUE(waitUntil([&] { return clock.startedOne(60000); }));
  // This passes the 20 s of the response wait as well. The call stays open, so that wait no longer
  // applies once the head is in.
  clock.advance(59999);
  EXPECT_FALSE(call.isFinished());
  clock.advance(1);
  EXPECT_EQ(accountFailure(call).message(), u8("Máy chủ không phản hồi. Thử lại sau."));
}

TEST_F(ApiClientTest, AnUploadWaitsASecondLongerForEveryWhole64KiB) {
  struct Case {
    qint64 bytes;
    int wait;
  };
  // The two sides of the first step: 65535 bytes hold no whole 64 KiB and keep the 20000 ms, 65536
  // hold exactly one and get 21000 ms.
  for (const Case c : {Case{65535, 20000}, Case{65536, 21000}}) {
    SCOPED_TRACE(c.bytes);
    clock.started.clear();
    Server server;
    Response silent;
    silent.fault = Response::Fault::Silent;
    server.route("/v1/up", [&](const Request&) { return silent; });
    auto client = clientOf(server);
    ApiSendOptions options;
    // The bytes are filler and not a real multipart text. The client sends them as they are, with
    // the given content type, so their number alone decides the wait.
    options.multipart = MultipartBody{QByteArray(c.bytes, 'u'), QStringLiteral("multipart/form-data; boundary=b")};
    QFuture<ApiResponse> call = client->send(QStringLiteral("POST"), QStringLiteral("/v1/up"), QStringLiteral("application/json"),
                                             std::nullopt, options);
    ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/up") == 1; }));
    // The whole body has arrived, so the wait measured below is the one for the answer and not for
    // the sending.
    EXPECT_EQ(server.lastFor("/v1/up")->body.size(), c.bytes);
    EXPECT_EQ(server.lastFor("/v1/up")->header("content-type"), "multipart/form-data; boundary=b");
    EXPECT_TRUE(clock.startedOne(c.wait));
    clock.advance(c.wait - 1);
    EXPECT_FALSE(call.isFinished());
    clock.advance(1);
    EXPECT_EQ(accountFailure(call).message(), u8("Máy chủ không phản hồi. Thử lại sau."));
  }
}

TEST_F(ApiClientTest, ImagesAreFetchedOnlyUnderTheBaseUrl) {
  Server server;
  // The escape ends after 89 because P is not a hexadecimal digit; the data starts with that one
  // byte.
  const QByteArray png = "\x89PNG fake";
  server.route("/v1/img/a.png", [&](const Request&) { return Response{200, png, "image/png"}; });
  server.route("/v1/img/gone.png", [](const Request&) { return Response{404, "", "image/png"}; });
  server.route("/v1/img/empty.png", [](const Request&) { return Response{200, "", "image/png"}; });
  server.route("/v1/img/private.png", [](const Request&) { return Response{401, "", "image/png"}; });
  auto client = clientOf(server);
  // Another host, two relative paths, and an address on the right host whose path merely begins
  // with the same letters: /apix is not /api, so comparing plain text prefixes would not be
  // enough.
  for (const QString& outside : {QStringLiteral("https://evil.example/api/v1/img/a.png"), QStringLiteral("../x.png"),
                                 QStringLiteral("x.png"), server.origin() + QStringLiteral("/apix/v1/img/a.png")}) {
    SCOPED_TRACE(outside.toStdString());
    // Such an address gives no image rather than an error, and the token passed along stays
    // unused.
    EXPECT_EQ(await(client->fetchImage(QStringLiteral("tok"), outside)), std::nullopt);
  }
  // Nothing reached the server, so the address is judged before any request is made.
  EXPECT_TRUE(server.requests().isEmpty());

  EXPECT_EQ(await(client->fetchImage(QStringLiteral("tok"), QStringLiteral("/api/v1/img/a.png"))), png);
  const Request r = *server.lastFor("/v1/img/a.png");
  EXPECT_EQ(r.header("accept"), "image/png,image/*");
  EXPECT_EQ(r.header("authorization"), "Bearer tok");
  // A full address works too when it lies under the base URL, and the token is optional.
  EXPECT_EQ(await(client->fetchImage(std::nullopt, server.baseUrl() + QStringLiteral("/v1/img/a.png"))), png);
  EXPECT_EQ(await(client->fetchImage(std::nullopt, QStringLiteral("/api/v1/img/gone.png"))), std::nullopt);
  EXPECT_EQ(await(client->fetchImage(std::nullopt, QStringLiteral("/api/v1/img/empty.png"))), std::nullopt);
  // A 401 is the exception to "no image": it fails with the status, so that the caller can tell a
  // refused token from a missing picture.
  const AccountException e = accountFailure(client->fetchImage(std::nullopt, QStringLiteral("/api/v1/img/private.png")));
  EXPECT_EQ(e.code(), QStringLiteral("AUTH_UNAUTHENTICATED"));
  EXPECT_EQ(e.status(), 401);
}

// --- endpoints ------------------------------------------------------------------------------

struct BodyCase {
  const char* name;
  // All calls take this one form, so that endpoints with different results fit into the same
  // table.
  std::function<QFuture<void>(ApiClient&)> call;
  const char* method;
  // The full target as sent, with the /api of the base URL and any query.
  const char* target;
  const char* body;  // nullptr: none sent
};

// Turns a call with a result into one without. T has to be written out at each use, because a
// lambda is not a std::function and the compiler cannot deduce the type from it.
template <typename T>
std::function<QFuture<void>(ApiClient&)> calling(std::function<QFuture<T>(ApiClient&)> f) {
  // The closure keeps its own copy of f and is called later, when the table is run.
  return [f](ApiClient& c) -> QFuture<void> {
    QFuture<T> call = f(c);
    // The answers of this test do not read as every endpoint's result; only the request counts.
    return call.then([](const T&) {}).onFailed([](const std::exception&) {});
  };
}

// The same for endpoints that have no result: a failure is dropped, because the test looks only at
// the request.
QFuture<void> done(QFuture<void> f) {
  return f.onFailed([](const std::exception&) {});
}

TEST_F(ApiClientTest, AccountEndpointsSendTheirExactBodies) {
  Server server;
  // Answers every path with empty data, so that each call ends after its first request.
  server.routePrefix("/", [](const Request&) { return Response::data(nullptr); });
  auto client = clientOf(server);
  const QString t = QStringLiteral("tok");
  // The expected bodies also fix the order of the fields. Codes typed by the user lose their outer
  // spaces, as " 123456 " becomes "123456". Identifiers in a path are percent-encoded, as "s/1 x"
  // becomes s%2F1%20x, so that a slash cannot add a path segment.
  const BodyCase cases[] = {
      {"login", calling<LoginResult>([](ApiClient& c) { return c.login(QStringLiteral("an"), QStringLiteral("pw \"1\"")); }),
       "POST", "/api/v1/app/auth/login", R"({"identifier":"an","password":"pw \"1\""})"},
      {"two-factor code trimmed",
       calling<LoginResult>([](ApiClient& c) { return c.verifyTwoFactor(QStringLiteral("t2"), QStringLiteral(" 123456 ")); }),
       "POST", "/api/v1/app/auth/2fa", R"({"token":"t2","code":"123456"})"},
      {"refresh", calling<LoginResult>([](ApiClient& c) { return c.refresh(QStringLiteral("r1")); }), "POST",
       "/api/v1/app/auth/refresh", R"({"refreshToken":"r1"})"},
      {"logout", [](ApiClient& c) { return done(c.logout(QStringLiteral("r1"))); }, "POST", "/api/v1/app/auth/logout",
       R"({"refreshToken":"r1"})"},
      {"register without e-mail and code",
       calling<LoginResult>([](ApiClient& c) {
         // An empty e-mail and an absent code leave their keys out altogether; they are not sent
         // as empty text or null.
         return c.registerAccount(QStringLiteral("An"), QStringLiteral("an"), QString(), QStringLiteral("pw"), std::nullopt);
       }),
       "POST", "/api/v1/app/auth/register", R"({"displayName":"An","username":"an","password":"pw"})"},
      {"register with both",
       calling<LoginResult>([](ApiClient& c) {
         // With both present, the e-mail stands between the username and the password and the code
         // comes last.
         return c.registerAccount(QStringLiteral("An"), QStringLiteral("an"), QStringLiteral("a@b.c"), QStringLiteral("pw"),
                                  QStringLiteral("111222"));
       }),
       "POST", "/api/v1/app/auth/register",
       R"({"displayName":"An","username":"an","email":"a@b.c","password":"pw","otp":"111222"})"},
      {"register code", calling<OtpSent>([](ApiClient& c) { return c.sendRegisterOtp(QStringLiteral("a@b.c")); }), "POST",
       "/api/v1/app/auth/register/otp", R"({"email":"a@b.c"})"},
      {"forgot", calling<OtpSent>([](ApiClient& c) { return c.forgotPassword(QStringLiteral("a@b.c")); }), "POST",
       "/api/v1/app/auth/forgot-password", R"({"email":"a@b.c"})"},
      {"verify reset code",
       calling<QString>([](ApiClient& c) { return c.verifyResetOtp(QStringLiteral("a@b.c"), QStringLiteral("9")); }), "POST",
       "/api/v1/app/auth/verify-otp", R"({"email":"a@b.c","otp":"9"})"},
      {"reset", [](ApiClient& c) { return done(c.resetPassword(QStringLiteral("rt"), QStringLiteral("new"))); }, "POST",
       "/api/v1/app/auth/reset-password", R"({"resetToken":"rt","password":"new","confirmPassword":"new"})"},
      {"unlock code",
       calling<std::optional<QString>>([](ApiClient& c) { return c.sendUnlockOtp(QStringLiteral(" an ")); }), "POST",
       "/api/v1/app/auth/device-lock/send-otp", R"({"identifier":"an"})"},
      {"unlock",
       [](ApiClient& c) { return done(c.unlockDevice(QStringLiteral(" an "), QStringLiteral(" 42 "))); }, "POST",
       "/api/v1/app/auth/device-lock/unlock", R"({"identifier":"an","otp":"42"})"},
      {"providers", calling<AuthProviders>([](ApiClient& c) { return c.getAuthProviders(); }), "GET",
       "/api/v1/app/auth/providers?platform=windows", nullptr},
      {"desktop start",
       calling<DesktopLoginStart>([](ApiClient& c) { return c.startDesktopLogin(QStringLiteral("google"), 53123); }), "POST",
       "/api/v1/app/auth/desktop/start", R"({"provider":"google","port":53123})"},
      {"desktop exchange",
       calling<LoginResult>([](ApiClient& c) { return c.exchangeDesktopGrant(QStringLiteral("g"), QStringLiteral("v")); }),
       "POST", "/api/v1/app/auth/desktop/exchange", R"({"grant":"g","verifier":"v"})"},
      {"config", calling<AppConfig>([](ApiClient& c) { return c.getConfig(); }), "GET", "/api/v1/app/config", nullptr},
      {"me", calling<AccountUser>([t](ApiClient& c) { return c.getMe(t); }), "GET", "/api/v1/app/me", nullptr},
      {"delete check", calling<DeleteAccountCheck>([t](ApiClient& c) { return c.getDeleteCheck(t); }), "GET",
       "/api/v1/app/me/delete-check", nullptr},
      {"delete without password", [t](ApiClient& c) { return done(c.deleteAccount(t, std::nullopt)); }, "POST",
       "/api/v1/app/me/delete-account", R"({"confirm":true})"},
      {"delete with password", [t](ApiClient& c) { return done(c.deleteAccount(t, QStringLiteral("pw"))); }, "POST",
       "/api/v1/app/me/delete-account", R"({"password":"pw","confirm":true})"},
      {"web link", calling<QString>([t](ApiClient& c) { return c.createWebLink(t, QStringLiteral("/app/support")); }), "POST",
       "/api/v1/app/web-link", R"({"path":"/app/support"})"},
      {"2fa setup", calling<TwoFactorSetup>([t](ApiClient& c) { return c.setupTwoFactor(t); }), "POST",
       "/api/v1/app/security/2fa/setup", R"({})"},
      {"2fa on", [t](ApiClient& c) { return done(c.enableTwoFactor(t, QStringLiteral(" 1 "))); }, "POST",
       "/api/v1/app/security/2fa/enable", R"({"code":"1"})"},
      {"2fa off", [t](ApiClient& c) { return done(c.disableTwoFactor(t, QStringLiteral("2"))); }, "POST",
       "/api/v1/app/security/2fa/disable", R"({"code":"2"})"},
      {"lock on",
       [t](ApiClient& c) { return done(c.enableDeviceLock(t, QStringLiteral("02:00:00:00:00:01"), u8("Linux · máy"))); },
       "POST", "/api/v1/app/security/device-lock", R"({"mac":"02:00:00:00:00:01","name":"Linux · máy"})"},
      {"lock off", [t](ApiClient& c) { return done(c.disableDeviceLock(t)); }, "DELETE", "/api/v1/app/security/device-lock",
       nullptr},
      {"password set",
       [t](ApiClient& c) {
         // An empty current password drops its key, which makes this the request for setting a
         // first password.
         return done(c.changePassword(t, QString(), QStringLiteral("n"), QStringLiteral("n")));
       },
       "POST", "/api/v1/me/password", R"({"newPassword":"n","confirmPassword":"n","logoutOtherSessions":true})"},
      {"password change",
       [t](ApiClient& c) {
         // The confirmation differs from the new password and is still sent as it stands: the
         // client does not compare the two.
         return done(c.changePassword(t, QStringLiteral("o"), QStringLiteral("n"), QStringLiteral("m")));
       },
       "POST", "/api/v1/me/password",
       R"({"currentPassword":"o","newPassword":"n","confirmPassword":"m","logoutOtherSessions":true})"},
      {"profile",
       calling<AccountUser>([t](ApiClient& c) {
         // Absent values are not left out here. The phone goes as null, the birth date and the
         // address as empty text, so the request states every field of the profile.
         return c.updateProfile(t, u8("Ân"), std::nullopt, std::nullopt, QStringLiteral("nam"), std::nullopt);
       }),
       "PATCH", "/api/v1/me/profile", R"({"displayName":"Ân","phone":null,"birthDate":"","gender":"nam","address":""})"},
      {"e-mail code", calling<bool>([t](ApiClient& c) { return c.sendEmailOtp(t, std::nullopt); }), "POST",
       "/api/v1/me/email-verification/otp", R"({})"},
      {"e-mail code to", calling<bool>([t](ApiClient& c) { return c.sendEmailOtp(t, QStringLiteral("a@b.c")); }), "POST",
       "/api/v1/me/email-verification/otp", R"({"email":"a@b.c"})"},
      {"verify e-mail",
       [t](ApiClient& c) { return done(c.verifyEmail(t, QStringLiteral(" 5 "), QStringLiteral("a@b.c"))); }, "POST",
       "/api/v1/me/email-verification/verify", R"({"otp":"5","email":"a@b.c"})"},
      {"sessions", calling<QList<UserSession>>([t](ApiClient& c) { return c.getSessions(t); }), "GET", "/api/v1/me/sessions",
       nullptr},
      {"revoke", [t](ApiClient& c) { return done(c.revokeSession(t, QStringLiteral("s/1 x"))); }, "DELETE",
       "/api/v1/me/sessions/s%2F1%20x", nullptr},
      {"notifications", calling<NotificationPage>([t](ApiClient& c) { return c.getNotifications(t); }), "GET",
       "/api/v1/notifications?page=1&pageSize=30", nullptr},
      {"ten notifications", calling<NotificationPage>([t](ApiClient& c) { return c.getNotifications(t, 10); }), "GET",
       "/api/v1/notifications?page=1&pageSize=10", nullptr},
      {"unread", calling<int>([t](ApiClient& c) { return c.getUnreadCount(t); }), "GET", "/api/v1/notifications/unread-count",
       nullptr},
      {"read one", [t](ApiClient& c) { return done(c.markNotificationRead(t, QStringLiteral("a/b"))); }, "POST",
       "/api/v1/notifications/a%2Fb/read", nullptr},
      {"read all", [t](ApiClient& c) { return done(c.markAllNotificationsRead(t)); }, "POST", "/api/v1/notifications/read-all",
       nullptr},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = int(server.requests().size());
    await(c.call(*client));
    // Exactly one request per call; it is asserted because the next line takes the last entry as
    // the one just made.
    ASSERT_EQ(server.requests().size(), before + 1);
    const Request& r = server.requests().last();
    EXPECT_EQ(r.method, QByteArray(c.method));
    EXPECT_EQ(r.target, QByteArray(c.target));
    // The comparison is by bytes, so spacing, key order and escapes count. A case without a body
    // must send none.
    EXPECT_EQ(r.body, c.body ? QByteArray(c.body) : QByteArray());
    if (c.body) EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    // The target decides whether a token is expected: /api/v1/app/me/delete-check needs one,
    // /api/v1/app/auth/login must not carry one. A signed-in endpoint under a new prefix has to be
    // added here.
    const bool signedIn = QByteArray(c.target).startsWith("/api/v1/me") || QByteArray(c.target).startsWith("/api/v1/notifications") ||
                          QByteArray(c.target).startsWith("/api/v1/app/me") || QByteArray(c.target).startsWith("/api/v1/app/web-link") ||
                          QByteArray(c.target).startsWith("/api/v1/app/security");
    EXPECT_EQ(r.header("authorization"), signedIn ? QByteArray("Bearer tok") : QByteArray());
  }
}

TEST_F(ApiClientTest, EndpointAnswersAreReadAsEachOneSays) {
  Server server;
  Json answer;
  // The route reads the variable at each request, so assigning answer sets what the next call
  // receives.
  server.routePrefix("/", [&](const Request&) { return Response::data(answer); });
  auto client = clientOf(server);
  const QString t = QStringLiteral("tok");

  // A count of the wrong type reads as 0 and not as a failure; the text "3" is not converted.
  answer = {{"count", "3"}};
  EXPECT_EQ(await(client->getUnreadCount(t)), 0);
  answer = {{"count", 3}};
  EXPECT_EQ(await(client->getUnreadCount(t)), 3);
  // No data at all also reads as "not yet verified"; only an explicit true says otherwise.
  answer = nullptr;
  EXPECT_FALSE(await(client->sendEmailOtp(t, std::nullopt)));
  answer = {{"alreadyVerified", true}};
  EXPECT_TRUE(await(client->sendEmailOtp(t, std::nullopt)));
  // An address alone is not enough to start a desktop sign-in, so the answer is refused with a
  // text meant for the user.
  answer = {{"url", "https://x"}};
  AccountException e = accountFailure(client->startDesktopLogin(QStringLiteral("apple"), 1));
  EXPECT_EQ(e.code(), QStringLiteral("INTERNAL_ERROR"));
  EXPECT_EQ(e.message(), u8("Máy Chủ Trả Dữ Liệu Lạ — Thử Lại Sau."));
  // The user is there, but its id is a number where text is expected; the record is refused rather
  // than converted.
  answer = {{"user", {{"id", 1}, {"username", "an"}}}};
  EXPECT_EQ(accountFailure(client->getMe(t)).code(), QStringLiteral("BAD_RESPONSE"));
  // A bare string where these three endpoints need an object.
  answer = "https://x";
  EXPECT_EQ(accountFailure(client->createWebLink(t, QStringLiteral("/a"))).code(), QStringLiteral("BAD_RESPONSE"));
  EXPECT_EQ(accountFailure(client->verifyResetOtp(QStringLiteral("a"), QStringLiteral("b"))).code(), QStringLiteral("BAD_RESPONSE"));
  EXPECT_EQ(accountFailure(client->setupTwoFactor(t)).code(), QStringLiteral("BAD_RESPONSE"));
  answer = {{"windowsUpdate", {{"latestBuild", "new"}}}};
  // This one fails with RecordError and not with AccountException, so a caller that handles only
  // the latter would miss it.
  EXPECT_THROW(await(client->getConfig()), RecordError);
  answer = "not a configuration";
  // An answer that is no object at all counts as an empty configuration, while an object with a
  // bad value fails as above.
  EXPECT_EQ(await(client->getConfig()), AppConfig());
  answer = {{"emailMasked", "a***@b.c"}};
  EXPECT_EQ(await(client->sendUnlockOtp(QStringLiteral("an"))), QStringLiteral("a***@b.c"));
  // The second entry has a number as its id. It is skipped, and the readable session is still
  // returned.
  answer = Json::array({{{"id", "s1"}, {"current", true}}, {{"id", 2}}});
  const QList<UserSession> sessions = await(client->getSessions(t));
  ASSERT_EQ(sessions.size(), 1);
  EXPECT_TRUE(sessions[0].current);

  // A failing sign-out is never the caller's problem.
  server.routePrefix("/v1/app/auth/logout", [](const Request&) {
    return Response::error(500, QStringLiteral("BOOM"), QStringLiteral("x"));
  });
  // The route just set answers logout with a 500 in place of the general answer, and the future
  // still finishes normally.
  EXPECT_NO_THROW(await(client->logout(QStringLiteral("r"))));
}

TEST_F(ApiClientTest, AnAvatarGoesAsOneFilePartWithItsTypeAndALongerReadWait) {
  Server server;
  server.route("/v1/me/avatar", [](const Request&) { return Response::data(Json{{"avatarUrl", "/u/a.png"}}); });
  ApiClientConfig config = clientConfig(server);
  // The boundary is built from this time, so a fixed value makes the whole body predictable.
  config.now = [] { return Timestamp::fromMicros(1700000000123456); };
  ApiClient client(config);
  EXPECT_EQ(await(client.uploadAvatar(QStringLiteral("tok"), QByteArray("IMG"), QStringLiteral("Ảnh \"1\".PNG"))),
            QStringLiteral("/u/a.png"));
  const Request r = *server.lastFor("/v1/me/avatar");
  EXPECT_EQ(r.header("content-type"), "multipart/form-data; boundary=vqx1700000000123456");
  EXPECT_EQ(r.header("authorization"), "Bearer tok");
  // The quotation marks are taken out of the file name, since one of them would end the quoted
  // value early. The ending .PNG is recognised in capitals, and the boundary that closes the body
  // carries two more dashes.
  EXPECT_EQ(r.body, u8("--vqx1700000000123456\r\n"
                       "Content-Disposition: form-data; name=\"file\"; filename=\"Ảnh 1.PNG\"\r\n"
                       "Content-Type: image/png\r\n"
                       "\r\n"
                       "IMG\r\n"
                       "--vqx1700000000123456--\r\n")
                        .toUtf8());
  // The upload asks for a read wait of 60 s; startedOne shows that it really ran.
  EXPECT_TRUE(clock.startedOne(60000));
  await(client.uploadAvatar(QStringLiteral("tok"), QByteArray("G"), QStringLiteral("x.gif")));
  // An ending without a type of its own, such as .gif, is sent as JPEG.
  EXPECT_TRUE(server.lastFor("/v1/me/avatar")->body.contains("Content-Type: image/jpeg\r\n"));
  await(client.uploadAvatar(QStringLiteral("tok"), QByteArray("W"), QStringLiteral("x.webp")));
  EXPECT_TRUE(server.lastFor("/v1/me/avatar")->body.contains("Content-Type: image/webp\r\n"));
}

}  // namespace

// A connection that closes before any answer byte ends the request with the network failure,
// and the request has reached the server once: the server may have acted on it, so it is
// never sent again, over plain HTTP or TLS, with or without a body. The next request on the
// same client goes out and is answered.
TEST_F(ApiClientTest, ARequestWhoseConnectionClosesBeforeTheAnswerGoesOutOnce) {
  // One kind of request over one kind of connection. At most one of jsonBody and upload is set;
  // with neither, nothing is sent as a body.
  struct Case {
    const char* name;
    Tls tls;
    const char* method;
    bool jsonBody;
    bool upload;
  };
  // The methods are mixed on purpose: a network library may repeat a request by itself depending
  // on its method, on a body or on the connection, so no single case could stand for the others.
  const Case cases[] = {
      {"plain GET", Tls::Plain, "GET", false, false},
      {"plain POST without a body", Tls::Plain, "POST", false, false},
      {"plain POST", Tls::Plain, "POST", true, false},
      {"TLS GET", Tls::Valid, "GET", false, false},
      {"TLS POST", Tls::Valid, "POST", true, false},
      {"TLS DELETE", Tls::Valid, "DELETE", false, false},
      {"TLS upload", Tls::Valid, "POST", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server server(c.tls);
    // The route holds a reference to this, so switching it later changes the answer without a new
    // route or server.
    bool drop = true;
    server.route("/v1/x", [&drop](const Request&) {
      Response r = Response::data(Json{{"ok", true}});
      r.drop = drop;
      return r;
    });
    auto client = clientOf(server);
    ApiSendOptions options;
    if (c.jsonBody) options.jsonBody = Json{{"tab", "t1"}};
    // 200 KiB, so that the upload is much larger than the other bodies. The fixed time makes its
    // boundary the same on every run.
    if (c.upload)
      options.multipart = multipartFileBody(QStringLiteral("file"), QStringLiteral("a.png"), QStringLiteral("image/png"),
                                            QByteArray(200 * 1024, 'p'), Timestamp::fromMicros(1));
    // The server records the request and then closes without a byte of answer, so the client
    // cannot know whether it was carried out.
    const AccountException e = accountFailure(client->send(QString::fromLatin1(c.method), QStringLiteral("/v1/x"),
                                                           QStringLiteral("application/json"), std::nullopt, options));
    EXPECT_EQ(e.code(), QStringLiteral("NETWORK"));
    EXPECT_EQ(e.message(), u8("Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại."));
    // Give a resend, were there one, the time to arrive.
    QEventLoop loop;
    // A real timer and a running event loop, not the manual clock: a second request would need
    // real time and events to get out.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(server.countFor("/v1/x"), 1);
    if (c.upload) {
      // The body is compared too, to show that the request had arrived complete before the
      // connection closed.
      EXPECT_EQ(server.lastFor("/v1/x")->body, options.multipart->bytes);
    } else if (c.jsonBody) {
      EXPECT_EQ(server.lastFor("/v1/x")->body, QByteArray(R"({"tab":"t1"})"));
    } else {
      EXPECT_TRUE(server.lastFor("/v1/x")->body.isEmpty());
    }

    // From here on the same route answers, while the client keeps whatever state the closed
    // connection left behind.
    drop = false;
    const ApiResponse answered = await(client->send(QString::fromLatin1(c.method), QStringLiteral("/v1/x"),
                                                    QStringLiteral("application/json"), std::nullopt, options));
    EXPECT_EQ(answered.status, 200);
    // One request for each call of send: the failed one was not delivered again together with the
    // new one.
    EXPECT_EQ(server.countFor("/v1/x"), 2);
  }
}
