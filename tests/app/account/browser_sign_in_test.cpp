// Browser sign-in without its page, against the local test service over TLS: the loopback
// server's answers (the one accepted callback and the 404s around it), the wait's length, the
// time-out, the exchange that outlives its page, broken start answers and hostile clients of
// the loopback port; and the controller's password and two-factor sign-in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/common/test_files.h"
#include "base/url_launcher.h"

#include <QHostAddress>
#include <QTest>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "account/browser_sign_in.h"
#include "account/sign_in_rules.h"
#include "account_service.h"
#include "account_test_support.h"

using namespace accounttest;
using testservice::Request;
using testservice::Response;

namespace {

// Sends the bytes to the loopback port and reads until the server closes; the answer's bytes.
QByteArray rawRequest(quint16 port, const QByteArray& bytes) {
  // The flow's server lives in this same thread, so blocking on the socket would keep the server
  // from ever answering. The helper therefore polls the socket's state through waitUntil.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  // This text stands in for an answer. statusOf reads "tio" out of it, which converts to 0, so a
  // failed connection matches neither 302 nor 404.
  if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 20000)) return "no connection";
  socket.write(bytes);
  QByteArray answer;
  // The server's close marks the end of the answer, not a length header. If the close does not
  // come within 20 seconds, the bytes read so far are returned and the caller's status check
  // judges them.
  waitUntil([&] {
    answer += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  }, 20000);
  answer += socket.readAll();
  return answer;
}

// The target goes into the request line as it is, so a caller that needs escapes must write them
// itself.
QByteArray get(quint16 port, const QByteArray& target) {
  return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// "HTTP/1.1 " takes nine characters, so in "HTTP/1.1 302 Found" the three from index 9 are 302. An
// empty answer gives 0.
int statusOf(const QByteArray& answer) { return answer.mid(9, 3).toInt(); }

// Header names ignore case, hence the lowered copy for the comparison, while the value is cut from
// the untouched line. "location:" is nine characters long, and trimmed() removes the space before
// the value and the "\r" that the split at "\n" leaves behind.
QByteArray locationOf(const QByteArray& answer) {
  for (const QByteArray& line : answer.split('\n'))
    if (line.toLower().startsWith("location:")) return line.mid(9).trimmed();
  return {};
}

// Waits for the connection attempt to settle either way. Whatever is not connected by then counts
// as refused, including an attempt still pending after 20 seconds.
bool refusesConnections(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  waitUntil([&] { return socket.state() != QAbstractSocket::ConnectingState && socket.state() != QAbstractSocket::HostLookupState; }, 20000);
  return socket.state() != QAbstractSocket::ConnectedState;
}

// Fixture for one account, one controller and one flow on the test service. The hooks and signals
// of the flow are recorded in plain lists and counters, so a test can check both what happened and
// how often.
class BrowserSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app clock is a process-wide pointer to a member of this fixture. It is set before the
    // client, controller and flow are built, and TearDown must clear it before the member dies.
    setAppClockForTesting(&clock);
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    accounts.browserAccount = QStringLiteral("an");
    api = std::make_unique<ApiClient>(clientConfig(server));
    // The controller gets bare pointers to the client and the storage, so both must outlive it.
    // Its account file lies in the temporary directory, which keeps tests apart from each other
    // and from real data.
    controller = std::make_unique<AccountController>(AccountControllerParts{api.get(), JsonFileStore(dir.filePath("account.json")), &storage, {}});
    flow = makeFlow();
  }
  // The flow holds a bare pointer to the controller and so goes first. The clock is withdrawn
  // last, because both may still touch their timers while they are destroyed.
  void TearDown() override {
    flow.reset();
    controller.reset();
    setAppClockForTesting(nullptr);
  }

  // Builds a flow wired to the recorders. A test that needs another provider replaces the default
  // flow with the result.
  std::unique_ptr<BrowserSignIn> makeFlow(const QString& provider = QStringLiteral("google")) {
    BrowserSignIn::Hooks hooks;
    // The address is recorded even when the browser is set to fail, so the list counts attempts,
    // not successes.
    hooks.openUrl = [this](const QUrl& url) {
      opened.append(url);
      return browserWorks;
    };
    // This captures the fixture and not the flow: the hook is still called after the flow has been
    // destroyed during an exchange.
    hooks.focusSelf = [this] { ++focused; };
    auto f = std::make_unique<BrowserSignIn>(controller.get(), provider, hooks);
    // The flow is also the context object of both connections, so they end with it. After
    // flow.reset() nothing more can be added to the toasts or results.
    QObject::connect(f.get(), &BrowserSignIn::toast, f.get(), [this](const QString& t) { toasts.append(t); });
    QObject::connect(f.get(), &BrowserSignIn::finished, f.get(), [this](bool ok) { results.append(ok); });
    return f;
  }
  // Starts and waits for the start answer.
  void startAndWait() {
    // Works because start() already reports starting() when it returns; otherwise the wait would
    // end at once. The ASSERTs leave only this helper, not the test that called it.
    flow->start();
    ASSERT_TRUE(waitUntil([&] { return !flow->starting(); }, 20000));
    ASSERT_TRUE(flow->startAnswer().has_value());
  }
  // The grant belongs to the newest start the service has recorded. With no start recorded there
  // is no last element, so call it only after one was answered.
  QByteArray grant() const { return accounts.desktopStarts().last().grant.toUtf8(); }

  RecordingClock clock;
  testservice::Server server;
  // Takes the server by reference, so the server must be declared above it: members are built in
  // this order and destroyed in reverse.
  testservice::AccountService accounts{server};
  MemoryStorage storage;
  QTemporaryDir dir;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> controller;
  std::unique_ptr<BrowserSignIn> flow;
  QList<QUrl> opened;
  QStringList toasts;
  QList<bool> results;
  // The value the openUrl hook returns. Tests switch it to play a machine whose browser does not
  // start.
  bool browserWorks = true;
  int focused = 0;
};

