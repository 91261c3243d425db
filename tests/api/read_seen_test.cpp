/*
 * Checks how readSeen() turns the service's answer about the caller into an address, a place text
 * and a map position, and how the preview engine takes that over. The development service is told
 * what to send before each read, so the cases cover missing, mistyped and unknown members as well
 * as answers that cannot be used.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "api/service_api.h"
#include "engine/preview_engine.h"
#include "support/dev_service.h"
#include "support/free_port.h"

namespace kivo {

// Shows a Seen in failure messages.
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.ip.toStdString() << " / " << seen.text.toStdString() << " @ " << seen.lat << ", "
       << seen.lon;
}

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(ReadSeen, BuildsTheTextAndPositionFromWhatTheServiceReports) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  HttpsServiceApi api;
  struct Case {
    const char* body;
    Seen expected;
  };
  // The country code is matched in either case and gives the name and the position. A code without
  // a known name, as HK here, stands for itself and gets the fallback position 20, 10. Members
  // that are missing, empty or of the wrong type count as not reported.
  const Case cases[]{
      {R"({"ip":"198.51.100.7","country":"de","city":"Berlin"})",
       {u"198.51.100.7"_s, u"Berlin, Germany"_s, 50.96, 9.68}},
      {R"({"ip":"198.51.100.7","country":"HK","city":"Central"})",
       {u"198.51.100.7"_s, u"Central, HK"_s, 20.0, 10.0}},
      {R"({"ip":"2001:db8::1","country":"ru"})",
       {u"2001:db8::1"_s, u"Russian Federation"_s, 58.25, 44.69}},
      {R"({"ip":"198.51.100.7","country":"CI","city":"Abidjan"})",
       {u"198.51.100.7"_s, u"Abidjan, C\u00f4te d'Ivoire"_s, 7.49, -5.57}},
      {R"({"city":"Lyon"})", {u"Your real address"_s, u"Lyon"_s, 20.0, 10.0}},
      {R"({"ip":""})", {u"Your real address"_s, u""_s, 20.0, 10.0}},
      {R"({"ip":7,"country":["DE"],"city":null})", {u"Your real address"_s, u""_s, 20.0, 10.0}},
      {"", {u"Your real address"_s, u""_s, 20.0, 10.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    service.next({{u"body"_s, QString::fromUtf8(c.body)}});
    EXPECT_EQ(QCoro::waitFor(readSeen(api)), c.expected);
  }

  // Any status is an answer for this endpoint.
  service.next({{u"status"_s, 503}, {u"body"_s, uR"({"country":"FR","city":"Paris"})"_s}});
  EXPECT_EQ(QCoro::waitFor(readSeen(api)),
            (Seen{u"Your real address"_s, u"Paris, France"_s, 46.7, 2.55}));
}

TEST(ReadSeen, GivesNoneWithoutAUsableAnswer) {
  test::DevService service;
  ASSERT_TRUE(service.started());
  HttpsServiceApi api;
  service.next({{u"mode"_s, u"array"_s}});
  EXPECT_FALSE(QCoro::waitFor(readSeen(api)));
  service.next({{u"mode"_s, u"html"_s}});
  EXPECT_FALSE(QCoro::waitFor(readSeen(api)));
  // Points the client at a port where nothing listens, so the connection itself fails.
  qputenv("KIVO_SERVICE_HOST", u"127.0.0.1:%1"_s.arg(test::freePort()).toUtf8());
  EXPECT_FALSE(QCoro::waitFor(readSeen(api)));
}

TEST(ReadSeen, ThePreviewEngineLocatesThePcThroughTheService) {
  test::DevService service({u"--country"_s, u"se"_s, u"--city"_s, u"Malm\u00f6"_s});
  ASSERT_TRUE(service.started());
  PreviewEngine engine;
  // The engine starts out knowing nothing, so what it holds afterwards must come from locate().
  ASSERT_EQ(engine.seen(), Seen::unknown());
  QCoro::waitFor(engine.locate());
  EXPECT_EQ(engine.seen(), (Seen{u"127.0.0.1"_s, u"Malm\u00f6, Sweden"_s, 65.86, 19.02}));

  // A failed read keeps what the engine had.
  service.next({{u"mode"_s, u"array"_s}});
  // An array gives no Seen, as the test above shows, so the engine has nothing to replace its
  // value with.
  QCoro::waitFor(engine.locate());
  EXPECT_EQ(engine.seen().text, u"Malm\u00f6, Sweden"_s);
}

}  // namespace
}  // namespace kivo
