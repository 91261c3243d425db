/*
 * Points the client at a scripted TLS server that sends raw bytes, and checks how a call ends when
 * the answer is endless, malformed, slow or just within the bounds. Each case installs a script,
 * runs one call through callMe() and judges the answer together with its time and memory. The
 * timeouts tell the causes apart: under generous limits a quick end means a bound or a parse
 * error, under the short deadline a late end means the deadline. Two further tests cover options
 * libcurl refuses and the oldest version accepted.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <sys/resource.h>
#include <QElapsedTimer>
#include <QSslSocket>

#include "api/curl_library.h"
#include "api/http_exchange.h"
#include "api/service_api.h"
#include "api/service_target.h"
#include "support/event_loop.h"
#include "support/scripted_tls_server.h"

namespace kivo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::ScriptedTlsServer;

// Limits far above what the bounds of the client need, so a case that ends early shows that
// a bound ended it, not a timer.
constexpr ApiTimeouts generous{2s, 10s, 20s};
// Half of the 10 s limit and a quarter of the 20 s one in `generous`, so a call that ends sooner
// was not ended by either, even on a slow machine.
constexpr qint64 boundedMs = 5000;
// The trickle and hold cases run into this deadline.
constexpr ApiTimeouts shortDeadline{2s, 10s, 1500ms};

// Linux reports ru_maxrss in KiB. It is the highest use so far and never falls, so the growth
// callMe() reports is what a call adds above all earlier peaks: one that stays below them reports
// 0.
qint64 peakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Outcome {
  std::optional<ApiAnswer> answer;
  qint64 elapsedMs = 0;
  qint64 peakGrowthKiB = 0;
};

// The clock starts before the connection is made, so the time covers connecting and the TLS
// handshake as well as the answer.
Outcome callMe(ApiTimeouts timeouts) {
  const qint64 peakBefore = peakMemoryKiB();
  QElapsedTimer clock;
  clock.start();
  Outcome outcome;
  outcome.answer = QCoro::waitFor(apiCall(u"GET"_s, u"/api/me"_s, std::nullopt, timeouts));
  outcome.elapsedMs = clock.elapsed();
  outcome.peakGrowthKiB = peakMemoryKiB() - peakBefore;
  return outcome;
}

// The number in the name keeps the fields distinct, so none can be merged with or replace another.
QByteArray headerFields(int count, const QByteArray& value = "v") {
  QByteArray fields;
  for (int i = 0; i < count; ++i)
    fields += "X-Field-" + QByteArray::number(i) + ": " + value + "\r\n";
  return fields;
}

// Writes `text` and keeps the connection open, as a keep-alive server does.
ScriptedTlsServer::Script answerWith(QByteArray text) {
  // The text is captured by value, because the script runs later, when the argument is gone.
  return [text](QSslSocket& socket) { socket.write(text); };
}

// Writes `text` and closes the connection.
ScriptedTlsServer::Script answerAndClose(QByteArray text) {
  return [text](QSslSocket& socket) {
    socket.write(text);
    // Qt sends what is still waiting to be written before it closes, so the client gets the whole
    // text.
    socket.disconnectFromHost();
  };
}

// GoogleTest builds a new fixture for each test, so tests do not share a server, but the cases
// within one test do. A failed assertion in SetUp() keeps the test body from running.
class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listening()); }

  // One way for the server to answer.
  struct Case {
    const char* what;
    ScriptedTlsServer::Script script;
  };

  ScriptedTlsServer server;
  // Holds the status line alone: a script adds its own fields and the blank line that ends the
  // header block.
  const QByteArray ok = "HTTP/1.1 200 OK\r\n";
};

TEST_F(HostileServer, AnswersThatBreakABoundOrHttpGiveNoneAtOnce) {
  // The sizes sit just past the bounds. 100 fields plus Content-Length make 101, one more than the
  // next test gets through. 60 fields of about 1,114 bytes make some 66,800, over the 65,536 of 64
  // KiB, though neither their count nor any single field is large.
  const Case cases[]{
      {"header block that never ends",
       [&](QSslSocket& socket) {
         socket.write(ok);
         server.writeEndlessly(socket, "X-Pad: " + QByteArray(120, 'a') + "\r\n");
       }},
      {"a header line that never ends",
       [&](QSslSocket& socket) {
         // No line break ever follows, so the client has to bound a line it has not finished
         // reading.
         socket.write(ok + "X-Pad: ");
         server.writeEndlessly(socket, QByteArray(4096, 'a'));
       }},
      {"101 header fields", answerWith(ok + headerFields(100) + "Content-Length: 2\r\n\r\n{}")},
      {"one field of 200 KiB", answerWith(ok + "X-Big: " + QByteArray(200 * 1024, 'b') +
                                          "\r\nContent-Length: 2\r\n\r\n{}")},
      {"fields of 64 KiB together",
       answerWith(ok + headerFields(60, QByteArray(1100, 'c')) + "Content-Length: 2\r\n\r\n{}")},
      {"chunk size zz", answerWith(ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n")},
      {"chunk size -7", answerWith(ok + "Transfer-Encoding: chunked\r\n\r\n-7\r\n{}\r\n0\r\n\r\n")},
      {"chunk size ffffffffffffffff",
       answerWith(ok + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n{}\r\n0\r\n\r\n")},
      {"chunked body cut off before its last chunk",
       answerAndClose(ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n")},
      {"chunked 200 with no chunk at all",
       answerAndClose(ok + "Transfer-Encoding: chunked\r\n\r\n")},
      {"200 whose promised body never comes", answerAndClose(ok + "Content-Length: 20\r\n\r\n")},
      {"body longer than 1 MiB without a length",
       [&](QSslSocket& socket) {
         // Without a Content-Length the client cannot refuse the body in advance and has to count
         // what arrives.
         socket.write(ok + "Connection: close\r\n\r\n{\"pad\":\"");
         server.writeEndlessly(socket, QByteArray(4096, 'd'));
       }},
      {"status line that is no HTTP", answerAndClose("SSH-2.0-OpenSSH\r\n\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.setScript(c.script);
    // The server counts closed connections across all cases, so the check below compares with the
    // count from before this call.
    const int closedBefore = server.closed();
    const Outcome outcome = callMe(generous);
    // The streamed text is evaluated only when the expectation fails, which is when there is an
    // answer to dereference.
    EXPECT_FALSE(outcome.answer) << outcome.answer->body.toJson().toStdString();
    EXPECT_LT(outcome.elapsedMs, boundedMs);
    EXPECT_LT(outcome.peakGrowthKiB, 32 * 1024);
    // The connection is over: nothing keeps reading in the background.
    EXPECT_TRUE(test::runUntil([&] { return server.closed() > closedBefore; }, 5s));
  }
}

TEST_F(HostileServer, AnswersWithinTheBoundsStillCome) {
  struct Answered {
    Case answer;
    int status;
    ApiObject body;
  };
  // The near side of the same bounds. 99 fields plus Content-Length make 100, and the 9 bytes are
  // the 7 of the object and two spaces. Chunks of 3 and 4 bytes split the object inside a name,
  // and the hexadecimal A is 10, the length of {"abc":12}. Where the connection stays open, the
  // client must see the end from the length or the last chunk.
  const Answered cases[]{
      {"100 header fields, held open after the body",
       answerWith(ok + headerFields(99) + "Content-Length: 9\r\n\r\n{\"a\":1}  "),
       200,
       {{u"a"_s, 1}}},
      {"chunks, held open after the last one",
       answerWith(ok + "Transfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\n4\r\n\":1}\r\n0\r\n\r\n"),
       200,
       {{u"a"_s, 1}}},
      {"a chunk size in upper case with an extension",
       answerWith(ok + "Transfer-Encoding: chunked\r\n\r\nA;x=y\r\n{\"abc\":12}\r\n0\r\n\r\n"),
       200,
       {{u"abc"_s, 12}}},
      {"body until the connection closes",
       answerAndClose(ok + "\r\n{\"b\":2}"),
       200,
       {{u"b"_s, 2}}},
      {"an interim 100 before the answer",
       answerWith("HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\n{}"),
       200,
       {}},
      {"empty 200", answerWith(ok + "Content-Length: 0\r\n\r\n"), 200, {}},
  };
  for (const Answered& c : cases) {
    SCOPED_TRACE(c.answer.what);
    server.setScript(c.answer.script);
    const Outcome outcome = callMe(generous);
    ASSERT_TRUE(outcome.answer);
    EXPECT_EQ(outcome.answer->status, c.status);
    EXPECT_EQ(outcome.answer->body, c.body) << outcome.answer->body.toJson().toStdString();
    EXPECT_LT(outcome.elapsedMs, boundedMs);
  }
}

TEST_F(HostileServer, OneCallEndsAtItsDeadlineWhateverTheServerDoes) {
  // None of these breaks a bound. The trickled body is 8 + 990 + 2 = 1000 bytes, just as
  // announced, so only its slowness can fail it. The held-open cases leave the client waiting for
  // bytes or a close that never come.
  const Case cases[]{
      {"body that trickles",
       [&](QSslSocket& socket) {
         socket.write(ok + "Content-Length: 1000\r\n\r\n");
         server.trickle(socket, "{\"pad\":\"" + QByteArray(990, 'e') + "\"}", 50);
       }},
      {"headers that trickle, each in time",
       [&](QSslSocket& socket) { server.trickle(socket, ok + headerFields(90), 50); }},
      {"held open after a short body without a length", answerWith(ok + "\r\n{}")},
      {"held open after a body shorter than its length",
       answerWith(ok + "Content-Length: 10\r\n\r\n{}")},
      {"held open after a chunk", answerWith(ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.setScript(c.script);
    const Outcome outcome = callMe(shortDeadline);
    EXPECT_FALSE(outcome.answer);
    // Ending no earlier than the 1500 ms deadline shows that the client waited for the rest and
    // did not reject the bytes it had.
    EXPECT_GE(outcome.elapsedMs, 1500);
    EXPECT_LT(outcome.elapsedMs, boundedMs);
  }
}

TEST_F(HostileServer, ManyDistinctMemberNamesDecodeQuickly) {
  // 90,000 names in 0.93 MiB, under the body's bound.
  constexpr int count = 90000;
  QByteArray body = "{";
  for (int i = 0; i < count; ++i) {
    if (i) body += ',';
    body += "\"n" + QByteArray::number(i) + "\":1";
  }
  body += '}';
  // The body comes to 978,891 bytes of the 1,048,576 allowed; past the bound the call would fail
  // for its size and show nothing about decoding.
  ASSERT_LT(body.size(), 1024 * 1024);
  server.setScript(answerWith(
      "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body));
  const Outcome outcome = callMe(generous);
  ASSERT_TRUE(outcome.answer);
  EXPECT_EQ(outcome.answer->body.members().size(), count);
  // The last name sent is also the last member, so the order survives; the next line checks the
  // lookup by name.
  EXPECT_EQ(outcome.answer->body.members()[count - 1].first, u"n89999"_s);
  EXPECT_EQ(outcome.answer->value(u"n4711"), QJsonValue(1));
  // The quadratic decoder took 21 to 27 seconds for this on the UI thread.
  EXPECT_LT(outcome.elapsedMs, boundedMs);
}

// An option the library refuses gives no answer rather than a request without it: a user
// agent longer than curl takes any string, next to the same request as the client makes it.
TEST_F(HostileServer, AnOptionTheLibraryRefusesGivesNone) {
  server.setScript(answerAndClose(ok + "Content-Length: 2\r\n\r\n{}"));
  // The request is put together by hand to set its user agent, with the host and authorities taken
  // from serviceTarget().
  const ServiceTarget target = serviceTarget();
  // libcurl refuses string options longer than 8,000,000 bytes. The 16-byte agent is the control:
  // it shows that the request is otherwise sound.
  for (const qsizetype agentBytes : {qsizetype(16), qsizetype(9'000'000)}) {
    SCOPED_TRACE(agentBytes);
    HttpExchange::Request request;
    request.method = "GET";
    request.url = (u"https://"_s + target.host + u"/api/me"_s).toUtf8();
    request.userAgent = QByteArray(agentBytes, 'a');
    for (const QSslCertificate& authority : target.extraAuthorities)
      request.extraAuthorities += authority.toPem();
    request.timeouts = generous;
    HttpExchange exchange(request);
    ASSERT_TRUE(test::runUntil([&] { return exchange.isFinished(); }, 10s));
    // The exchange finishes in both cases; a refused option shows as a missing response, not as a
    // call that hangs.
    EXPECT_EQ(exchange.response().has_value(), agentBytes == 16);
  }
}

TEST(CurlVersion, OnlyALibraryThatKnowsEveryOptionServes) {
  struct Case {
    unsigned int version;
    QString problem;
  };
  // libcurl packs its version as one byte each for major, minor and patch: 0x0756ff is 7, 0x56 =
  // 86 and 0xff = 255, the last value below 0x075700, which is 7.87.0. An empty text means that
  // the version will do.
  const std::vector<Case> cases{
      {0x075801, {}},
      {0x075700, {}},
      {0x080000, {}},
      {0x0756ff, u"libcurl 7.86.255 is older than 7.87.0"_s},
      {0x074a00, u"libcurl 7.74.0 is older than 7.87.0"_s},
      {0, u"libcurl 0.0.0 is older than 7.87.0"_s},
  };
  for (const Case& c : cases) EXPECT_EQ(curlVersionProblem(c.version), c.problem) << c.version;
}

}  // namespace
}  // namespace kivo