TEST(LoopbackRules, HeadsRedirectsAndLabels) {
  struct HeadCase {
    QByteArray head;
    bool parsed;
    QByteArray method;
    QString path;
    // Absent and empty are different results: "/callback" gives nullopt, "/callback?grant=" gives
    // an empty string. Neither is accepted as a grant.
    std::optional<QString> grant;
    bool accepted;
  };
  // Acceptance needs the exact method GET, the exact path /callback and a grant that is not empty.
  // Escapes are decoded, so "a%2Bb%20c" becomes "a+b c". "/callback/" and "get" parse well and are
  // still turned down, while a line without its HTTP version or with a full address as target does
  // not parse at all.
  const std::vector<HeadCase> heads = {
      {"GET /callback?grant=abc HTTP/1.1\r\nHost: x", true, "GET", "/callback", QStringLiteral("abc"), true},
      {"GET /callback?grant=a%2Bb%20c&x=1 HTTP/1.1", true, "GET", "/callback", QStringLiteral("a+b c"), true},
      {"GET /callback HTTP/1.1", true, "GET", "/callback", std::nullopt, false},
      {"GET /callback?grant= HTTP/1.1", true, "GET", "/callback", QString(), false},
      {"GET /favicon.ico HTTP/1.1", true, "GET", "/favicon.ico", std::nullopt, false},
      {"GET /callback/?grant=abc HTTP/1.1", true, "GET", "/callback/", QStringLiteral("abc"), false},
      {"POST /callback?grant=abc HTTP/1.1", true, "POST", "/callback", QStringLiteral("abc"), false},
      {"get /callback?grant=abc HTTP/1.1", true, "get", "/callback", QStringLiteral("abc"), false},
      {"GET /callback?grant=abc", false, {}, {}, {}, false},
      {"\x16\x03\x01\x02\x00", false, {}, {}, {}, false},
      {"GET http://evil/callback?grant=abc HTTP/1.1", false, {}, {}, {}, false},
  };
  for (const HeadCase& c : heads) {
    SCOPED_TRACE(c.head.toStdString());
    const std::optional<LoopbackRequest> r = parseLoopbackHead(c.head);
    ASSERT_EQ(r.has_value(), c.parsed);
    // A head that does not parse has no fields to compare.
    if (!r) continue;
    EXPECT_EQ(r->method, c.method);
    EXPECT_EQ(r->path, c.path);
    EXPECT_EQ(r->grant, c.grant);
    EXPECT_EQ(isGrantRequest(*r), c.accepted);
  }

  // Only scheme, host and port survive from the start address; path, query and fragment give way
  // to the fixed landing page. A scheme's default port is dropped (443 for https, 80 for http),
  // and others such as 8443 are kept.
  const std::vector<std::pair<QString, QString>> redirects = {
      {"https://kavrilo.example/app/desktop-login?x=1", "https://kavrilo.example/app-login?done=1"},
      {"https://kavrilo.example:443/a", "https://kavrilo.example/app-login?done=1"},
      {"https://kavrilo.example:8443/a", "https://kavrilo.example:8443/app-login?done=1"},
      {"http://kavrilo.example:80/a", "http://kavrilo.example/app-login?done=1"},
      {"http://127.0.0.1:5000/a#frag", "http://127.0.0.1:5000/app-login?done=1"},
  };
  for (const auto& [start, location] : redirects) EXPECT_EQ(loopbackRedirectLocation(start), location) << start.toStdString();

  // The wait is held between 60 and 600 seconds: 30 is raised to 60, 3600 is cut to 600, and 200
  // passes unchanged.
  EXPECT_EQ(browserWaitSeconds(30), 60);
  EXPECT_EQ(browserWaitSeconds(3600), 600);
  EXPECT_EQ(browserWaitSeconds(200), 200);
  EXPECT_EQ(providerLabel(QStringLiteral("apple")), QStringLiteral("Apple"));
  EXPECT_EQ(providerLabel(QStringLiteral("google")), QStringLiteral("Google"));
  // An unknown provider name falls back to the Google label and not to an empty one.
  EXPECT_EQ(providerLabel(QStringLiteral("other")), QStringLiteral("Google"));
}

