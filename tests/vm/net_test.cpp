// The socket natives of vqx/vm/Net and the connections over them (Connector's "socket",
// "http" and "https", java.net's Socket, URL and HttpURLConnection), against servers on
// loopback started here: an echo server, a small HTTP/1.1 server whose answers are picked by
// the request path (good, chunked, redirects, broken and hostile ones), and an in-process TLS
// server with a test root. The fixture program (tests/fixtures/net) prints one line per result;
// a ticker thread of the same program shows that other threads ran while it waited.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "machine_support.h"
#include "test_pki.h"
#include "tls_servers.h"
#include "vm/heap.h"
#include "vm/javase/trust_anchors.h"
#include "vm/midp/state.h"
#include "vm/midp/net.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/vm.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Steps the machine until it finishes (or a generous guard passes on a loaded machine).
bool run_to_end(Vm& vm, std::chrono::seconds guard = 120s) {
  // The steady clock keeps a change of the system time from stretching or cutting the guard. The
  // deadline is looked at between steps only, so a single step that takes long can run past it
  // before the loop ends.
  auto deadline = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < deadline) {
    StepOutcome out = schedule_step(vm);
    // Blocked ends the run at once with false, as waiting out the guard would change nothing. For
    // WakeAt the sleep is capped at 20 ms from now, so a wake time far ahead can't carry the loop
    // well past its deadline. Outcomes of other kinds lead straight to the next step.
    if (out.kind == StepOutcome::Finished) return true;
    if (out.kind == StepOutcome::Blocked) return false;
    if (out.kind == StepOutcome::WakeAt) std::this_thread::sleep_until(std::min(out.at, Clock::now() + 20ms));
  }
  return false;
}

// The program's printed lines for one scenario; the HTTP classes' read time-out and response
// head deadline shortened when given.
std::string run_scenario(const std::vector<std::string>& args, int http_silence_ms = 0, int http_head_ms = 0) {
  auto vm = test::fixture_machine("net");
  if (!vm) return "no machine";
  // One positive argument is enough to write both fields: a call with 300 alone stores 300 in
  // silenceLimit and 0 in headLimit. With neither given, the class keeps its own values. The
  // fields are written before start_main, so the program runs with them from its first connection.
  if (http_silence_ms > 0 || http_head_ms > 0) {
    auto cls = load_class(*vm, "vqx/vm/HttpConn");
    if (!cls.ok()) return "no HttpConn";
    vm->classes[*cls].statics[field_slot(*vm, *cls, "silenceLimit", "I")] = Value::make_int(http_silence_ms);
    vm->classes[*cls].statics[field_slot(*vm, *cls, "headLimit", "I")] = Value::make_int(http_head_ms);
  }
  if (!start_main(*vm, "nt.Main", args).ok()) return "not started";
  bool finished = run_to_end(*vm);
  // The log is taken even when the run didn't finish, so a failing comparison shows how far the
  // program got. The added marker line makes such a log differ from the expected text although
  // every line before it may match.
  std::string log = take_log_text(*vm);
  if (!finished) log += "(did not finish)\n";
  return log;
}

