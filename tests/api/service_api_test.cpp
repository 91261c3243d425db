/*
 * Exercises apiCall() against the development service: which answers count, what is sent, which
 * authorities are trusted, when a call gives up, and how calls behave while the HTTPS library
 * loads or another call is running. A test usually sets the next answer with service.next(), makes
 * a call and inspects the result, or reads the recorded request back with lastRequest(). Any HTTP
 * status with a JSON object or an empty body is an answer; an empty optional means that none
 * usable came. The library is loaded once per process, so the loading tests depend on what ran
 * before or use a process of their own.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include "api/curl_library.h"
#include "api/service_api.h"
#include "support/dev_service.h"
#include "support/event_loop.h"
#include "support/free_port.h"

namespace kivo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::call;

QStringList names(const ApiObject& object) {
  QStringList all;
  for (const auto& member : object.members()) all.append(member.first);
  return all;
}

TEST(ApiCall, EveryStatusWithAnObjectOrEmptyBodyIsAnAnswer) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  struct Case {
    const char* what;
    ApiObject order;
    int status;
    ApiObject body;
  };
  // The status does not decide whether there is an answer: errors and redirects come back with
  // their bodies. The body's own `_status` of 200 must stay apart from the real 429, and members
  // must keep the order sent, with "z" before "a" and "b" before "a".
  const Case cases[]{
      {"204", {{u"mode"_s, u"no_content"_s}}, 204, {}},
      {"empty 200", {{u"mode"_s, u"empty"_s}}, 200, {}},
      {"empty 404", {{u"status"_s, 404}, {u"body"_s, u""_s}}, 404, {}},
      {"a member named like the status is the body's own",
       {{u"status"_s, 429}, {u"body"_s, uR"({"z":1,"_status":200,"a":[true]})"_s}},
       429,
       {{u"z"_s, 1}, {u"_status"_s, 200}, {u"a"_s, QJsonArray{true}}}},
      {"error object of a 500",
       {{u"status"_s, 500}, {u"body"_s, uR"({"error":"oops"})"_s}},
       500,
       {{u"error"_s, u"oops"_s}}},
      {"400",
       {{u"status"_s, 400}, {u"body"_s, uR"({"error":"bad"})"_s}},
       400,
       {{u"error"_s, u"bad"_s}}},
      {"401 without credentials", {{u"status"_s, 401}}, 401, {}},
      {"redirect is not followed",
       {{u"status"_s, 302}, {u"body"_s, uR"({"to":"x"})"_s}},
       302,
       {{u"to"_s, u"x"_s}}},
      {"body without a length",
       {{u"body"_s, uR"({"b":2,"a":1})"_s}, {u"omitLength"_s, true}},
       200,
       {{u"b"_s, 2}, {u"a"_s, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.next(c.order);
    const std::optional<ApiAnswer> answer = call(u"POST"_s, u"/api/v1/billing"_s, ApiObject{});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.body) << answer->body.toJson().toStdString();
    // Compares the names as lists, so a change in the order of the members shows up here.
    EXPECT_EQ(names(answer->body), names(c.body));
  }
}

// The HTTPS library loads on a thread of its own: a call made before it is there starts once
// it is, and is answered.
TEST(ApiCall, ACallMadeWhileTheLibraryLoadsIsAnsweredOnceItIsThere) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  // Loading happens once per process, so the wait can be seen only when no earlier test has
  // finished it.
  if (CurlLibrary::loaded().isFinished()) GTEST_SKIP() << "an earlier test loaded the library";

  // Keeps the task instead of waiting at once, to see that it is still pending while the library
  // loads. The wait below then runs the event loop that lets it go on.
  QCoro::Task<std::optional<ApiAnswer>> pending = apiCall(u"GET"_s, u"/api/me"_s);
  EXPECT_FALSE(pending.isReady());
  const std::optional<ApiAnswer> answer = QCoro::waitFor(std::move(pending));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_FALSE(answer->value(u"ip").toString().isEmpty());
}

// OpenSSL cleans itself up at exit: a program that ends while the library still loads waits
// for the loading when its application object goes, before exit can tear OpenSSL down under
// the loading thread (which crashed now and then).
TEST(ApiCall, AProgramEndingWhileTheLibraryLoadsWaitsForItBeforeExit) {
  // Runs as a program of its own, because the case needs an application object that ends and a
  // process that exits. The build supplies the path as CURL_EXIT_CHILD.
  QProcess child;
  child.start(QStringLiteral(CURL_EXIT_CHILD), {});
  ASSERT_TRUE(child.waitForFinished(30'000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  // The child returns 3 when the loading was still going on after its application object had gone.
  EXPECT_EQ(child.exitCode(), 0);
}

TEST(ApiCall, BodiesThatAreNoJsonObjectGiveNone) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  constexpr int mebibyte = 1024 * 1024;
  struct Case {
    const char* what;
    ApiObject order;
  };
  // "Broken off" sends the 2 bytes of a valid object but announces 100, so the object must not be
  // accepted early. The padded bodies hold 1 MiB of filler plus the JSON around it and so pass the
  // bound, once with a length that tells in advance and once without.
  const Case cases[]{
      {"array", {{u"mode"_s, u"array"_s}}},
      {"html from a proxy", {{u"mode"_s, u"html"_s}}},
      {"html with status 200", {{u"mode"_s, u"html"_s}, {u"status"_s, 200}}},
      {"invalid utf-8",
       {{u"body64"_s, QString::fromLatin1(QByteArray("{\"ip\":\"\xff\"}").toBase64())}}},
      {"truncated json", {{u"body"_s, u"{\"ip\":"_s}}},
      {"blank", {{u"body"_s, u" "_s}}},
      {"broken off", {{u"body"_s, u"{}"_s}, {u"length"_s, 100}}},
      {"over 1 MiB, announced", {{u"pad"_s, mebibyte}}},
      {"over 1 MiB, unannounced", {{u"pad"_s, mebibyte}, {u"omitLength"_s, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.next(c.order);
    EXPECT_FALSE(call(u"GET"_s, u"/api/me"_s));
  }
  // The bound is far above real answers, which still come through whole.
  service.next({{u"pad"_s, mebibyte - 100}});
  const std::optional<ApiAnswer> large = call(u"GET"_s, u"/api/me"_s);
  ASSERT_TRUE(large);
  // The 100 bytes taken off the filler leave room for the JSON around it, so this body ends just
  // below the bound and must arrive uncut.
  EXPECT_EQ(large->value(u"pad").toString().size(), mebibyte - 100);
}

TEST(ApiCall, SendsTheUserAgentAndJsonMembersInTheirOrder) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  // Collects all values of a header, so comparing with a list of one also fails when the header
  // was sent twice. The service records headers as pairs of name and value.
  const auto header = [](const ApiObject& request, const QString& name) {
    QStringList values;
    for (const QJsonValue& pair : request.value(u"headers").toArray()) {
      if (pair[0].toString() == name) values.append(pair[1].toString());
    }
    return values;
  };

  ASSERT_TRUE(call(u"POST"_s, u"/api/v1/checkout"_s,
                   ApiObject{{u"number"_s, u"123456789012345"_s}, {u"cycle"_s, u"yearly"_s}}));
  std::optional<ApiObject> sent = service.lastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->value(u"method"), QJsonValue(u"POST"_s));
  EXPECT_EQ(sent->value(u"path"), QJsonValue(u"/api/v1/checkout"_s));
  EXPECT_EQ(header(*sent, u"user-agent"_s), QStringList{u"kivo-windows/1.0"_s});
  EXPECT_EQ(header(*sent, u"content-type"_s), QStringList{u"application/json; charset=utf-8"_s});
  // Compares the raw bytes, which fixes the order of the members and rules out added spaces.
  EXPECT_EQ(QByteArray::fromBase64(sent->value(u"body64").toString().toLatin1()),
            R"({"number":"123456789012345","cycle":"yearly"})");

  // Without a body: no content type and nothing sent after the headers.
  ASSERT_TRUE(call(u"POST"_s, u"/api/v1/account"_s));
  sent = service.lastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->value(u"method"), QJsonValue(u"POST"_s));
  EXPECT_EQ(header(*sent, u"user-agent"_s), QStringList{u"kivo-windows/1.0"_s});
  EXPECT_TRUE(header(*sent, u"content-type"_s).isEmpty());
  EXPECT_EQ(sent->value(u"body64"), QJsonValue(u""_s));
}

TEST(ApiCall, TrustsOnlyStandardAuthoritiesUnlessOneIsAdded) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  // Shows that the call works while the authority is configured, so the refusal below is due to
  // removing it.
  ASSERT_TRUE(call(u"GET"_s, u"/api/me"_s));
  // The test authority is no system authority, so validation refuses the service.
  qunsetenv("KIVO_SERVICE_CA");
  EXPECT_FALSE(call(u"GET"_s, u"/api/me"_s));
}

// Stores the elapsed time whether or not an answer came, because the tests also judge how long a
// failure took.
std::optional<ApiAnswer> timedCall(ApiTimeouts timeouts, qint64* elapsedMs) {
  QElapsedTimer clock;
  clock.start();
  std::optional<ApiAnswer> answer =
      QCoro::waitFor(apiCall(u"GET"_s, u"/api/me"_s, std::nullopt, timeouts));
  *elapsedMs = clock.elapsed();
  return answer;
}

TEST(ApiCall, GivesUpOnAnAnswerThatDoesNotComeInTime) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  qint64 elapsed = 0;

  service.next({{u"mode"_s, u"hang"_s}});
  // The first limit is for connecting, the second for the answer. At least 300 ms shows that the
  // call did wait, and under 5 s that the 8 s limit did not end it.
  EXPECT_FALSE(timedCall({8s, 300ms}, &elapsed));
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, 5000);

  service.next({{u"mode"_s, u"slow"_s}, {u"delayMs"_s, 1500}});
  EXPECT_FALSE(timedCall({8s, 400ms}, &elapsed));
  // The service would answer after 1500 ms, so ending before 1400 shows that the limit of 400 ms
  // cut the call off.
  EXPECT_LT(elapsed, 1400);

  // A slow answer within the limit is an answer.
  service.next({{u"mode"_s, u"slow"_s}, {u"delayMs"_s, 600}});
  const std::optional<ApiAnswer> slow = timedCall({8s, 5s}, &elapsed);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->status, 200);
  EXPECT_GE(elapsed, 600);
}

TEST(ApiCall, GivesUpOnAConnectionThatNeverBecomesReady) {
  // Accepts TCP but never speaks TLS.
  QTcpServer silent;
  // The system completes the TCP connection for a listening socket, but the TLS handshake gets no
  // reply. The connection limit therefore has to cover the handshake too: 300 ms ends the call,
  // not the 20 s for the answer.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  qputenv("KIVO_SERVICE_HOST", u"127.0.0.1:%1"_s.arg(silent.serverPort()).toUtf8());
  qint64 elapsed = 0;
  EXPECT_FALSE(timedCall({300ms, 20s}, &elapsed));
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, 5000);

  // Nothing listens: refused at once.
  qputenv("KIVO_SERVICE_HOST", u"127.0.0.1:%1"_s.arg(test::freePort()).toUtf8());
  EXPECT_FALSE(timedCall({}, &elapsed));
  EXPECT_LT(elapsed, 5000);
  qunsetenv("KIVO_SERVICE_HOST");
}

TEST(ApiCall, CallsRunSideBySide) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  service.next({{u"mode"_s, u"slow"_s}, {u"delayMs"_s, 2000}});
  QCoro::Task<std::optional<ApiAnswer>> slow = apiCall(u"POST"_s, u"/api/v1/billing"_s);
  // Waits until the service has recorded the billing request, so that the slow answer goes to that
  // call and not to the quick one made next.
  ASSERT_TRUE(test::runUntil([&] {
    const std::optional<ApiObject> last = service.lastRequest();
    return last && last->value(u"path") == QJsonValue(u"/api/v1/billing"_s);
  }));
  QElapsedTimer clock;
  clock.start();
  const std::optional<ApiAnswer> quick = call(u"GET"_s, u"/api/me"_s);
  ASSERT_TRUE(quick);
  EXPECT_LT(clock.elapsed(), 1500);  // not queued behind the slow one
  EXPECT_EQ(quick->value(u"city"), QJsonValue(u"Berlin"_s));
  const std::optional<ApiAnswer> late = QCoro::waitFor(slow);
  ASSERT_TRUE(late);
  // The quick answer carries a city and this one must not, which shows that the two answers were
  // not swapped.
  EXPECT_FALSE(late->body.contains(u"city"));
}

}  // namespace
}  // namespace kivo