TEST_F(BrowserSignInTest, WaitLengthFollowsTheStartAnswer) {
  // Zero is handled like a missing value and gets the full 600 seconds; it is not raised to 60 as
  // 30 is.
  const std::vector<std::pair<std::optional<int>, int>> cases = {{30, 60}, {3600, 600}, {0, 600}, {std::nullopt, 600}, {120, 120}};
  for (const auto& [expires, seconds] : cases) {
    // The trace shows -1 for the case without a value.
    SCOPED_TRACE(expires.value_or(-1));
    accounts.desktopExpiresIn = expires;
    // Cleared before each start, so that the timer check below sees this round's timer and none
    // from earlier rounds.
    clock.started.clear();
    startAndWait();
    EXPECT_EQ(flow->waitSeconds(), seconds);
    // The clock counts in milliseconds: an answer of 30 becomes 60 seconds and so a timer of
    // 60000.
    EXPECT_TRUE(clock.startedOne(seconds * 1000));
  }
  // Every start opened its own server and sent its port; the old ones are closed.
  ASSERT_EQ(accounts.desktopStarts().size(), 5);
  EXPECT_EQ(accounts.desktopStarts().last().port, flow->port());
  EXPECT_EQ(accounts.desktopStarts().last().provider, QStringLiteral("google"));
  EXPECT_TRUE(refusesConnections(quint16(accounts.desktopStarts().first().port)));
  EXPECT_EQ(opened.size(), 5);
}

TEST_F(BrowserSignInTest, LoopbackAcceptsOneGrantAndRefusesEverythingElse) {
  // Holding the start answer opens the window in which the port already listens while no grant can
  // be valid yet. The hold must be in place before start() sends its request.
  server.hold("/v1/app/auth/desktop/start");
  flow->start();
  // Both conditions are needed: the port must be open for the early callback, and the request must
  // have reached the service so that the release has something to let go.
  ASSERT_TRUE(waitUntil([&] { return flow->port() != 0 && server.heldCount("/v1/app/auth/desktop/start") == 1; }, 20000));
  const quint16 port = flow->port();
  // Before the start answer.
  EXPECT_EQ(statusOf(get(port, "/callback?grant=early")), 404);
  server.release("/v1/app/auth/desktop/start");
  ASSERT_TRUE(waitUntil([&] { return !flow->starting(); }, 20000));
  ASSERT_TRUE(flow->startAnswer());
  ASSERT_EQ(opened.size(), 1);
  // The address is opened once, exactly as the service gave it; start=0 marks the first start of
  // this test.
  EXPECT_EQ(opened[0].toString(), server.baseUrl() + QStringLiteral("/v1/test/provider?start=0"));

  // The last target carries the valid grant on a wrong path, so a correct grant alone does not
  // open the door.
  for (const QByteArray& target : {QByteArray("/callback"), QByteArray("/callback?grant="), QByteArray("/favicon.ico"),
                                   QByteArray("/other?grant=") + grant()}) {
    SCOPED_TRACE(target.toStdString());
    const QByteArray answer = get(port, target);
    EXPECT_EQ(statusOf(answer), 404);
    EXPECT_TRUE(answer.endsWith("\r\n\r\n"));  // empty body
  }
  // A valid grant sent by POST is refused as well, and the body after the head does not disturb
  // the answer.
  EXPECT_EQ(statusOf(rawRequest(port, "POST /callback?grant=" + grant() + " HTTP/1.1\r\nContent-Length: 2\r\n\r\nab")), 404);
  EXPECT_FALSE(flow->exchanging());

  // Keeps the exchange open, so that exchanging() stays true long enough for the second callback
  // below to meet it.
  server.hold("/v1/app/auth/desktop/exchange");
  // The 302 arrives while the exchange is still held, so the browser is sent on without waiting
  // for the sign-in's outcome.
  const QByteArray accepted = get(port, "/callback?grant=" + grant());
  EXPECT_EQ(statusOf(accepted), 302);
  EXPECT_EQ(locationOf(accepted), server.origin().toUtf8() + "/app-login?done=1");
  EXPECT_TRUE(flow->exchanging());
  // A second callback while the first is exchanged.
  EXPECT_EQ(statusOf(get(port, "/callback?grant=" + grant())), 404);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/app/auth/desktop/exchange") == 1; }, 20000));
  server.release("/v1/app/auth/desktop/exchange");
  ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }, 20000));
  EXPECT_EQ(results, QList<bool>{true});
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_EQ(controller->user()->username, QStringLiteral("an"));
  EXPECT_EQ(focused, 1);
  // One grant reached the service. Neither the early one nor the repeated callback led to an
  // exchange.
  EXPECT_EQ(accounts.exchangedGrants(), QList<QString>{QString::fromUtf8(grant())});
  // Port 0 means no server is listening; the flow shuts it down once the sign-in is finished.
  EXPECT_EQ(flow->port(), 0);
  EXPECT_TRUE(refusesConnections(port));
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(BrowserSignInTest, HostileClientsBlockNothing) {
  startAndWait();
  const quint16 port = flow->port();
  // Connections that send nothing, or half a head.
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  // Even sockets stay silent and odd ones send the beginning of a request line without its end. Qt
  // buffers these bytes until the connection stands, so the write need not wait for it.
  for (int i = 0; i < 40; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (i % 2) s->write("GET /callback?gr");
    idle.push_back(std::move(s));
  }
  // Every one reached the server; past its bound of open connections it drops the oldest, so
  // some may already be closed again.
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(idle.begin(), idle.end(), [](const auto& s) {
      return s->state() == QAbstractSocket::ConnectedState || s->state() == QAbstractSocket::UnconnectedState;
    });
  }, 20000));
  // A 64 KiB head: refused, and the server goes on.
  const QByteArray huge = "GET /callback?grant=" + QByteArray(64 * 1024, 'x') + " HTTP/1.1\r\n\r\n";
  // The refusal is a proper 404 and not a dropped connection, and the oversized grant starts no
  // exchange.
  EXPECT_EQ(statusOf(rawRequest(port, huge)), 404);
  EXPECT_FALSE(flow->exchanging());
  // Junk that is no HTTP.
  EXPECT_EQ(statusOf(rawRequest(port, QByteArray::fromRawData("\x16\x03\x01\x00\x05hello\r\n\r\n", 14))), 404);
  // The real browser still gets through.
  const QByteArray accepted = get(port, "/callback?grant=" + grant());
  // The callback comes after forty idle connections, an oversized head and junk, so none of them
  // may use up the server's ability to answer.
  EXPECT_EQ(statusOf(accepted), 302);
  ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }, 20000));
  EXPECT_EQ(results, QList<bool>{true});
  // The stop after the exchange dropped the idle ones too.
  EXPECT_TRUE(waitUntil([&] {
    return std::all_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
  }, 20000));
}