// Sends the whole string or reports failure. MSG_NOSIGNAL matters because several scenarios make
// the client hang up in the middle of an answer: without it, writing to such a socket raises
// SIGPIPE, which ends the whole test process, where here it is just a false result.
bool send_all(int fd, const std::string& s) {
  size_t at = 0;
  while (at < s.size()) {
    // send may take only part of what it is offered, so each round starts at the first byte not
    // yet taken.
    ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// Reads until the text holds `end` (or the peer leaves, or stop is set); all that was read.
std::string read_until(int fd, const std::string& end, const std::atomic<bool>& stop) {
  std::vector<uint8_t> got;
  while (!stop) {
    // The whole text is searched again after each read, so an end mark split between two reads is
    // still found. Bytes that arrived behind the mark in the same read are part of the result.
    // Callers that pass "never" use this as a wait: it holds the connection open until the peer
    // leaves or stop is set.
    if (std::string(got.begin(), got.end()).find(end) != std::string::npos) break;
    if (!test::read_some(fd, got, 20)) break;
  }
  return std::string(got.begin(), got.end());
}

// Echoes "hello" back, then counts bytes up to a line feed and answers the count (4 bytes, big
// end first).
void echo_script(int fd, const std::atomic<bool>& stop) {
  // Whatever came in together with "hello" is echoed too and is missing from the count, so the
  // client has to wait for the echo before it sends the bytes to be counted.
  std::string hello = read_until(fd, "hello", stop);
  send_all(fd, hello);
  uint32_t count = 0;
  std::vector<uint8_t> got;
  while (!stop) {
    // read_some appends to the vector, so without this the bytes of earlier rounds would be
    // counted again in each later one.
    got.clear();
    if (!test::read_some(fd, got, 20)) return;
    bool end = false;
    for (uint8_t b : got) {
      if (b == '\n') end = true;
      else ++count;
    }
    if (end) break;
  }
  // In network order a count of 100000, which is 0x000186A0, goes out as the bytes 00 01 86 A0,
  // whatever the byte order of the machine running the test.
  uint32_t be = htonl(count);
  send_all(fd, std::string(reinterpret_cast<const char*>(&be), 4));
  // Returning here would end the connection from this side. Waiting leaves the close to the
  // client, whose reads after its own close are what the scenario looks at.
  read_until(fd, "never", stop);
}

// An HTTP/1.1 server: records each request (head and body) and answers by its path.
class HttpServer {
 public:
  // The handler captures this, so the object has to stay where it is for as long as the server
  // runs. With ipv6 set, the server is the one the test with bracketed hosts reaches on ::1.
  explicit HttpServer(bool ipv6 = false)
      : server_([this](int fd, const std::atomic<bool>& stop) { serve(fd, stop); }, ipv6) {}
  uint16_t port() const { return server_.port(); }
  std::string port_text() const { return std::to_string(port()); }
  // Returns a copy made under the lock, so a caller can walk the list while further connections
  // are still adding to it.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The path is matched with the space before it and the protocol after it, so asking for "/x"
  // doesn't find a request for "/x?y". The method plays no part: GET, HEAD and POST all match, and
  // the earliest recorded request wins.
  std::string request_for(const std::string& path) {
    for (const std::string& r : requests()) {
      if (r.find(" " + path + " HTTP/1.1\r\n") != std::string::npos) return r;
    }
    return "(none)";
  }

 private:
  // Handles one request per connection: read the head, read the body if one is declared, record
  // both, answer by path and return. The return closes the connection, and several answers depend
  // on that: a body without a length ends there, and a cut head or body is cut there.
  void serve(int fd, const std::atomic<bool>& stop) {
    std::string req = read_until(fd, "\r\n\r\n", stop);
    size_t cl = req.find("Content-Length: ");
    size_t head_end = req.find("\r\n\r\n");
    if (cl != std::string::npos && head_end != std::string::npos) {
      // The number starts 16 characters on, the length of "Content-Length: ", and stoul stops at
      // the line's end. The first read may already hold part of the body, so want counts from the
      // start of the request: head, 4 bytes of blank line, then the declared length. Only what is
      // lacking is read.
      size_t want = head_end + 4 + std::stoul(req.substr(cl + 16));
      std::vector<uint8_t> more;
      while (req.size() + more.size() < want && test::read_some(fd, more, 20) && !stop) {
      }
      req.append(more.begin(), more.end());
    }
    {
      // Recording comes before the answer. A client that has seen its answer can therefore count
      // on its request being in the list, and a test can look it up as soon as the scenario ends.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req);
    }
    size_t sp = req.find(' ');
    // Takes what lies between the first two spaces. In "GET /len HTTP/1.1" they are at 3 and 8, so
    // 4 characters from index 4 give "/len". A query stays in the path, which is why some branches
    // below compare with one. Without any space the path is empty and the last branch answers.
    std::string path = sp == std::string::npos ? "" : req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    if (path == "/len") {
      // The five bytes behind the declared length check that the client stops at the length and
      // doesn't hand out everything up to the close.
      send_all(fd, ok + "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhelloEXTRA");
    } else if (path == "/chunked") {
      // The first chunk's size line carries an extension, ";x=y", which the client has to skip to
      // read the size 5. The second chunk's six bytes include the leading space, so the joined
      // body is "hello world".
      send_all(fd, ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    } else if (path == "/302") {
      send_all(fd, "HTTP/1.1 302 Found\r\nLocation: /len\r\nContent-Length: 0\r\n\r\n");
    } else if (path == "/noreason") {
      // Neither a reason phrase nor a length: the message has to read as empty, and the body is
      // all that comes before the close.
      send_all(fd, "HTTP/1.1 200\r\n\r\nrest");
    } else if (path == "/midheader") {
      send_all(fd, ok + "Content-Ty");
    } else if (path == "/garbage") {
      send_all(fd, "SSH-2.0-x\r\n\r\n");
    } else if (path == "/longline") {
      send_all(fd, ok + "X: ");
      std::string block(65536, 'a');
      for (int k = 0; k < 160 && !stop; ++k) {
        if (!send_all(fd, block)) break;  // the client gave up: 10 MB is far past its limit
      }
    } else if (path == "/neglen") {
      send_all(fd, ok + "Content-Length: -5\r\n\r\nabc");
    } else if (path == "/short") {
      send_all(fd, ok + "Content-Length: 100\r\n\r\n0123456789");
    } else if (path == "/hugelen") {
      // The length is too large for 32 bits, so it shows whether the client keeps the full value.
      // With just three bytes sent, the body also ends far short of it.
      send_all(fd, ok + "Content-Length: 99999999999999\r\n\r\nabc");
    } else if (path == "/endless") {
      send_all(fd, ok + "Transfer-Encoding: chunked\r\n\r\n");
      // Chunk sizes are hexadecimal, so 400 announces the 1024 bytes that follow. The loop has no
      // last chunk and stops when the client hangs up and send_all fails, or when the server is
      // stopped.
      std::string chunk = "400\r\n" + std::string(1024, 'z') + "\r\n";
      while (!stop && send_all(fd, chunk)) {
      }
    } else if (path == "/chunk-zz" || path == "/chunk-neg" || path == "/chunk-huge") {
      // A good chunk comes ahead of the bad size in all three cases, so the client has accepted
      // the head and five bytes of body before it meets the error. The last value is 48 bits of
      // ones, valid hexadecimal but too large for an int.
      std::string size = path == "/chunk-zz" ? "zz" : path == "/chunk-neg" ? "-5" : "FFFFFFFFFFFF";
      send_all(fd, ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n" + size + "\r\nxyz\r\n0\r\n\r\n");
    } else if (path == "/chunk-cut") {
      // The second chunk promises six bytes and delivers three before the connection closes.
      send_all(fd, ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n wo");
    } else if (path == "/trickle") {
      // Each byte comes well within the read time-out; the head never ends.
      send_all(fd, ok + "X-Slow: ");
      while (!stop && send_all(fd, "a")) std::this_thread::sleep_for(20ms);
    } else if (path == "/silent") {
      read_until(fd, "never", stop);
    } else if (path == "/missing") {
      send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope");
    } else if (path == "/continue") {
      // The interim head and the final one go out in a single write, so the client must keep what
      // it read behind the first blank line and parse it as the next head.
      send_all(fd, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    } else if (path == "/page?q=1") {
      send_all(fd, ok + "Content-Length: 18\r\n\r\nfirst line\nsecond\n");
    } else if (path == "/a/b?x=1") {
      // Sends the request's body back, so the text the program prints shows that the body arrived
      // whole.
      std::string body = req.substr(req.find("\r\n\r\n") + 4);
      send_all(fd, ok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    } else {
      send_all(fd, ok + "Content-Length: 0\r\n\r\n");
    }
  }

  std::mutex mutex_;
  std::vector<std::string> requests_;
  // Declared last on purpose of order: members are built from top to bottom and destroyed from
  // bottom to top, so the mutex and the list exist before the first connection can be served and
  // outlast the server. Moving it up would let a handler touch members that aren't there.
  test::RawServer server_;
};

TEST(Net, SocketConnectionEchoesAndKeepsWhatDidNotFit) {
  test::RawServer echo(echo_script);
  // The five echoed bytes come out of two reads, "hel" and "lo", so what exceeds the first read's
  // room has to be held for the second. The 100000 bytes then go the other way, and the count sent
  // back shows that none was lost in partial writes.
  EXPECT_EQ(run_scenario({"socket", std::to_string(echo.port())}),
            "address 127.0.0.1 port " + std::to_string(echo.port()) +
                "\n"
                "read hel\n"
                "read lo\n"
                "server got 100000\n"
                "read after close: java.io.IOException: socket closed\n"
                "available after close 0\n"
                "ticked: true\n");
}

TEST(Net, BadUrlsPortsAndHostsAreRefusedWithTheirExceptions) {
  uint16_t refusing = test::refusing_port();
  std::string p = std::to_string(refusing);
  std::string log = run_scenario({"urls", p});
  // The lines before "refused" have fixed texts and are compared exactly. From there on the
  // messages carry details that may differ between systems, so the checks below look only for the
  // start of each line. The port is one that refuses connections, so no server is needed.
  EXPECT_EQ(log.substr(0, log.find("refused")),
            "socket://:" + p + ": java.io.IOException: server socket not supported\n" +
                "socket://127.0.0.1: java.lang.IllegalArgumentException: socket://127.0.0.1\n"
                "socket://127.0.0.1:x: java.lang.IllegalArgumentException: socket://127.0.0.1:x\n"
                "ssl://127.0.0.1:" + p + ": javax.microedition.io.ConnectionNotFoundException: ssl://127.0.0.1:" + p +
                "\n"
                "nothing: java.lang.IllegalArgumentException: nothing\n"
                ":x: java.lang.IllegalArgumentException: :x\n"
                "port 0: java.lang.IllegalArgumentException: port\n"
                "port 65536: java.lang.IllegalArgumentException: port\n"
                "port -1: java.lang.IllegalArgumentException: port\n"
                "null host: java.lang.NullPointerException\n");
  EXPECT_NE(log.find("refused: java.io.IOException: "), std::string::npos) << log;
  EXPECT_NE(log.find("unknown host: java.net.UnknownHostException: "), std::string::npos) << log;
  EXPECT_NE(log.find("ticked: true\n"), std::string::npos) << log;
}

TEST(Net, ReadTimesOutWithoutDataAndEndsWhenThePeerCloses) {
  // Silent until it gets a byte, then answers "yes" and leaves.
  test::RawServer server([](int fd, const std::atomic<bool>& stop) {
    // The server waits for the client's byte, so the first read can't get data however slow the
    // machine is. The answer to that byte then shows that a timed-out read leaves the connection
    // usable.
    read_until(fd, "x", stop);
    send_all(fd, "yes");
  });
  EXPECT_EQ(run_scenario({"timeout", std::to_string(server.port())}),
            "first: java.net.SocketTimeoutException: Read timed out\n"
            "then: yes\n"
            "peer closed: -1\n"
            "after close: java.io.IOException: socket closed\n"
            "raced 0 available 0\n"
            "ticked: true\n");
}

TEST(Net, HttpConnectionSendsItsRequestAndReadsEveryKindOfBody) {
  HttpServer http;
  std::string log = run_scenario({"http", http.port_text(), "/len", "/chunked", "/302", "/noreason", "/neglen",
                                  "/hugelen", "/x?y#frag"});
  EXPECT_EQ(log,
            "/len -> 200 'OK' type text/plain length 5 location null\n"
            "body hello|-1\n"
            "/chunked -> 200 'OK' type null length -1 location null\n"
            "body hello world|-1\n"
            "/302 -> 302 'Found' type null length 0 location /len\n"
            "body |-1\n"
            "/noreason -> 200 '' type null length -1 location null\n"
            "body rest|-1\n"
            "/neglen -> 200 'OK' type null length -5 location null\n"
            "body abc|-1\n"
            "/hugelen -> 200 'OK' type null length 99999999999999 location null\n"
            "/hugelen failed: java.io.IOException: Premature EOF\n"
            "/x -> 200 'OK' type null length 0 location null\n"
            "body |-1\n"
            "ticked: true\n");
  // The game's own Connection header gives way to the library's; the later X-Game replaced the
  // first; no redirect was followed.
  EXPECT_EQ(http.request_for("/len"), "GET /len HTTP/1.1\r\nHost: 127.0.0.1:" + http.port_text() +
                                          "\r\nX-Game: nt2\r\nConnection: close\r\n\r\n");
  EXPECT_NE(http.request_for("/x?y"), "(none)");
  // One request for each of the seven paths. Following the redirect of "/302" would have fetched
  // "/len" a second time and made eight. The fragment of the last path is not sent, so it is
  // recorded as "/x?y".
  EXPECT_EQ(http.requests().size(), 7u);
}

TEST(Net, HttpPostCarriesItsBodyAndTheUrlParts) {
  HttpServer http;
  EXPECT_EQ(run_scenario({"post", http.port_text()}),
            "host 127.0.0.1 port " + http.port_text() +
                " file /a/b query x=1 ref top\n"
                "method POST\n"
                "code 200\n"
                "late: already connected\n"
                "body score=42|-1\n"
                "plain: not a secure connection\n"
                "ticked: true\n");
  // The declared length is 8, the size of "score=42", and the fragment "top" is missing from the
  // request line although the program can read it from the connection.
  EXPECT_EQ(http.request_for("/a/b?x=1"), "POST /a/b?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + http.port_text() +
                                              "\r\nConnection: close\r\nContent-Length: 8\r\n\r\nscore=42");
}

TEST(Net, HostileAndBrokenServersGiveIOExceptionsAndBoundedMemory) {
  HttpServer http;
  // The 300 shortens the read time-out, so "/silent" fails soon. "/endless" would go on without
  // end, and the program itself stops after 1048576 bytes, which is 1024 of the server's chunks.
  std::string log =
      run_scenario({"http", http.port_text(), "/midheader", "/garbage", "/longline", "/endless", "/silent"}, 300);
  EXPECT_EQ(log,
            "/midheader -> 200 'OK' type null length -1 location null\n"
            "body |-1\n"
            "/garbage failed: java.io.IOException: bad HTTP response\n"
            "/longline failed: java.io.IOException: HTTP line too long\n"
            "/endless read 1048576 bytes\n"
            "/silent failed: java.net.SocketTimeoutException: Read timed out\n"
            "ticked: true\n");
}

// A chunk size that is no number and a body cut short are IOExceptions, never a
// NumberFormatException or a quiet end; a server that trickles its head a byte at a time runs
// into the head's deadline although every byte beats the read time-out; interim answers are
// skipped. Both the MIDP connection and java.net.
TEST(Net, BadChunksCutBodiesAndTrickledHeadsEndInIOExceptions) {
  HttpServer http;
  const std::vector<std::string> paths = {"/chunk-zz", "/chunk-neg", "/chunk-huge", "/chunk-cut", "/trickle",
                                          "/continue"};
  std::vector<std::string> midp = {"http", http.port_text()}, javase = {"sebodies", http.port_text()};
  midp.insert(midp.end(), paths.begin(), paths.end());
  javase.insert(javase.end(), paths.begin(), paths.end());
  const std::string header = " -> 200 'OK' type null length -1 location null\n";
  // With 100 ms allowed per read and 200 ms for the head, "/trickle" sends a byte about every 20
  // ms: no single read waits long enough to fail, but the head is still open at 200 ms. The bad
  // chunks come after a good head, so this connection prints its status line first and fails while
  // reading the body.
  EXPECT_EQ(run_scenario(midp, 100, 200),
            "/chunk-zz" + header + "/chunk-zz failed: java.io.IOException: bad chunk size: zz\n" +
            "/chunk-neg" + header + "/chunk-neg failed: java.io.IOException: bad chunk size: -5\n" +
            "/chunk-huge" + header + "/chunk-huge failed: java.io.IOException: bad chunk size: FFFFFFFFFFFF\n" +
            "/chunk-cut" + header + "/chunk-cut failed: java.io.IOException: Premature EOF\n" +
            "/trickle failed: java.net.SocketTimeoutException: Read timed out\n"
            "/continue -> 200 'OK' type null length 2 location null\n"
            "body ok|-1\n"
            "ticked: true\n");
  EXPECT_EQ(run_scenario(javase, 100, 200),
            "/chunk-zz failed: java.io.IOException: bad chunk size: zz\n"
            "/chunk-neg failed: java.io.IOException: bad chunk size: -5\n"
            "/chunk-huge failed: java.io.IOException: bad chunk size: FFFFFFFFFFFF\n"
            "/chunk-cut failed: java.io.IOException: Premature EOF\n"
            "/trickle failed: java.net.SocketTimeoutException: Read timed out\n"
            "/continue -> 200 body ok|-1\n"
            "ticked: true\n");
}

// A body that ends before its declared length is cut, never complete: the MIDP connection and
// java.net both fail the read.
TEST(Net, ABodyShorterThanItsLengthIsAnIOException) {
  HttpServer http;
  // The server sends 10 of the 100 declared bytes and closes. The status line is still printed,
  // since the head is complete, and the error comes from reading the body.
  EXPECT_EQ(run_scenario({"http", http.port_text(), "/short"}),
            "/short -> 200 'OK' type null length 100 location null\n"
            "/short failed: java.io.IOException: Premature EOF\n"
            "ticked: true\n");
  EXPECT_EQ(run_scenario({"sebodies", http.port_text(), "/short"}),
            "/short failed: java.io.IOException: Premature EOF\n"
            "ticked: true\n");
}

// A URL whose host is an IPv6 literal in brackets reaches a server on ::1, and the Host header
// keeps the brackets, through the MIDP connection and java.net alike.
TEST(Net, Ipv6LiteralHostsInBracketsAreConnectedTo) {
  int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  // Binding to ::1 tells more than opening the socket, which can succeed on a machine without that
  // address. The port in the zeroed structure is 0, so the system picks a free one and the probe
  // can't collide with another server. It is closed before the skip, so neither path leaks it.
  bool have_ipv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (probe >= 0) ::close(probe);
  if (!have_ipv6) GTEST_SKIP() << "no IPv6 loopback";
  HttpServer http(true);
  EXPECT_EQ(run_scenario({"http6", http.port_text(), "/len"}),
            "/len -> 200 'OK' type text/plain length 5 location null\n"
            "body hello|-1\n"
            "/len -> 200 body hello|-1\n"
            "ticked: true\n");
  // One request comes from each of the two kinds of connection. The count is asserted first
  // because the loop below would pass without checking anything if the list were empty.
  ASSERT_EQ(http.requests().size(), 2u);
  for (const std::string& r : http.requests()) {
    EXPECT_NE(r.find("\r\nHost: [::1]:" + http.port_text() + "\r\n"), std::string::npos) << r;
  }
}

TEST(Net, JavaSeHttpAndSocketClasses) {
  HttpServer http;
  EXPECT_EQ(run_scenario({"javase", http.port_text()}),
            "code 200 OK header0 HTTP/1.1 200 OK\n"
            "body first line\nsecond\n|-1\n"
            "missing: java.io.FileNotFoundException: http://127.0.0.1:" + http.port_text() +
                "/missing\n"
                "error body nope|-1\n"
                "head 200 body |-1\n"
                "continue 200 POST body ok|-1\n"
                "silent: java.net.SocketTimeoutException: Read timed out\n"
                "socket HTTP/1.1 200 OK Socket[addr=127.0.0.1,port=" + http.port_text() +
                "] connected true\n"
                "closed true read -1\n"
                "ticked: true\n");
  EXPECT_EQ(http.request_for("/page?q=1"), "GET /page?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + http.port_text() +
                                               "\r\nUser-Agent: nt\r\nConnection: close\r\n\r\n");
  // "HEAD /len HTTP/1.1" and its line end are exactly 20 characters, so this compares the request
  // line and leaves the headers aside.
  EXPECT_EQ(http.request_for("/len").substr(0, 20), "HEAD /len HTTP/1.1\r\n");
}

// The lines of nt.Parse (the parsing and state texts of java.net and of the MIDP HTTP
// connection, none of which touches the network), with the device id given or not; the
// hardware address, which hashes the id, as "<mac>".
std::vector<std::string> parse_lines(const std::optional<std::string>& device_id, std::vector<std::string>* requests) {
  auto vm = test::fixture_machine("net");
  if (!vm) return {"no machine"};
  // An absent id leaves the property unset, while an empty one sets it to an empty text. The
  // caller tests both, so the two must not be merged here. The property is set before the program
  // starts, so it is in place for the first lookup.
  if (device_id) set_system_property(*vm, "vqx.device.id", *device_id);
  if (!start_main(*vm, "nt.Parse", {}).ok()) return {"not started"};
  bool finished = run_to_end(*vm);
  std::string log = take_log_text(*vm);
  if (!finished) log += "(did not finish)\n";
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    // A last line without a line feed is taken up to the end of the log. A log that ends in one
    // gives no empty line at the end, because the loop stops as soon as at reaches the size.
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    size_t mac = line.find(" mac ");
    // " mac " is 5 characters and the address 12, hence the 17. A line too short to hold a whole
    // address stays as it is and then fails the comparison.
    if (mac != std::string::npos && line.size() >= mac + 17) line.replace(mac + 5, 12, "<mac>");
    lines.push_back(line);
    at = end + 1;
  }
  // Copied out here because the machine, and its state with it, is destroyed on return.
  if (requests) *requests = midp_state(*vm).platform_requests;
  return lines;
}

void expect_lines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
    SCOPED_TRACE("line " + std::to_string(k + 1));
    EXPECT_EQ(k < got.size() ? got[k] : "(missing)", k < want.size() ? want[k] : "(none)");
  }
}

const std::vector<std::string> kParseCommon = {
    "URL http://u@h1:8080/a?b#c = http host h1 port 8080 file /a?b path /a query b ref c authority h1:8080 text "
    "http://h1:8080/a?b#c",
    "URL http://h1?x = http host h1 port -1 file /?x path / query x ref null authority h1 text http://h1/?x",
    "URL HTTPS://h2 = https host h2 port -1 file  path  query null ref null authority h2 text https://h2",
    "URL http://[::1]:8080/ok = http host [::1] port 8080 file /ok path /ok query null ref null authority "
    "[::1]:8080 text http://[::1]:8080/ok",
    "URL http://[::1]/ok = http host [::1] port -1 file /ok path /ok query null ref null authority [::1] text "
    "http://[::1]/ok",
    "URL ftp://h1 = java.net.MalformedURLException: unknown protocol: ftp",
    "URL h1/x:y = java.net.MalformedURLException: no protocol: h1/x:y",
    "URL :x = java.net.MalformedURLException: no protocol: :x",
    "URL http:h1 = java.net.MalformedURLException: no host: http:h1",
    "URL http://h:x/ = java.net.MalformedURLException: For input string: \"x\"",
    "URL http://h:70000/ = java.net.MalformedURLException: Invalid port number :70000",
    "URL null = java.net.MalformedURLException: null",
    "URL(http, h, 81, /f#r) = http://h:81/f#r default 80",
    "URL(gopher, h, /) = java.net.MalformedURLException: unknown protocol: gopher",
    "URI http://u@h:81/p?q#f = scheme http ssp //u@h:81/p?q authority u@h:81 user u host h port 81 path /p "
    "query q fragment f absolute true opaque false",
    "URI mailto:a@b = scheme mailto ssp a@b authority null user null host null port -1 path null query null "
    "fragment null absolute true opaque true",
    "URI /rel/x?y = scheme null ssp /rel/x?y authority null user null host null port -1 path /rel/x query y "
    "fragment null absolute false opaque false",
    "URI http://[::1]:9/p = scheme http ssp //[::1]:9/p authority [::1]:9 user null host [::1] port 9 path /p "
    "query null fragment null absolute true opaque false",
    "URI http://h:z/ = scheme http ssp //h:z/ authority h:z user null host h port -1 path / query null fragment "
    "null absolute true opaque false",
    "URI a b = java.net.URISyntaxException: Illegal character in URI at index 1: a b",
    "URI.create(a b) = java.lang.IllegalArgumentException: Illegal character in URI at index 1: a b",
    "toURL http://h/x#y = http://h/x#y",
    "toURL /rel/x = java.lang.IllegalArgumentException: URI is not absolute",
    "toURL ftp://h/x = java.net.MalformedURLException: unknown protocol: ftp",
    "Connector http://[::1]:8080/ok?a#b = http host [::1] port 8080 file /ok query a ref b",
    "Connector http://[::1]/ok = http host [::1] port 80 file /ok query null ref null",
    "Connector https://[::1]/ = https host [::1] port 443 file / query null ref null",
    "Connector http://[::1:80/ = java.lang.IllegalArgumentException: bad host in http://[::1:80/",
    "Connector http://[::1]x/ = java.lang.IllegalArgumentException: bad host in http://[::1]x/",
    "Connector http://h:8080 = http host h port 8080 file / query null ref null",
    "getByName 10.0.0.1 = 10.0.0.1/10.0.0.1 bytes 4 loopback false",
    "getByName 010.255.0.1 = 010.255.0.1/10.255.0.1 bytes 4 loopback false",
    "getByName LocalHost = LocalHost/127.0.0.1 bytes 4 loopback true",
    "getByName  = localhost/127.0.0.1 bytes 4 loopback true",
    "getByName null = localhost/127.0.0.1 bytes 4 loopback true",
    "getByName 256.1.1.1 = java.net.UnknownHostException: 256.1.1.1",
    "getByName 1..2.3 = java.net.UnknownHostException: 1..2.3",
    "getByName 1.2.3 = java.net.UnknownHostException: 1.2.3",
    "getByName 1.2.3.4.5 = java.net.UnknownHostException: 1.2.3.4.5",
    "getByName example.com = java.net.UnknownHostException: example.com",
    "new Socket = Socket[unconnected] connected false local port -1 address null remote null",
    "unconnected input = java.net.SocketException: Socket is not connected",
    "connect null = java.lang.IllegalArgumentException: connect: The address can not be null",
    "negative timeout = java.lang.IllegalArgumentException: timeout can not be negative",
    "closed = closed true",
    "closed output = java.net.SocketException: Socket is closed",
    "closed connect = java.net.SocketException: Socket is closed",
    "InetSocketAddress(h, 5) = h:5 unresolved true host h",
    "InetSocketAddress(null, 5) = java.lang.IllegalArgumentException: hostname can not be null",
    "InetSocketAddress(h, 70000) = java.lang.IllegalArgumentException: port out of range:70000",
};

// URL, URI, the MIDP connection's URL parts, InetAddress, the socket's state texts,
// NetworkInterface with and without a device id, and Desktop.browse.
TEST(Net, JavaNetParsingAndStateTexts) {
  std::vector<std::string> without = kParseCommon;
  without.insert(without.end(), {
      "interfaces = end",
      "getByIndex(1) getByIndex(2) = null null",
      "getByIndex(-1) = java.lang.IllegalArgumentException: Interface index can't be negative",
      "getByName(null) = java.lang.NullPointerException",
      "browse http://x/ = java.io.IOException: Không Mở Được Trang: http://x/",
      "browse null = java.lang.NullPointerException",
  });
  std::vector<std::string> requests;
  {
    SCOPED_TRACE("no device id");
    expect_lines(parse_lines(std::nullopt, &requests), without);
    // The page was handed to the platform, which opens none.
    EXPECT_EQ(requests, std::vector<std::string>{"http://x/"});
  }
  std::vector<std::string> with = kParseCommon;
  with.insert(with.end(), {
      "interfaces = name:wlan0 (wlan0) mac <mac> local true unicast true again true mtu 1500 index 1 by name true "
      "end",
      "getByIndex(1) getByIndex(2) = name:wlan0 (wlan0) null",
      "getByIndex(-1) = java.lang.IllegalArgumentException: Interface index can't be negative",
      "getByName(null) = java.lang.NullPointerException",
      "browse http://x/ = java.io.IOException: Không Mở Được Trang: http://x/",
      "browse null = java.lang.NullPointerException",
  });
  {
    SCOPED_TRACE("device id");
    // With an id there is one interface, at index 1, so index 2 still gives null. An empty id,
    // tested next, has to behave like none at all and is held against the same list as the first
    // run.
    expect_lines(parse_lines("device-1", nullptr), with);
  }
  {
    SCOPED_TRACE("empty device id");
    expect_lines(parse_lines("", nullptr), without);
  }
}

// An HTTPS server answering "hi" and noting whether any request reached it.
struct HiServer {
  std::shared_ptr<std::atomic<bool>> got_data = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<test::TlsServer> server;

  HiServer(const std::vector<X509*>& chain, EVP_PKEY* key) {
    // The handler holds its own share of the flag and not a pointer to this object, so it doesn't
    // depend on where the HiServer lives. The flag is atomic because the handler sets it while the
    // test reads it from outside.
    auto flag = got_data;
    server = std::make_unique<test::TlsServer>(chain, key, [flag](SSL* ssl, int) {
      char buf[512];
      int n = SSL_read(ssl, buf, sizeof buf);
      // A positive result means that decrypted request bytes arrived. A client that breaks off
      // during or right after the handshake gives zero or less, and the flag stays false.
      if (n > 0) {
        *flag = true;
        const char* answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
        SSL_write(ssl, answer, int(std::strlen(answer)));
      }
      SSL_shutdown(ssl);
    });
  }
  std::string port() const { return std::to_string(server->port()); }
};

TEST(Net, HttpsChecksChainAndHostBeforeTheRequestGoesOut) {
  test::TestPki pki;
  test::TestPki stranger;
  Bytes root = test::der_of(pki.root.cert.get());
  ExtraTrustAnchor trust_test_root(root.data(), root.size());
  ASSERT_TRUE(trust_test_root.trusted());
  // Each certificate differs from the good one in a single respect: the second has a trusted chain
  // but another host name, the third has the right name but a root that isn't trusted. A refusal
  // can thus be put down to one check. The servers also send the intermediate, which links the
  // leaf to the root.
  test::TestCert good = pki.leaf(test::TestPki::server({"localhost"}));
  test::TestCert elsewhere = pki.leaf(test::TestPki::server({"elsewhere.test"}));
  test::TestCert unknown = stranger.leaf(test::TestPki::server({"localhost"}));
  X509* mid = pki.intermediate.cert.get();
  HiServer s_good({good.cert.get(), mid}, good.key.get());
  HiServer s_host({elsewhere.cert.get(), mid}, elsewhere.key.get());
  HiServer s_unknown({unknown.cert.get(), stranger.intermediate.cert.get()}, unknown.key.get());

  EXPECT_EQ(run_scenario({"https", s_good.port()}),
            "code 200 body hi|-1\n"
            "certificate X.509 '' TLS\n"
            "ticked: true\n");
  EXPECT_EQ(run_scenario({"https", s_host.port()}),
            "https failed: java.io.IOException: hostname localhost not verified\n"
            "ticked: true\n");
  std::string refused = run_scenario({"https", s_unknown.port()});
  // The first 58 characters are exactly the expected text. Any detail after them is left out of
  // the comparison.
  EXPECT_EQ(refused.substr(0, 58), "https failed: java.io.IOException: certificate not trusted") << refused;
  // The flags show when the checks happen: had the client sent its request first and verified
  // afterwards, the two refused servers would have seen data although the program reports the same
  // errors.
  EXPECT_TRUE(*s_good.got_data);
  EXPECT_FALSE(*s_host.got_data);
  EXPECT_FALSE(*s_unknown.got_data);
}

// A connect whose thread ends before it completes frees its slot; stopping the sockets of a
// game's classes closes them, and a freed slot comes back with a new generation.
TEST(Net, EndedThreadsAndStoppedOwnersLeaveNoSocketsBehind) {
  test::NeverAccepting silent;
  auto vm = test::fixture_machine("net");
  ASSERT_TRUE(vm);
  ASSERT_TRUE(start_main(*vm, "nt.Main", {"connect", std::to_string(silent.port())}).ok());
  // The socket table may not exist yet, so it is tested before its pending connects are read. The
  // loop stops at the first pending connect, which stays pending because the peer doesn't accept,
  // and the limit of 200 steps keeps a failure from hanging the test.
  for (int k = 0; k < 200 && (!midp_state(*vm).sockets || midp_state(*vm).sockets->pending_connects.empty()); ++k) {
    schedule_step(*vm);
  }
  ASSERT_TRUE(midp_state(*vm).sockets);
  SocketTable& t = *midp_state(*vm).sockets;
  ASSERT_EQ(t.pending_connects.size(), 1u);
  // Thread and slot are copied out of the entry now, since ending the thread removes that entry
  // from the map.
  size_t thread = t.pending_connects.begin()->first;
  size_t slot = t.pending_connects.begin()->second.slot;
  EXPECT_EQ(t.slots[slot].kind, SocketSlot::ConnectingTcp);
  uint32_t main_class = *load_class(*vm, "nt/Main");
  EXPECT_EQ(midp_state(*vm).socket_owners[slot].owner_class, main_class);
  end_thread(*vm, thread);
  EXPECT_TRUE(t.pending_connects.empty());
  EXPECT_EQ(t.slots[slot].kind, SocketSlot::Free);
  EXPECT_FALSE(midp_state(*vm).socket_owners[slot].in_use);

  // Two open slots, one of a game class and one of none.
  test::RawServer echo(echo_script);
  // Puts an entry straight into the table, with no connection behind it, as only the bookkeeping
  // of slots and owners is under test. The result is dereferenced unchecked, so it relies on the
  // table having room.
  auto open = [&](std::optional<uint32_t> owner) {
    SocketSlot s;
    s.kind = SocketSlot::OpenTcp;
    return *insert_socket(*vm, std::move(s), owner);
  };
  size_t game = open(main_class);
  size_t other = open(std::nullopt);
  // The game's socket is opened first and so gets the slot the ended connect gave back. Its
  // generation is 1 because this is the second time the slot is taken.
  EXPECT_EQ(game, slot);
  EXPECT_EQ(t.generations[game], 1u);
  int32_t old_handle = socket_handle(t, game);
  EXPECT_EQ(close_sockets_of(*vm, {main_class}), 1u);
  EXPECT_EQ(t.slots[game].kind, SocketSlot::Free);
  EXPECT_EQ(t.slots[other].kind, SocketSlot::OpenTcp);
  // Closing alone leaves the old handle resolving to its slot. The generation moves on when the
  // slot is taken again, and from then on the old handle finds nothing, so it can't reach the new
  // socket.
  EXPECT_EQ(slot_of_handle(t, old_handle), game);  // closed, not yet taken again
  EXPECT_EQ(open(std::nullopt), game);
  EXPECT_FALSE(slot_of_handle(t, old_handle));
}

// The 4097th socket is refused; after one close the next connect gets the freed slot.
TEST(Net, TableHoldsAtMost4096Sockets) {
  auto vm = test::fixture_machine("net");
  ASSERT_TRUE(vm);
  // Fills the table directly, without opening 4096 real connections. The entries have no owner, so
  // the program started below owns none of them.
  for (size_t k = 0; k < kMaxSockets; ++k) {
    SocketSlot s;
    s.kind = SocketSlot::OpenTcp;
    ASSERT_TRUE(insert_socket(*vm, std::move(s), std::nullopt));
  }
  SocketSlot extra;
  extra.kind = SocketSlot::OpenTcp;
  EXPECT_FALSE(insert_socket(*vm, std::move(extra), std::nullopt));
  test::RawServer echo(echo_script);
  ASSERT_TRUE(start_main(*vm, "nt.Main", {"connect", std::to_string(echo.port())}).ok());
  ASSERT_TRUE(run_to_end(*vm));
  // (The ticker's line is left out: a connect refused at once gives it no turn.)
  std::string refused = take_log_text(*vm);
  EXPECT_EQ(refused.substr(0, refused.find('\n')), "connect failed: java.io.IOException: too many open sockets");
  // Slot 7 is an arbitrary one in the middle. As the only free slot it must be the one the next
  // connect gets, and its generation goes from 0 to 1 on being taken a second time.
  close_socket(*vm, 7);
  ASSERT_TRUE(start_main(*vm, "nt.Main", {"connect", std::to_string(echo.port())}).ok());
  ASSERT_TRUE(run_to_end(*vm));
  std::string connected = take_log_text(*vm);
  EXPECT_EQ(connected.find("failed"), std::string::npos) << connected;
  EXPECT_EQ(midp_state(*vm).sockets->slots[7].kind, SocketSlot::OpenTcp);
  EXPECT_EQ(midp_state(*vm).sockets->generations[7], 1u);
}

}  // namespace
}  // namespace kv
