/*
 * Runs the development service as a real server and checks its side of the API: accounts, devices,
 * checkout, billing, Pro connections, refusals and the state file. Requests go through the
 * client's own call(), while fetch() plays the browser on the payment page and raw TLS sockets
 * send what the client never would. Within a test the steps build on each other, since the service
 * remembers accounts, payments and request counts between calls. Options given to DevService at
 * its start and configure() later shape how it answers.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "support/dev_service.h"
#include "support/event_loop.h"

namespace kivo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::call;

const QString devicePubkey = u"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="_s;

// A member of the answer's body, or its status as `_status`.
QJsonValue member(const std::optional<ApiAnswer>& answer, QStringView name) {
  // Undefined equals none of the values expected below, so a call without an answer fails the
  // comparison instead of dereferencing an empty optional.
  if (!answer) return QJsonValue(QJsonValue::Undefined);
  // The status hides a body member of the same name, which this helper therefore cannot read.
  if (name == u"_status") return answer->status;
  return answer->value(name);
}

// Makes a new account on the service and returns its number, or an empty string when the call
// gives no answer or no text under that name.
QString newNumber() {
  return member(call(u"POST"_s, u"/api/v1/account"_s), u"number").toString();
}

std::optional<ApiAnswer> lookUp(const QString& number) {
  return call(u"POST"_s, u"/api/account"_s, ApiObject{{u"number"_s, number}});
}

// The country is fixed to AT, so a test picks a server by city alone: "Graz" here is the AT-Graz
// that one test starts as down.
std::optional<ApiAnswer> proConnect(const QString& number, const QString& city) {
  return call(u"POST"_s, u"/api/v1/pro/connect"_s,
              ApiObject{{u"number"_s, number},
                        {u"pubkey"_s, devicePubkey},
                        {u"country"_s, u"AT"_s},
                        {u"city"_s, city}});
}

std::optional<ApiAnswer> billing(const QString& number, const QString& action) {
  return call(u"POST"_s, u"/api/v1/billing"_s,
              ApiObject{{u"number"_s, number}, {u"action"_s, action}});
}

std::optional<ApiAnswer> checkout(const QString& number) {
  return call(u"POST"_s, u"/api/v1/checkout"_s,
              ApiObject{{u"number"_s, number}, {u"cycle"_s, u"yearly"_s}});
}

// What a browser would get from one of the service's pages.
QByteArray fetch(const test::DevService& service, const QByteArray& verb, const QUrl& page) {
  // The manager owns the reply, so both go when the function returns; the body is copied out
  // before that.
  QNetworkAccessManager browser;
  QNetworkRequest request(page);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Adds the service's own authority to the default ones; without it the TLS handshake would fail
  // and the body would be empty.
  tls.addCaCertificates(QSslCertificate::fromPath(service.caFile()));
  request.setSslConfiguration(tls);
  QNetworkReply* reply = browser.sendCustomRequest(request, verb);
  // The reply advances only while events are processed, so this has to run the event loop rather
  // than block.
  test::runUntil([&] { return reply->isFinished(); });
  return reply->readAll();
}

TEST(DevService, AccountsDevicesAndTheFreeServer) {
  test::DevService service({u"--exit4"_s, u"192.0.2.44"_s});
  ASSERT_TRUE(service.started());
  const QString number = newNumber();
  EXPECT_TRUE(QRegularExpression(u"^\\d{15}$"_s).match(number).hasMatch()) << number.toStdString();
  // A second account must not get the number of the first.
  EXPECT_NE(newNumber(), number);

  std::optional<ApiAnswer> account = lookUp(number);
  EXPECT_EQ(member(account, u"found"), QJsonValue(true));
  EXPECT_EQ(member(account, u"plan"), QJsonValue(u"Free"_s));
  EXPECT_EQ(member(account, u"devices"), QJsonValue(0));
  EXPECT_EQ(member(lookUp(u"000000000000000"_s), u"found"), QJsonValue(false));

  const std::optional<ApiAnswer> device =
      call(u"POST"_s, u"/api/v1/device"_s,
           ApiObject{{u"number"_s, number}, {u"pubkey"_s, devicePubkey}});
  // Asserted, not just expected, because `device` is dereferenced right below.
  ASSERT_EQ(member(device, u"_status"), QJsonValue(200));
  const QJsonObject server = device->value(u"server").toObject();
  EXPECT_EQ(server.value(u"exit4"_s), QJsonValue(u"192.0.2.44"_s));
  for (const char* name : {"endpoint", "pubkey", "exit6"}) {
    EXPECT_FALSE(server.value(QLatin1String(name)).toString().isEmpty()) << name;
  }
  for (const char* name : {"address4", "address6", "dns"}) {
    EXPECT_FALSE(device->value(QString::fromLatin1(name)).toString().isEmpty()) << name;
  }
  // The count was 0 before the registration, so 1 shows that the service stored the device for
  // this account.
  EXPECT_EQ(member(lookUp(number), u"devices"), QJsonValue(1));

  // The same number was looked up above as not found, so the refusal is about the account; the key
  // is the one just accepted.
  const std::optional<ApiAnswer> stranger =
      call(u"POST"_s, u"/api/v1/device"_s,
           ApiObject{{u"number"_s, u"000000000000000"_s}, {u"pubkey"_s, devicePubkey}});
  EXPECT_EQ(member(stranger, u"error"), QJsonValue(u"no_account"_s));
  EXPECT_NE(member(stranger, u"_status"), QJsonValue(200));
}

TEST(DevService, CheckoutPaymentPageMakesTheAccountPro) {
  // Graz is down from the start but matters only in the last check, once the account is Pro.
  test::DevService service({u"--down"_s, u"AT-Graz"_s});
  ASSERT_TRUE(service.started());
  const QString number = newNumber();
  EXPECT_EQ(member(proConnect(number, u"Vienna"_s), u"error"), QJsonValue(u"pro_required"_s));
  EXPECT_EQ(member(billing(number, u"status"_s), u"subscribed"), QJsonValue(false));

  const QString url = member(checkout(number), u"url").toString();
  const QUrl page(url);
  ASSERT_EQ(page.scheme(), u"https"_s) << url.toStdString();
  EXPECT_EQ(page.port(), service.port());
  // The page is HTML with a button that posts the form back, as a browser would.
  EXPECT_TRUE(fetch(service, "GET", page).contains("<button type=submit>Pay</button>"));
  // Opening the page must not pay: the plan is still Free after the GET and changes with the POST.
  ASSERT_EQ(member(lookUp(number), u"plan"), QJsonValue(u"Free"_s));
  EXPECT_TRUE(fetch(service, "POST", page).contains("Paid"));
  EXPECT_TRUE(fetch(service, "POST", page).contains("not valid"));  // a link pays once

  const std::optional<ApiAnswer> account = lookUp(number);
  EXPECT_EQ(member(account, u"plan"), QJsonValue(u"Pro"_s));
  EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d$"_s)
                  .match(member(account, u"paidUntil").toString())
                  .hasMatch());
  // A paid account gets no second checkout, so it cannot be charged twice.
  EXPECT_EQ(member(checkout(number), u"error"), QJsonValue(u"already_pro"_s));

  const std::optional<ApiAnswer> status = billing(number, u"status"_s);
  EXPECT_EQ(member(status, u"subscribed"), QJsonValue(true));
  EXPECT_EQ(member(status, u"renews"), QJsonValue(true));
  EXPECT_EQ(member(billing(number, u"cancel"_s), u"renews"), QJsonValue(false));
  // Asks again after the cancel, to show that the change was stored and not just echoed in the
  // answer to it.
  EXPECT_EQ(member(billing(number, u"status"_s), u"renews"), QJsonValue(false));
  EXPECT_EQ(member(billing(number, u"resume"_s), u"renews"), QJsonValue(true));

  const std::optional<ApiAnswer> vienna = proConnect(number, u"Vienna"_s);
  ASSERT_EQ(member(vienna, u"_status"), QJsonValue(200));
  for (const char* name : {"endpoint", "server_pubkey", "address4", "dns", "private_key"}) {
    EXPECT_FALSE(vienna->value(QString::fromLatin1(name)).toString().isEmpty()) << name;
  }
  // The account is Pro by now, so the refusal comes from the server being down; the same call for
  // Vienna has just worked.
  EXPECT_EQ(member(proConnect(number, u"Graz"_s), u"error"), QJsonValue(u"no_server"_s));
}

TEST(DevService, CheckoutRefusalsAndRateLimits) {
  // With a limit of 2, the two newNumber() calls below use up the allowance for new accounts and
  // the third request gets 429.
  test::DevService service({u"--rate-limit"_s, u"2"_s});
  ASSERT_TRUE(service.started());
  const QString number = newNumber();
  newNumber();
  const std::optional<ApiAnswer> third = call(u"POST"_s, u"/api/v1/account"_s);
  EXPECT_EQ(member(third, u"_status"), QJsonValue(429));
  EXPECT_EQ(member(third, u"error"), QJsonValue(u"wait"_s));

  service.configure({{u"closed"_s, true}});
  EXPECT_EQ(member(checkout(number), u"error"), QJsonValue(u"closed"_s));
  service.configure({{u"closed"_s, false}});
  // Reopened, the service answers the second checkout. The next one is the third of this test,
  // counting the one refused as closed, and so the first beyond 2.
  EXPECT_TRUE(member(checkout(number), u"url").isString());
  EXPECT_EQ(member(checkout(number), u"error"), QJsonValue(u"wait"_s));
}

TEST(DevService, RefusesBadRequestsWithAJsonError) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  struct Case {
    const char* method;
    const char* path;
    std::optional<ApiObject> body;
    int status;
    const char* error;
  };
  // A missing body is bad JSON, while a well-formed body with a member absent or of the wrong type
  // is a bad request: the number as a JSON number, no pubkey, a boolean action. In the last case
  // the types are right, so the request gets as far as the account lookup and fails there, before
  // the odd cycle matters.
  const Case cases[]{
      {"GET", "/api/nothing", std::nullopt, 404, "not_found"},
      {"GET", "/api/v1/account", std::nullopt, 405, "method_not_allowed"},
      {"POST", "/api/account", std::nullopt, 400, "bad_json"},
      {"POST", "/api/account", ApiObject{{u"number"_s, 123456789012345.0}}, 400, "bad_request"},
      {"POST", "/api/v1/device", ApiObject{{u"number"_s, u"1"_s}}, 400, "bad_request"},
      {"POST", "/api/v1/billing", ApiObject{{u"number"_s, u"1"_s}, {u"action"_s, true}}, 400,
       "bad_request"},
      {"POST", "/api/v1/checkout", ApiObject{{u"number"_s, u"1"_s}, {u"cycle"_s, u"daily"_s}}, 404,
       "no_account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + ' ' + c.path);
    const std::optional<ApiAnswer> answer =
        call(QLatin1String(c.method), QLatin1String(c.path), c.body);
    EXPECT_EQ(member(answer, u"_status"), QJsonValue(c.status));
    EXPECT_EQ(member(answer, u"error"), QJsonValue(QLatin1String(c.error)));
  }
}

TEST(DevService, SurvivesMalformedTrafficAndKeepsAccountsInItsFile) {
  const QTemporaryDir folder;
  const QString stateFile = folder.filePath(u"accounts.json"_s);
  QString number;
  {
    // The inner block ends this service before the second one starts on the same file, so the
    // account found at the end can only have come from the file.
    test::DevService service({u"--state"_s, stateFile});
    ASSERT_TRUE(service.started());
    for (const QByteArray& junk :
         {QByteArray("NONSENSE\r\n\r\n"), QByteArray("GET /x HTTP/1.1\r\nbad\r\n\r\n"),
          QByteArray("POST /api/account HTTP/1.1\r\nContent-Length: -4\r\n\r\n"),
          QByteArray(70000, 'a')}) {
      // A plain TLS socket, since the client builds well-formed requests and could not send these
      // bytes. The last piece is 70,000 bytes with no line break at all.
      QSslSocket socket;
      // The certificate is not what this test is about, so the socket skips checking it.
      socket.setPeerVerifyMode(QSslSocket::VerifyNone);
      socket.connectToHostEncrypted(u"127.0.0.1"_s, service.port());
      ASSERT_TRUE(socket.waitForEncrypted(10000));
      socket.write(junk);
      ASSERT_TRUE(socket.waitForReadyRead(10000));
      // The reply may come in several pieces: reading goes on until the service closes the
      // connection or stays quiet for 2 seconds.
      QByteArray reply = socket.readAll();
      while (socket.waitForReadyRead(2000)) reply += socket.readAll();
      EXPECT_TRUE(reply.startsWith("HTTP/1.1 4")) << reply.toStdString();
      EXPECT_TRUE(reply.contains("{\"error\":")) << reply.toStdString();
    }
    // An account made after all four pieces of junk shows that the service still works.
    number = newNumber();
    ASSERT_FALSE(number.isEmpty());
  }
  test::DevService restarted({u"--state"_s, stateFile});
  ASSERT_TRUE(restarted.started());
  EXPECT_EQ(member(lookUp(number), u"found"), QJsonValue(true));
}

}  // namespace
}  // namespace kivo