TEST_F(BrowserSignInTest, LongGrantIsExchangedAsSentAndItsRefusalClosesWithFalse) {
  startAndWait();
  // 10240 characters still fit the accepted head size, while the 64 KiB head of the test above
  // does not.
  const QString longGrant(10 * 1024, QLatin1Char('g'));
  // Must be created before the callback, because it has to see what is logged during the exchange.
  LogCapture log;
  EXPECT_EQ(statusOf(get(flow->port(), "/callback?grant=" + longGrant.toUtf8())), 302);
  ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }, 20000));
  EXPECT_EQ(results, QList<bool>{false});
  // The list holds the whole grant, so nothing on the way shortened it.
  EXPECT_EQ(accounts.exchangedGrants(), QList<QString>{longGrant});
  EXPECT_EQ(toasts, QStringList{u8("Mã Đăng Nhập Không Hợp Lệ")});
  EXPECT_FALSE(controller->isSignedIn());
  // The window comes to the front on a refusal too, since the user is in the browser and the
  // message is in the app.
  EXPECT_EQ(focused, 1);
  const QString text = log.text();
  // Looking for the first 64 characters also catches a log line that prints a shortened grant.
  EXPECT_FALSE(text.contains(longGrant.left(64)));
  EXPECT_FALSE(text.contains(accounts.desktopStarts().last().verifier));
}

