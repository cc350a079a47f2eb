// Pictures outside the API: the picture loader against local TLS hosts (the test service's own
// origin and a second host named localhost), with good and broken answers; and the account's
// icon cache, which sends only API images through the API client.
#include <gtest/gtest.h>

#include <QSslConfiguration>

#include "account/account_controller.h"
#include "account/picture_loader.h"
#include "account_test_support.h"
#include "account_service.h"
#include "https_server.h"

namespace accounttest {
namespace {

using testservice::Request;
using testservice::Response;
using testservice::Server;
using testservice::Tls;

// Runs small TLS hosts inside the test and checks both what a picture load returns and what it
// sent. The loader is tried alone first, against good, broken and oversized answers and then
// against hosts whose TLS must be refused. A table fixes which addresses count as API images. The
// last test joins the two in the controller's icon cache, where that distinction decides whether a
// request carries the account's token. The configuration here adds the test authority to the
// default ones and keeps peer verification on, so a bad certificate still ends the connection.
QSslConfiguration trustingTestCa() {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(Server::trustedCertificates());
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return tls;
}

Response picture(QByteArray bytes) {
  Response r;
  r.contentType = "image/png";
  r.body = std::move(bytes);
  return r;
}

// The outcome of a load: the bytes, or none after a failure.
std::optional<QByteArray> outcome(QFuture<QByteArray> load) {
  // A failed load arrives as an exception. Turning it into an empty optional lets one table hold
  // successes and failures, and keeps a failure apart from a load of zero bytes.
  try {
    return await(load);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool carriesNothingOfTheAccount(const Request& r) {
  // A header that was not sent reads as empty, so this covers the token, the device headers and
  // cookies at once.
  return r.method == "GET" && r.body.isEmpty() && r.header("authorization").isEmpty() &&
         r.header("x-device-mac").isEmpty() && r.header("x-device-name").isEmpty() && r.header("cookie").isEmpty();
}

TEST(PictureLoader, LoadsAPlainGetAndRefusesBrokenAnswersWithoutHanging) {
  Server host;
  PictureLoaderLimits limits;
  // Small limits keep the test quick: 64 KiB is 65,536 bytes, and a host that stops answering
  // costs about two seconds.
  limits.maxBytes = 64 * 1024;
  limits.timeoutMs = 2000;
  PictureLoader loader(&trustingTestCa, QStringLiteral("Kavrilo/1.2.0 (Linux; Test OS)"), limits);
  host.route("/a.png", [](const Request&) { return picture("PNGDATA"); });
  // Exactly 65,536 bytes still load; the next route sends 65,537 and is refused, so the limit
  // itself is allowed.
  host.route("/exact.png", [&](const Request&) { return picture(QByteArray(limits.maxBytes, 'x')); });
  host.route("/huge.png", [&](const Request&) { return picture(QByteArray(limits.maxBytes + 1, 'x')); });
  // 262,144 bytes with no length announced: the header gives no warning, so the limit has to be
  // applied while the body comes in.
  host.route("/huge-unannounced.png", [&](const Request&) {
    Response r = picture(QByteArray(4 * limits.maxBytes, 'x'));
    r.sendLength = false;
    return r;
  });
  host.route("/slow.png", [](const Request&) {
    Response r = picture("PNG");
    r.fault = Response::Fault::Silent;
    return r;
  });
  // Part of the body arrives and then nothing more, so the time limit has to cover the body and
  // not just the wait for an answer.
  host.route("/stalled.png", [](const Request&) {
    Response r = picture(QByteArray(4096, 'x'));
    r.fault = Response::Fault::StallMidBody;
    return r;
  });
  // Points at the picture that loads in the first case. A loader that followed it would return
  // those bytes and add a second request.
  host.route("/moved.png", [&](const Request&) {
    Response r{302, "", "text/plain"};
    r.headers = {{"Location", (host.origin() + QStringLiteral("/a.png")).toUtf8()}};
    return r;
  });
  host.route("/gone.png", [](const Request&) { return Response{404, "", "image/png"}; });
  // A 200 with no bytes is a failure, not an empty picture.
  host.route("/empty.png", [](const Request&) { return picture(""); });
  host.route("/refused.png", [](const Request&) { return Response::error(401, "AUTH_UNAUTHENTICATED", "x"); });
  const QString o = host.origin();
  const struct {
    const char* path;
    std::optional<QByteArray> want;
  } cases[] = {
      {"/a.png", QByteArray("PNGDATA")},
      {"/exact.png", QByteArray(limits.maxBytes, 'x')},
      {"/huge.png", std::nullopt},
      {"/huge-unannounced.png", std::nullopt},
      {"/slow.png", std::nullopt},
      {"/stalled.png", std::nullopt},
      {"/moved.png", std::nullopt},
      {"/gone.png", std::nullopt},
      {"/empty.png", std::nullopt},
      {"/refused.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The host keeps the requests of earlier cases, so each case looks only at what it added.
    const int before = int(host.requests().size());
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(outcome(loader.load(o + QString::fromLatin1(c.path))), c.want);
    // Far above the two-second limit, to leave room for a slow machine while still catching a load
    // that hangs.
    EXPECT_LT(took.elapsed(), 10000);
    // One GET of that address and nothing else: the redirect is not followed. (A load that
    // timed out on a loaded machine may have ended before its request was sent.)
    if (c.want) {
      ASSERT_EQ(host.requests().size(), before + 1);
    }
    ASSERT_LE(host.requests().size(), before + 1);
    // Without a new request, back() would be the request of the case before.
    if (host.requests().size() == before) continue;
    const Request& r = host.requests().back();
    EXPECT_EQ(r.target, QByteArray(c.path));
    EXPECT_TRUE(carriesNothingOfTheAccount(r));
  }
}

TEST(PictureLoader, RefusesHostsWithoutTrustedTlsAndAddressesThatAreNoWebAddress) {
  PictureLoaderLimits limits;
  limits.timeoutMs = 1000;
  PictureLoader loader(&trustingTestCa, QString(), limits);
  for (Tls tls : {Tls::Plain, Tls::Untrusted, Tls::WrongHost, Tls::Expired, Tls::NoHandshake}) {
    SCOPED_TRACE(int(tls));
    Server host(tls);
    host.route("/a.png", [](const Request&) { return picture("PNG"); });
    QString https = host.origin();
    // A host without TLS has an http origin. It is rewritten so that the loader really tries a
    // handshake there; the other origins stay as they are.
    https.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    EXPECT_EQ(outcome(loader.load(https + QStringLiteral("/a.png"))), std::nullopt);
    // The refusal comes before the GET is sent, so such a host never learns which picture was
    // wanted.
    EXPECT_TRUE(host.requests().isEmpty());
  }
  Server host;
  host.route("/a.png", [](const Request&) { return picture("PNG"); });
  // Only web addresses may be loaded: local files, inline data, other schemes, bare paths and an
  // empty address all fail. The host is up and would serve the picture, so its empty request list
  // shows that none of them reached it.
  for (const QString& address : {QStringLiteral("file:///etc/hostname"), QStringLiteral("data:image/png;base64,UE5H"),
                                 QStringLiteral("/a.png"), QString(), QStringLiteral("ftp://127.0.0.1/a.png")}) {
    SCOPED_TRACE(address.toStdString());
    EXPECT_EQ(outcome(loader.load(address)), std::nullopt);
  }
  EXPECT_TRUE(host.requests().isEmpty());
}

// Scheme, host, port and the base path must all match, the path up to a full segment:
// "/apix/a.png" begins with the text "/api" but lies outside it. An https address without a port
// means 443, not 8443. What is returned is the rest after the base, so "/api/v1/img/a.png" gives
// "/v1/img/a.png".
TEST(PictureLoader, OnlyAddressesBelowTheApiBaseAreApiImages) {
  const QString base = QStringLiteral("https://h.example:8443/api");
  const struct {
    const char* url;
    std::optional<const char*> path;
  } cases[] = {
      {"https://h.example:8443/api/v1/img/a.png", "/v1/img/a.png"},
      {"/api/v1/img/a.png", "/v1/img/a.png"},
      {"/uploads/a.png", std::nullopt},
      {"uploads/a.png", std::nullopt},
      {"https://h.example:8443/apix/a.png", std::nullopt},
      {"https://h.example/api/v1/a.png", std::nullopt},
      {"https://other.example/api/v1/a.png", std::nullopt},
      {"http://h.example:8443/api/v1/a.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<QString> path = apiImagePath(base, QString::fromLatin1(c.url));
    EXPECT_EQ(path, c.path ? std::optional<QString>(QString::fromLatin1(*c.path)) : std::nullopt);
  }
}

// The account's icon cache: a picture at a site path or on another host comes through the
// plain GET (no token, no device header, even while signed in), an API image through the API
// client with the token; a failed picture is tried again on the next call.
TEST(PictureLoader, TheIconCacheSendsTheTokenOnlyToTheApi) {
  Server service;
  Server other;
  testservice::AccountService accounts(service);
  accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
  ApiClientConfig config = clientConfig(service);
  // The API client gets a device identity so that it does send device headers; otherwise their
  // absence from the plain requests would prove nothing.
  config.deviceIdentity = [] {
    DeviceIdentity id;
    id.deviceId = QStringLiteral("00112233445566778899aabbccddeeff");
    id.deviceName = QStringLiteral("may-thu");
    return readyFuture(id);
  };
  ApiClient api(config);
  MemoryStorage storage;
  AccountController controller(AccountControllerParts{&api, std::nullopt, &storage, config.deviceIdentity});
  await(controller.applyLogin(await(api.login(QStringLiteral("an"), QStringLiteral("matkhau123")))));
  ASSERT_TRUE(controller.isSignedIn());
  int flaky = 0;
  service.route("/uploads/a.png", [](const Request&) { return picture("SITE"); });
  service.route("/v1/img/a.png", [](const Request&) { return picture("API"); });
  // Fails on the first request and answers from the second on.
  other.route("/a.png", [&](const Request&) { return ++flaky == 1 ? Response{503, "", "text/plain"} : picture("OTHER"); });
  QString otherHost = other.origin();
  // Both servers listen on the loopback address, so the other name is what makes this a foreign
  // host.
  otherHost.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
  // The API's own host but outside its base path, so it counts as a site picture and goes without
  // the token.
  EXPECT_EQ(await(controller.iconBytes(service.origin() + QStringLiteral("/uploads/a.png"))), QByteArray("SITE"));
  // The 503 gives no bytes and must not be remembered. The second call asks again and gets them;
  // the third is answered from the cache, which is why the host sees two requests for three calls.
  EXPECT_EQ(await(controller.iconBytes(otherHost + QStringLiteral("/a.png"))), std::nullopt);
  EXPECT_EQ(await(controller.iconBytes(otherHost + QStringLiteral("/a.png"))), QByteArray("OTHER"));
  EXPECT_EQ(await(controller.iconBytes(otherHost + QStringLiteral("/a.png"))), QByteArray("OTHER"));
  EXPECT_EQ(await(controller.iconBytes(service.baseUrl() + QStringLiteral("/v1/img/a.png"))), QByteArray("API"));
  ASSERT_EQ(other.requests().size(), 2);
  for (const Request& r : other.requests()) EXPECT_TRUE(carriesNothingOfTheAccount(r));
  const std::optional<Request> site = service.lastFor("/uploads/a.png");
  ASSERT_TRUE(site);
  EXPECT_TRUE(carriesNothingOfTheAccount(*site));
  const std::optional<Request> own = service.lastFor("/v1/img/a.png");
  ASSERT_TRUE(own);
  // The API image is the counterpart: same cache call, but with the controller's current access
  // token and the device header.
  EXPECT_EQ(own->bearer(), controller.tokens()->accessToken.toUtf8());
  EXPECT_FALSE(own->header("x-device-mac").isEmpty());
}

}  // namespace
}  // namespace accounttest
