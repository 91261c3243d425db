#include <QTest>
#include <QUrl>

#include "data/locations.h"
#include "kit/badge.h"
#include "kit/big_button.h"
#include "kit/glyph.h"
#include "kit/struck.h"
#include "kit/text.h"
#include "screens/home.h"
#include "screens/home/location_card.h"
#include "screens/home/message_line.h"
#include "screens/home/proof_chip.h"
#include "screens/home/status_pill.h"
#include "screens/number/number_made.h"
#include "screens/pro_sheet.h"
#include "service_screen_fixture.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Home over the real engine: connections through the stand-in daemon, Pro bought on the
// service's payment page.
class HomeService : public ServiceScreenTest {
 protected:
  Home* open() {
    window = std::make_unique<ScreenWindow>(world.engine());
    return window->shown<Home>();
  }
  // Counts what reached the daemon, not what was pressed, so a test can tell a press that was
  // swallowed from one that was passed on.
  int daemonRuns(const QString& command) const { return world.daemonCalls().count(command); }
};

TEST_F(HomeService, BuyingProFromUnlockWithProConnectsToTheLockedPlace) {
  // Static, because Home creates the sheet itself when the button is tapped; it is set before
  // there is a sheet.
  ProSheet::setPollInterval(200);
  world.holdNumber(world.makeAccount(/*pro=*/false));
  world.engine().select(berlin());
  // Without a new exit address the checks would find the old one and the connection would end off,
  // as in the next test.
  world.exitWhenChecking(u"192.0.2.99"_s);
  Home* home = open();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->card()->planLine()->text(), u"Germany \u00B7 Pro"_s);
  EXPECT_TRUE(home->card()->lock()->isVisible());
  EXPECT_FALSE(home->proBadge()->isVisible());

  ASSERT_TRUE(window->tap(u"Unlock with Pro"_s));
  auto* sheet = window->shown<ProSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->heading()->text(), u"Berlin is a Pro location."_s);
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  // Both halves are needed: the address that was opened is parsed below for the path to pay on, so
  // waiting alone would not do.
  ASSERT_TRUE(runUntil([&] { return sheet->waiting() && !opened().isEmpty(); }, 20s));
  EXPECT_EQ(world.engine().phase(), Phase::off);  // nothing before the payment

  // "Pay" on the payment page; the next poll closes the sheet and Home connects.
  call(u"POST"_s, QUrl(opened()).path());
  ASSERT_TRUE(runUntil([&] { return world.engine().phase() == Phase::on; }, 30s));
  EXPECT_EQ(window->nav().depth(), 1);
  EXPECT_EQ(world.engine().place(), berlin());
  EXPECT_TRUE(world.tunnelUp());
  EXPECT_EQ(home->pill()->text(), u"PROTECTED"_s);
  EXPECT_EQ(home->button()->label(), u"Disconnect"_s);
  EXPECT_TRUE(home->proBadge()->isVisible());
  EXPECT_FALSE(home->card()->lock()->isVisible());
  EXPECT_EQ(home->card()->planLine()->style().color, Kv::muted);
  EXPECT_EQ(home->proofs()[2]->label(), u"IPv6 blocked"_s);
  // Compared with the engine's own count, not with three: at two checks, chips 0 and 1 must be on
  // and chip 2 off.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(home->proofs()[i]->on(), i < world.engine().checks());
  EXPECT_TRUE(home->address()->struck());
  EXPECT_EQ(home->appearance()->text(), u"Berlin, Germany"_s);
}

TEST_F(HomeService, AFailedConnectionEndsOffWithTheEnginesMessage) {
  Home* home = open();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->messageLine()->text(), QString());
  // No number yet: one is made on the way, and its sheet opens over Home. The address
  // never changes, so the tunnel is taken down again.
  ASSERT_TRUE(window->tap(u"Connect"_s));
  // Off is also the phase before the tap takes effect, so only the message tells a connection that
  // failed from one that has not begun.
  ASSERT_TRUE(runUntil(
      [&] { return world.engine().phase() == Phase::off && world.engine().message(); }, 30s));
  const QString stopped =
      u"The tunnel started but your address did not change, so it was stopped."_s;
  EXPECT_EQ(world.engine().message(), stopped);
  EXPECT_EQ(home->messageLine()->text(), stopped);
  EXPECT_EQ(home->pill()->text(), u"NOT PROTECTED"_s);
  EXPECT_EQ(home->button()->label(), u"Connect"_s);
  EXPECT_FALSE(home->address()->struck());
  EXPECT_EQ(home->address()->child()->text(), QString::fromLatin1(EngineWorld::realIp));

  ASSERT_TRUE(runUntil([&] { return window->shown<NumberMade>() != nullptr; }));
  // The failed connection neither closes the sheet nor adds a second one.
  EXPECT_EQ(window->nav().findChildren<NumberMade*>().size(), 1);
  ASSERT_TRUE(window->tap(u"I have saved it"_s));
  ASSERT_TRUE(runUntil([&] { return !home->showingNumber(); }));
  EXPECT_FALSE(world.engine().fresh());
  EXPECT_EQ(window->nav().depth(), 1);
}

TEST_F(HomeService, DisconnectingDoesNothingWhenPressed) {
  world.holdNumber(world.makeAccount(/*pro=*/false));
  world.exitWhenChecking();
  Home* home = open();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(window->tap(u"Connect"_s));
  ASSERT_TRUE(runUntil([&] { return world.engine().phase() == Phase::on; }, 30s));
  EXPECT_EQ(home->proofs()[2]->label(), u"IPv6 inside"_s);
  // Holds the daemon's answer back so that the disconnecting phase lasts long enough to press the
  // button in it.
  world.daemonDelays(u"disconnect"_s, 2);
  ASSERT_TRUE(window->tap(u"Disconnect"_s));
  ASSERT_TRUE(runUntil([&] { return world.engine().phase() == Phase::disconnecting; }));
  EXPECT_EQ(home->button()->label(), u"Disconnecting"_s);
  EXPECT_EQ(home->pill()->text(), u"DISCONNECTING"_s);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(home->button(), Qt::LeftButton);
  runFor(200ms);
  EXPECT_EQ(daemonRuns(u"disconnect"_s), 1);
  EXPECT_EQ(world.engine().phase(), Phase::disconnecting);
  ASSERT_TRUE(runUntil([&] { return world.engine().phase() == Phase::off; }, 10s));
  // Counted again after the phase has ended: the three presses were dropped, not kept for later.
  EXPECT_EQ(daemonRuns(u"disconnect"_s), 1);
  EXPECT_EQ(home->button()->label(), u"Connect"_s);
  EXPECT_TRUE(home->messageLine()->text().isEmpty());
}

}  // namespace
}  // namespace kivo::test