TEST_F(BrowserSignInTest, BrokenStartAnswersFailWithoutServerOrBrowser) {
  // The one text shown for each answer that arrives but cannot be used.
  const QString strange = u8("Máy Chủ Trả Dữ Liệu Lạ — Thử Lại Sau.");
  struct Case {
    const char* name;
    // Changes the service just before the start of its row. The changes stay in place for later
    // rows, so each row sets the full answer it needs.
    std::function<void()> arrange;
    QString code;
  };
  const std::vector<Case> cases = {
      {"no verifier", [&] { accounts.desktopStartData = Json{{"url", "https://kavrilo.example/x"}}; }, "INTERNAL_ERROR"},
      {"no url", [&] { accounts.desktopStartData = Json{{"verifier", "v"}}; }, "INTERNAL_ERROR"},
      {"not a map", [&] { accounts.desktopStartData = Json::array({1, 2}); }, "INTERNAL_ERROR"},
      {"file url", [&] { accounts.desktopStartData = Json{{"url", "file:///etc/passwd"}, {"verifier", "v"}}; }, "INTERNAL_ERROR"},
      {"script url", [&] { accounts.desktopStartData = Json{{"url", "javascript:alert(1)"}, {"verifier", "v"}}; }, "INTERNAL_ERROR"},
      {"program scheme", [&] { accounts.desktopStartData = Json{{"url", "ms-settings:network"}, {"verifier", "v"}}; }, "INTERNAL_ERROR"},
      {"no host", [&] { accounts.desktopStartData = Json{{"url", "https:///path"}, {"verifier", "v"}}; }, "INTERNAL_ERROR"},
      {"html 500",
       [&] {
         // Replaces the route itself, since the account service answers with JSON. This row stays
         // last: the check after the loop reads the error it leaves behind.
         server.route("/v1/app/auth/desktop/start", [](const Request&) {
           Response r;
           r.status = 500;
           r.contentType = "text/html";
           r.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
           return r;
         });
       },
       "HTTP_500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    flow->start();
    ASSERT_TRUE(waitUntil([&] { return !flow->starting(); }, 20000));
    EXPECT_FALSE(flow->startAnswer());
    ASSERT_TRUE(flow->error());
    EXPECT_EQ(accountErrorCode(flow->error()), c.code);
    // The HTML answer is left out here because its text names the status; it is checked after the
    // loop.
    if (c.code == QLatin1String("INTERNAL_ERROR")) {
      EXPECT_EQ(apiErrorText(flow->error()), strange);
    }
    EXPECT_EQ(flow->port(), 0);
    // If the service has recorded no start, port 1 is tried instead, where no listener is
    // expected. The HTML route records none, so its row looks at the port of the row before.
    EXPECT_TRUE(refusesConnections(quint16(accounts.desktopStarts().isEmpty() ? 1 : accounts.desktopStarts().last().port)));
  }
  EXPECT_TRUE(opened.isEmpty());
  // A failed start is reported through error() and does not emit finished, so the page can stay
  // open and offer another try.
  EXPECT_TRUE(results.isEmpty());
  EXPECT_EQ(apiErrorText(flow->error()), u8("Máy Chủ Trả Lỗi 500."));
}

TEST_F(BrowserSignInTest, BrowserThatCannotOpenKeepsTheWait) {
  browserWorks = false;
  startAndWait();
  // The failed opening gives a toast but does not end the flow: startAndWait has already found a
  // valid start answer.
  EXPECT_EQ(toasts, QStringList{u8("Không Mở Được Trình Duyệt")});
  EXPECT_EQ(flow->browserOpened(), false);
  flow->openBrowser();
  // Each failed try gives its own toast, and the successful one further down adds none.
  EXPECT_EQ(toasts.size(), 2);
  // Opened on a later try: the page says so.
  browserWorks = true;
  flow->openBrowser();
  EXPECT_EQ(flow->browserOpened(), true);
  EXPECT_EQ(toasts.size(), 2);
  // The server has been listening through all the tries, so the grant of the first start still
  // works.
  EXPECT_NE(flow->port(), 0);
  EXPECT_EQ(statusOf(get(flow->port(), "/callback?grant=" + grant())), 302);
  ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }, 20000));
  EXPECT_EQ(results, QList<bool>{true});
}

TEST_F(BrowserSignInTest, TimeoutCancelAndDetach) {
  // The wait runs out.
  flow = makeFlow(QStringLiteral("apple"));
  // 30 seconds are raised to the minimum of 60, which is why the clock moves 59 and then 1 second:
  // nothing may happen at 59, and the wait ends at exactly 60.
  accounts.desktopExpiresIn = 30;
  startAndWait();
  quint16 port = flow->port();
  clock.advance(59'000);
  EXPECT_TRUE(results.isEmpty());
  clock.advance(1'000);
  EXPECT_EQ(results, QList<bool>{false});
  // The message names the provider of this flow, so the label comes from "apple" and not from the
  // default.
  EXPECT_EQ(toasts, QStringList{u8("Hết Thời Gian — Bấm Lại Nút Apple")});
  EXPECT_TRUE(refusesConnections(port));

  // "Hủy": a later callback cannot reach the server.
  results.clear();
  toasts.clear();
  // The same flow is started again after it finished, so a time-out leaves it reusable.
  startAndWait();
  port = flow->port();
  // The result is there as soon as cancel() returns, without an event loop turn. Cancelling shows
  // no toast either: the list cleared above is still empty further down.
  flow->cancel();
  EXPECT_EQ(results, QList<bool>{false});
  EXPECT_TRUE(refusesConnections(port));
  EXPECT_TRUE(accounts.exchangedGrants().isEmpty());

  // The time-out during the exchange does nothing: the exchange decides.
  results.clear();
  startAndWait();
  server.hold("/v1/app/auth/desktop/exchange");
  EXPECT_EQ(statusOf(get(flow->port(), "/callback?grant=" + grant())), 302);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/app/auth/desktop/exchange") == 1; }, 20000));
  // (Its timer's own call: moving the clock would also run out the held request's wait.)
  flow->onTimeout();
  EXPECT_TRUE(results.isEmpty());
  EXPECT_TRUE(toasts.isEmpty());
  server.release("/v1/app/auth/desktop/exchange");
  ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }, 20000));
  EXPECT_EQ(results, QList<bool>{true});
  // The next part waits for isSignedIn(), which would be true at once if this session were still
  // open.
  await(controller->logout());

  // Back during the exchange: the page's flow is gone, the sign-in is still applied and the
  // window still comes to the front.
  results.clear();
  focused = 0;
  startAndWait();
  server.hold("/v1/app/auth/desktop/exchange");
  EXPECT_EQ(statusOf(get(flow->port(), "/callback?grant=" + grant())), 302);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/app/auth/desktop/exchange") == 1; }, 20000));
  // Detach comes before the flow is destroyed: it lets the running exchange go on without its
  // page.
  flow->detach();
  flow.reset();
  server.release("/v1/app/auth/desktop/exchange");
  ASSERT_TRUE(waitUntil([&] { return controller->isSignedIn(); }, 20000));
  // Focus comes from the hook and needs no living flow, whereas the results stay empty because the
  // signal connections went with it.
  EXPECT_TRUE(waitUntil([&] { return focused == 1; }, 20000));
  EXPECT_TRUE(results.isEmpty());
}

TEST_F(BrowserSignInTest, StartStillRunningWhenThePageGoes) {
  server.hold("/v1/app/auth/desktop/start");
  flow->start();
  // The request must be with the service before the page goes, or the test would only cover a
  // start that was never sent.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/app/auth/desktop/start") == 1; }, 20000));
  const quint16 port = flow->port();
  flow->detach();
  // Detaching during the start closes the port at once, without waiting for the pending answer.
  // This differs from an exchange, which is carried to its end.
  EXPECT_TRUE(refusesConnections(port));
  server.release("/v1/app/auth/desktop/start");
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/auth/desktop/start") == 1 && server.heldCount("/v1/app/auth/desktop/start") == 0; }, 20000));
  // Something that must not happen gives no condition to wait for, so the late answer gets 200
  // milliseconds of real time to do harm before the checks.
  QTest::qWait(200);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(flow->port(), 0);
}

// --- password and two-factor sign-in through the controller

TEST_F(BrowserSignInTest, PasswordAndTwoFactorSignIn) {
  // Created first so that it covers each sign-in below; the secrets are searched for at the end.
  LogCapture log;
  // The identifier is trimmed, the password sent as typed.
  await(controller->login(QStringLiteral("  an \t"), QStringLiteral("matkhau123")));
  EXPECT_TRUE(controller->isSignedIn());
  const Json sent = server.lastFor("/v1/app/auth/login")->json();
  EXPECT_EQ(sent["identifier"], "an");
  await(controller->logout());
  // The same password with a space on both sides is refused, which shows that it is not trimmed as
  // the identifier is.
  const AccountException wrong = accountFailure(controller->login(QStringLiteral("an"), QStringLiteral(" matkhau123 ")));
  EXPECT_EQ(wrong.code(), QStringLiteral("AUTH_INVALID_CREDENTIALS"));
  EXPECT_EQ(server.lastFor("/v1/app/auth/login")->json()["password"], " matkhau123 ");

  // A challenge reaches the caller with nothing stored.
  accounts.addAccount(QStringLiteral("binh"), QStringLiteral("pw-binh-1")).twoFactorCode = QStringLiteral("123456");
  std::optional<TwoFactorRequired> challenge;
  // The challenge arrives as an exception and is copied out so that it outlives the catch block. A
  // login that throws nothing leaves the optional empty and stops at the ASSERT below.
  try {
    await(controller->login(QStringLiteral("binh"), QStringLiteral("pw-binh-1")));
  } catch (const TwoFactorRequired& e) {
    challenge = e;
  }
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->username(), QStringLiteral("binh"));
  EXPECT_FALSE(controller->isSignedIn());
  // Also shows that the logout above removed what the first sign-in had stored.
  EXPECT_TRUE(storage.values.isEmpty());
  // A wrong code does not use up the challenge: the next call succeeds with the same token.
  EXPECT_EQ(accountFailure(controller->verifyTwoFactor(challenge->twoFactorToken(), QStringLiteral("654321"))).code(),
            QStringLiteral("AUTH_2FA_INVALID"));
  // The code is trimmed before it is sent, so " 123456 " reaches the service as "123456".
  await(controller->verifyTwoFactor(challenge->twoFactorToken(), QStringLiteral(" 123456 ")));
  EXPECT_EQ(server.lastFor("/v1/app/auth/2fa")->json()["code"], "123456");
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_EQ(controller->user()->username, QStringLiteral("binh"));
  // A spent challenge.
  EXPECT_EQ(accountFailure(controller->verifyTwoFactor(challenge->twoFactorToken(), QStringLiteral("123456"))).code(),
            QStringLiteral("AUTH_2FA_CHALLENGE_INVALID"));
  await(controller->logout());

  accounts.addAccount(QStringLiteral("chi"), QStringLiteral("pw-chi-1")).deviceLocked = true;
  EXPECT_EQ(accountFailure(controller->login(QStringLiteral("chi"), QStringLiteral("pw-chi-1"))).code(),
            QStringLiteral("AUTH_DEVICE_LOCKED"));

  const QString text = log.text();
  // Covers refused and successful attempts alike, since passwords and codes of both kinds passed
  // through the controller by now.
  for (const char* secret : {"matkhau123", "pw-binh-1", "123456", "pw-chi-1"}) EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
  EXPECT_FALSE(text.contains(challenge->twoFactorToken()));
}

TEST(SignInRules, LocalChecksFieldMessagesAndLayout) {
  struct Check {
    QString identifier, password;
    bool identifierMessage, passwordMessage;
  };
  // An identifier of blanks counts as empty, but a password of blanks counts as typed, because
  // blanks can be part of a password.
  for (const Check& c : std::vector<Check>{{"", "", true, true},
                                           {" \t ", "x", true, false},
                                           {"an", "", false, true},
                                           {"an", "   ", false, false},
                                           {" an ", "pw", false, false}}) {
    const SignInChecks checks = checkSignIn(c.identifier, c.password);
    EXPECT_EQ(checks.identifier.has_value(), c.identifierMessage) << c.identifier.toStdString();
    EXPECT_EQ(checks.password.has_value(), c.passwordMessage) << c.password.toStdString();
    if (checks.identifier) {
      EXPECT_EQ(*checks.identifier, u8("Nhập Tên Đăng Nhập Hoặc Email"));
    }
    if (checks.password) {
      EXPECT_EQ(*checks.password, u8("Nhập Mật Khẩu"));
    }
  }

  // Whitespace is removed anywhere, tabs included, so " 12 34\t56 " gives "123456". What remains
  // must be exactly six ASCII digits: seven are refused and not cut to six, and Arabic-Indic
  // digits are refused although Unicode counts them as digits.
  for (const auto& [typed, code] : std::vector<std::pair<QString, std::optional<QString>>>{
           {"123 456", QStringLiteral("123456")}, {" 12 34\t56 ", QStringLiteral("123456")}, {"123456", QStringLiteral("123456")},
           {"12345", std::nullopt}, {"12345a", std::nullopt}, {"1234567", std::nullopt}, {"", std::nullopt},
           {u8("١٢٣٤٥٦"), std::nullopt}})
    EXPECT_EQ(twoFactorDigits(typed), code) << typed.toStdString();
  EXPECT_EQ(twoFactorCodeMessage(), u8("Nhập Mã 6 Số"));

  const std::exception_ptr fieldError = std::make_exception_ptr(AccountException(
      QStringLiteral("VALIDATION"), QStringLiteral("x"), 422, {{QStringLiteral("identifier"), u8("tên không đúng")}}));
  // The service's text for the field is shown with each word capitalised, like the app's own
  // messages.
  EXPECT_EQ(fieldErrorText(fieldError, QStringLiteral("identifier")), u8("Tên Không Đúng"));
  // No text results for another field, another exception type or no exception, so callers need not
  // test the error first.
  EXPECT_EQ(fieldErrorText(fieldError, QStringLiteral("password")), std::nullopt);
  EXPECT_EQ(fieldErrorText(std::make_exception_ptr(std::runtime_error("x")), QStringLiteral("identifier")), std::nullopt);
  EXPECT_EQ(fieldErrorText(nullptr, QStringLiteral("identifier")), std::nullopt);
  // A local message wins over the service's; the latter is used only where the local check found
  // nothing.
  EXPECT_EQ(fieldMessage(QStringLiteral("own"), fieldError, QStringLiteral("identifier")), QStringLiteral("own"));
  EXPECT_EQ(fieldMessage(std::nullopt, fieldError, QStringLiteral("identifier")), u8("Tên Không Đúng"));
  EXPECT_EQ(accountErrorCode(fieldError), QStringLiteral("VALIDATION"));

  // Google needs its flag and a client id that is not empty, while Apple needs its flag alone. So
  // noClient still offers Apple, and emptyClient offers nothing.
  AuthProviders both{true, QStringLiteral("id"), true};
  AuthProviders noClient{true, std::nullopt, true};
  AuthProviders emptyClient{true, QString(), false};
  AuthProviders none{false, QStringLiteral("id"), false};
  EXPECT_EQ(offeredProviders(both), (QList<QString>{"google", "apple"}));
  EXPECT_EQ(offeredProviders(noClient), QList<QString>{"apple"});
  EXPECT_TRUE(offeredProviders(emptyClient).isEmpty());
  EXPECT_TRUE(offeredProviders(none).isEmpty());
  EXPECT_TRUE(offeredProviders(std::nullopt).isEmpty());

  struct LayoutCase {
    int width, height, margin;
    bool sideBySide, roomy, forgotBeside;
  };
  // The rows sit on both sides of the limits: fields go side by side from width 400, and the page
  // is roomy from height 400. The forgot link moves beside the button only when the fields are
  // side by side and the height is short, as at 600 x 399. The margins agree with a centred column
  // of 720 and at least 20 at each side: (1000 - 720) / 2 = 140.
  for (const LayoutCase& c : std::vector<LayoutCase>{{360, 700, 20, false, true, false},
                                                     {399, 380, 20, false, false, false},
                                                     {400, 400, 20, true, true, false},
                                                     {600, 399, 20, true, false, true},
                                                     {760, 800, 20, true, true, false},
                                                     {1000, 800, 140, true, true, false},
                                                     {1001, 300, 140, true, false, true}}) {
    const SignInLayout l = signInLayout(c.width, c.height);
    EXPECT_EQ(l.sideMargin, c.margin) << c.width;
    EXPECT_EQ(l.fieldsSideBySide, c.sideBySide) << c.width;
    EXPECT_EQ(l.roomy, c.roomy) << c.height;
    EXPECT_EQ(l.forgotBesideSubmit, c.forgotBeside) << c.width << "x" << c.height;
  }

  AppConfig config;
  // A config that says nothing allows registration; only an explicit false closes it.
  EXPECT_TRUE(registrationAllowed(config));
  config.allowRegistration = true;
  EXPECT_TRUE(registrationAllowed(config));
  config.allowRegistration = false;
  EXPECT_FALSE(registrationAllowed(config));
  EXPECT_EQ(maintenanceNotice(config), std::nullopt);
  config.maintenance = true;
  EXPECT_EQ(maintenanceNotice(config), u8("App Đang Bảo Trì — Vẫn Chơi Được Game Đã Có"));
  // A message of blanks is treated like none and falls back to the standard notice, so the notice
  // is never blank.
  config.maintenanceMessage = QStringLiteral("   ");
  EXPECT_EQ(maintenanceNotice(config), u8("App Đang Bảo Trì — Vẫn Chơi Được Game Đã Có"));
  config.maintenanceMessage = u8("bảo trì đến 9 giờ");
  EXPECT_EQ(maintenanceNotice(config), u8("Bảo Trì Đến 9 Giờ"));
}

}  // namespace

namespace {

// The launcher of the sign-in address: the browser named by $BROWSER gets the address and
// nothing reaches the console; without any browser it answers false, silently too.
TEST(QuietUrlLauncher, OpensTheBrowserOrAnswersFalseWithoutAWordOnTheConsole) {
  QTemporaryDir dir;
  const QString seen = dir.filePath(QStringLiteral("seen"));
  const QString browser = dir.filePath(QStringLiteral("browser.sh"));
  // The script writes its first argument to a file, where the test can read it, and adds noise on
  // standard error to show that the browser's own output is kept off the console too.
  apptest::writeFile(browser, QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\necho noise >&2\n").arg(seen).toUtf8());
  QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QUrl address(QStringLiteral("https://127.0.0.1:1/v1/test/provider?state=secret-state"));
  const QByteArray oldBrowser = qgetenv("BROWSER"), oldPath = qgetenv("PATH");
  // Standard error into a file for the length of the test.
  const QString errFile = dir.filePath(QStringLiteral("stderr"));
  // Text still buffered from earlier belongs to the real console, so it is written out before
  // descriptor 2 changes.
  fflush(stderr);
  // Keeps the real standard error open under another number, so that it can be put back
  // afterwards.
  const int saved = ::dup(2);
  const int err = ::open(QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Checked before descriptor 2 is replaced, so a failure here is still printed on the console.
  ASSERT_GE(err, 0);
  ::dup2(err, 2);
  ::close(err);
  // BROWSER is a list separated by colons. The first entry does not exist, so the launcher has to
  // go on to the second.
  qputenv("BROWSER", (QStringLiteral("/nonexistent/browser:") + browser).toUtf8());
  const bool opened = openUrlQuietly(address);
  // The script runs as a process of its own and may finish after the call has returned, hence the
  // wait for its file.
  const bool waited = libtest::waitUntil([&] { return QFile::exists(seen); }, 10000);
  qputenv("BROWSER", "/nonexistent/browser");
  // PATH points to the temporary directory, so no installed browser or opener can be found by name
  // and step in for the missing one.
  qputenv("PATH", dir.path().toUtf8());
  const bool none = openUrlQuietly(address);
  const bool notWeb = openUrlQuietly(QUrl(QStringLiteral("file:///etc/hostname")));
  // Flushed while descriptor 2 still leads to the file; otherwise buffered text would escape to
  // the console and the check for an empty file would miss it.
  fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // Environment and standard error belong to the whole process. Both are restored before the
  // expectations, so a failing ASSERT cannot leave them changed and its message reaches the
  // console.
  qputenv("BROWSER", oldBrowser);
  qputenv("PATH", oldPath);
  EXPECT_TRUE(opened);
  ASSERT_TRUE(waited);
  // The address arrives whole, query included; trimmed() only removes the line end that echo adds.
  EXPECT_EQ(apptest::readAll(seen).trimmed(), address.toEncoded());
  EXPECT_FALSE(none);
  EXPECT_FALSE(notWeb);
  EXPECT_EQ(apptest::readAll(errFile), QByteArray());
}

}  // namespace
