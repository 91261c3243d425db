/*
 * Checks that the home screen follows its engine: pill, button, chips, struck address, message,
 * and the pages and sheets it opens. A test opens a window over one of the fixture's engines,
 * changes the engine or presses a widget, and reads the widgets back as values or as rendered
 * pictures. Results of the scripted engine's setters are read straight after the call, while the
 * preview runs a timeline of its own and needs the event loop to turn, as do sheets that open or
 * close. Animation is switched off for the fixture, and one test switches it on again to look at
 * the first frame. The navigator's depth is the common measure of what lies over Home: one means
 * Home alone.
 */
#include <QTest>

#include "data/locations.h"
#include "kit/badge.h"
#include "kit/big_button.h"
#include "kit/glyph.h"
#include "kit/icon_btn.h"
#include "kit/page_route.h"
#include "kit/sheet_route.h"
#include "kit/struck.h"
#include "kit/text.h"
#include "screen_fixture.h"
#include "screens/account.h"
#include "screens/home.h"
#include "screens/home/location_card.h"
#include "screens/home/message_line.h"
#include "screens/home/proof_chip.h"
#include "screens/home/status_pill.h"
#include "screens/locations.h"
#include "screens/number/number_made.h"
#include "screens/pro_sheet.h"
#include "screens/settings.h"
#include "support/offer_engine.h"
#include "support/script_engine.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// Expected on opening and again after a full round of connecting and disconnecting, so the note
// has to survive the phases or come back after them.
const QString previewNote = QStringLiteral("Design preview. No tunnel is made yet.");

// Home as the window opens on it, over one of three engines: the preview with its real
// timeline, an engine sold Pro by its sheet, and a scripted one whose fields the test sets.
class HomeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // At zero, animated values are at their end at once: the strike's progress is compared with
    // exactly 0.0 or 1.0 right after a phase change. It is set after the base set-up so that this
    // value is the one in force.
    Motions::setSlowdown(0);
  }

  // Null when Home is not the screen that shows, so callers assert the result before they use it.
  Home* open(Engine& engine) {
    window = std::make_unique<ScreenWindow>(engine);
    return window->shown<Home>();
  }
  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  // A point near the top left corner of the top view, clear of the sheet, so that the press lands
  // on the barrier behind it.
  void tapBarrier() { QTest::mouseClick(window->topView(), Qt::LeftButton, {}, QPoint(30, 30)); }
  // Sheets that left are deleted on a later turn of the loop: count those on screen.
  int numberSheets() const {
    int shown = 0;
    for (NumberMade* sheet : window->nav().findChildren<NumberMade*>()) shown += sheet->isVisible();
    return shown;
  }

  PreviewEngine preview;
  OfferEngine offer;
  ScriptEngine script;
};

TEST_F(HomeTest, OpensWithWhatTheEngineKnowsBeforeTheServiceAnswered) {
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->address()->child()->text(), "Your real address");
  EXPECT_FALSE(home->address()->struck());
  EXPECT_EQ(home->appearance()->text(), "Your location");
  EXPECT_EQ(home->appearance()->style().color, Kv::text);
  EXPECT_EQ(home->pill()->text(), "NOT PROTECTED");
  EXPECT_EQ(home->button()->label(), "Connect");
  EXPECT_EQ(home->card()->city()->text(), "New York");
  EXPECT_EQ(home->card()->planLine()->text(), QStringLiteral("United States \u00B7 Free"));
  EXPECT_EQ(home->messageLine()->text(), previewNote);
  EXPECT_EQ(home->messageLine()->height(), MessageLine::boxHeight);
  EXPECT_FALSE(home->proBadge()->isVisible());
  // Hidden means fully transparent here, not taken out of the layout, which is why the width below
  // can still be measured.
  for (ProofChip* proof : home->proofs()) EXPECT_EQ(proof->opacity(), 0.0);
  // Hidden chips keep their place: the row does not jump when they show.
  EXPECT_GT(home->proofs()[0]->width(), 90);
}

TEST_F(HomeTest, TheFirstFrameShowsItsLabelsWithoutFadingIn) {
  // With the fixture's zero a fade would be over before the first picture and could not be
  // noticed. At normal speed a label that fades in would make the picture taken now differ from
  // the one 400 ms later.
  Motions::setSlowdown(1);
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  const QImage button = picture(*home->button());
  const QImage pill = picture(*home->pill());
  runFor(400ms);
  EXPECT_EQ(picture(*home->button()), button);
  EXPECT_EQ(picture(*home->pill()), pill);
  // The label is drawn in full: the dark ink on the solid button covers many pixels.
  int ink = 0;
  // Samples one row through the middle of the button. Only exact matches count, so a label still
  // half blended with the button would add next to nothing.
  for (int x = 0; x < button.width(); ++x)
    ink += button.pixel(x, button.height() / 2) == Kv::bg.rgba();
  EXPECT_GT(ink, 10);
}

// What Home showed at one notification of the engine.
struct Frame {
  // The fields are filled by position, both in frameOf and in the table of expected steps. A field
  // added or moved here must be added or moved in both, and swapping two neighbours of the same
  // type, such as the colours, would still compile.
  Phase phase;
  int checks;
  QString pill;
  QColor dot;
  QColor outline;
  QColor pillText;
  // True only when all three chips are fully opaque; a single one still hidden or half faded makes
  // it false.
  bool chipsShown;
  // Kept apart from chipsShown because the two can differ: while disconnecting, the chips are
  // hidden but still ticked.
  std::array<bool, 3> ticked;
  bool struck;
  QString appearance;
  QColor appearanceColor;
  QString button;
  bool solid;
  QColor buttonColor;
  bool tappable;
};

// Copies everything out of the widgets at the moment of the call, since by the time the steps are
// compared Home has moved on to a later phase.
Frame frameOf(const Engine& engine, const Home& home) {
  std::array<bool, 3> ticked{};
  bool shown = true;
  for (int i = 0; i < 3; ++i) {
    ticked[i] = home.proofs()[i]->on();
    shown &= home.proofs()[i]->opacity() == 1.0;
  }
  const BigButton& button = *home.button();
  return {engine.phase(),
          engine.checks(),
          home.pill()->text(),
          home.pill()->dotColor(),
          home.pill()->outlineColor(),
          home.pill()->textColor(),
          shown,
          ticked,
          home.address()->struck(),
          home.appearance()->text(),
          home.appearance()->style().color,
          button.label(),
          button.solid(),
          button.color(),
          button.tappable()};
}

TEST_F(HomeTest, ThePreviewsConnectionDrivesPillChecksStrikeAndButton) {
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  std::vector<Frame> frames;
  // The listener reads Home's widgets, so Home must have handled the same notification before it;
  // that is why it is added after Home was built.
  preview.addListener([&] {
    // A notification that changes neither phase nor count is skipped, or it would add a duplicate
    // and shift the steps after it. The first one is recorded whatever it holds, so it has to be
    // the step to connecting.
    if (frames.empty() || frames.back().phase != preview.phase() ||
        frames.back().checks != preview.checks())
      frames.push_back(frameOf(preview, *home));
  });
  click(home->button());
  ASSERT_TRUE(runUntil([&] { return preview.phase() == Phase::on; }));
  // The same button as before: its meaning comes from the phase at the time of the press.
  click(home->button());  // Disconnect
  ASSERT_TRUE(runUntil([&] { return preview.phase() == Phase::off; }));

  const QString away = QStringLiteral("New York, United States");
  const QString here = QStringLiteral("Your location");
  const QColor mintLine = Kv::alpha(Kv::mint, 0.6);
  // Chips tick from the left, so a count of two gives true, true, false.
  const std::array<bool, 3> none{}, one{true, false, false}, two{true, true, false},
      all{true, true, true};
  // One round of the preview: connecting, checking with 0 to 3 checks, on, disconnecting, off. The
  // strike and the new place come with checking, before the pill says protected, and go as soon as
  // disconnecting starts. The count stays at 3 while disconnecting and falls to 0 only at off.
  const std::vector<Frame> expected{
      {Phase::connecting, 0, "CONNECTING", Kv::gold, Kv::line, Kv::text, false, none, false, here,
       Kv::text, "Cancel", false, Kv::rose, true},
      {Phase::checking, 0, "CHECKING THE TUNNEL", Kv::gold, Kv::line, Kv::text, true, none, true,
       away, Kv::mint, "Cancel", false, Kv::rose, true},
      {Phase::checking, 1, "CHECKING THE TUNNEL", Kv::gold, Kv::line, Kv::text, true, one, true,
       away, Kv::mint, "Cancel", false, Kv::rose, true},
      {Phase::checking, 2, "CHECKING THE TUNNEL", Kv::gold, Kv::line, Kv::text, true, two, true,
       away, Kv::mint, "Cancel", false, Kv::rose, true},
      {Phase::checking, 3, "CHECKING THE TUNNEL", Kv::gold, Kv::line, Kv::text, true, all, true,
       away, Kv::mint, "Cancel", false, Kv::rose, true},
      {Phase::on, 3, "PROTECTED", Kv::mint, mintLine, Kv::mint, true, all, true, away, Kv::mint,
       "Disconnect", false, Kv::rose, true},
      {Phase::disconnecting, 3, "DISCONNECTING", Kv::gold, Kv::line, Kv::text, false, all, false,
       here, Kv::text, "Disconnecting", false, Kv::rose, false},
      {Phase::off, 0, "NOT PROTECTED", Kv::rose, Kv::line, Kv::text, false, none, false, here,
       Kv::text, "Connect", true, Kv::ink, true},
  };
  // Asserted, because the loop indexes the recorded frames by the positions of the expected ones.
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Frame& got = frames[i];
    const Frame& want = expected[i];
    SCOPED_TRACE(testing::Message()
                 << "step " << i << ": " << want.pill.toStdString() << " " << want.checks);
    EXPECT_EQ(got.phase, want.phase);
    EXPECT_EQ(got.checks, want.checks);
    EXPECT_EQ(got.pill, want.pill);
    EXPECT_EQ(got.dot, want.dot);
    EXPECT_EQ(got.outline, want.outline);
    EXPECT_EQ(got.pillText, want.pillText);
    EXPECT_EQ(got.chipsShown, want.chipsShown);
    EXPECT_EQ(got.ticked, want.ticked);
    EXPECT_EQ(got.struck, want.struck);
    EXPECT_EQ(got.appearance, want.appearance);
    EXPECT_EQ(got.appearanceColor, want.appearanceColor);
    EXPECT_EQ(got.button, want.button);
    EXPECT_EQ(got.solid, want.solid);
    EXPECT_EQ(got.buttonColor, want.buttonColor);
    EXPECT_EQ(got.tappable, want.tappable);
  }
  EXPECT_EQ(home->messageLine()->text(), previewNote);
  EXPECT_FALSE(home->proBadge()->isVisible());
}

TEST_F(HomeTest, ButtonCardAndChecksFollowPhasePlaceAndPlan) {
  Home* home = open(script);
  ASSERT_NE(home, nullptr);
  const Place newYork = freePlace();
  const Place berlin = *findPlace(u"DE-Berlin");
  // One row is a state to put the engine in, what Home must then show, and what a single press of
  // the button must lead to.
  struct Row {
    const char* what;
    Phase phase;
    Place place;
    bool pro;
    QString label;
    QColor color;
    bool solid;
    // How many calls one press must make on the engine. Both this and disconnects are 0 for the
    // locked place, where the press opens the sheet, and for disconnecting, where it does nothing.
    int connects;
    int disconnects;
    bool offer;  // the Pro sheet opens for the place
    QString plan;
    QColor planColor;
    bool lock;
    // The third chip's label goes with the place: New York has "inside" and Berlin "blocked",
    // whatever the phase or the account.
    QString third;
  };
  const QString freeNY = QStringLiteral("United States \u00B7 Free");
  const QString proDE = QStringLiteral("Germany \u00B7 Pro");
  // The lock decides the button only while the engine is off. In the row that checks a locked
  // place the card still shows its lock and gold line, but the button says Cancel and a press
  // disconnects.
  const std::vector<Row> rows{
      {"off, free place", Phase::off, newYork, false, "Connect", Kv::ink, true, 1, 0, false, freeNY,
       Kv::muted, false, "IPv6 inside"},
      {"off, locked place", Phase::off, berlin, false, "Unlock with Pro", Kv::gold, true, 0, 0,
       true, proDE, Kv::gold, true, "IPv6 blocked"},
      {"off, Pro place on a Pro account", Phase::off, berlin, true, "Connect", Kv::ink, true, 1, 0,
       false, proDE, Kv::muted, false, "IPv6 blocked"},
      {"connecting", Phase::connecting, newYork, false, "Cancel", Kv::rose, false, 0, 1, false,
       freeNY, Kv::muted, false, "IPv6 inside"},
      {"checking, locked place", Phase::checking, berlin, false, "Cancel", Kv::rose, false, 0, 1,
       false, proDE, Kv::gold, true, "IPv6 blocked"},
      {"on", Phase::on, newYork, false, "Disconnect", Kv::rose, false, 0, 1, false, freeNY,
       Kv::muted, false, "IPv6 inside"},
      {"disconnecting", Phase::disconnecting, newYork, false, "Disconnecting", Kv::rose, false, 0,
       0, false, freeNY, Kv::muted, false, "IPv6 inside"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    script.setPro(row.pro);
    script.setPlace(row.place);
    script.setPhase(row.phase);
    // Reset after the setters and before the press, so that the counts below belong to this row's
    // press alone.
    script.connects = script.disconnects = 0;
    BigButton* button = home->button();
    EXPECT_EQ(button->label(), row.label);
    EXPECT_EQ(button->color(), row.color);
    EXPECT_EQ(button->solid(), row.solid);
    EXPECT_EQ(home->card()->planLine()->text(), row.plan);
    EXPECT_EQ(home->card()->planLine()->style().color, row.planColor);
    EXPECT_EQ(home->card()->lock()->isVisible(), row.lock);
    EXPECT_EQ(home->card()->city()->text(), row.place.city);
    EXPECT_EQ(home->proofs()[2]->label(), row.third);

    click(button);
    // Gives an offered sheet time to open; without it, a row that must not open one could pass too
    // early.
    runFor(20ms);
    EXPECT_EQ(script.connects, row.connects);
    EXPECT_EQ(script.disconnects, row.disconnects);
    auto* sheet = window->shown<ProSheet>();
    ASSERT_EQ(sheet != nullptr, row.offer);
    if (sheet) {
      EXPECT_EQ(sheet->heading()->text(), "Berlin is a Pro location.");
      // Takes the sheet away again, so that the next row starts with Home alone and its press
      // reaches Home's button.
      window->key(Qt::Key_Escape);
      runFor(20ms);
      EXPECT_EQ(script.connects, 0);  // closed without buying
    }
    EXPECT_EQ(window->nav().depth(), 1);
  }
  // These two labels are checked once, after the last row, as no row of the table expects them to
  // change.
  EXPECT_EQ(home->proofs()[0]->label(), "Address hidden");
  EXPECT_EQ(home->proofs()[1]->label(), "Lookups inside");
}

TEST_F(HomeTest, ChecksShowFromCheckingOnAndTickAsTheEngineCounts) {
  Home* home = open(script);
  ASSERT_NE(home, nullptr);
  // The phases in which the chips must stay away; the checks are counted up only after the phase
  // has moved to checking.
  for (Phase phase : {Phase::off, Phase::connecting, Phase::disconnecting}) {
    script.setPhase(phase);
    for (ProofChip* proof : home->proofs()) EXPECT_FALSE(proof->shown());
  }
  script.setPhase(Phase::checking);
  for (int checks = 0; checks <= 3; ++checks) {
    script.setChecks(checks);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(home->proofs()[i]->shown());
      // With two checks, chips 0 and 1 are on and chip 2 is off; at 0 none is on and at 3 all are.
      EXPECT_EQ(home->proofs()[i]->on(), i < checks) << "chip " << i << " with " << checks;
    }
  }
  // A ticked chip is tinted mint and its label turns to ink.
  const QImage ticked = picture(*home->proofs()[0]);
  script.setChecks(0);
  const QImage open = picture(*home->proofs()[0]);
  // Five pixels in from the right edge at half height, where only the chip's own fill can colour
  // the pixel: transparent when open, tinted when ticked.
  const QPoint inside(ticked.width() - 5, ticked.height() / 2);  // past the label
  EXPECT_NE(ticked, open);
  EXPECT_EQ(open.pixelColor(inside).alpha(), 0);    // not filled
  EXPECT_GT(ticked.pixelColor(inside).alpha(), 0);  // mint at 0.1
}

TEST_F(HomeTest, StrikesTheAddressWhileTheTunnelIsUp) {
  Home* home = open(script);
  ASSERT_NE(home, nullptr);
  // The place seen differs from the place chosen, so the text below shows which of the two Home
  // took: Lyon while the address is not struck, New York while it is.
  script.setSeen({QStringLiteral("198.51.100.7"), QStringLiteral("Lyon, France"), 45.7, 4.8});
  EXPECT_EQ(home->address()->child()->text(), "198.51.100.7");
  EXPECT_EQ(home->appearance()->text(), "Lyon, France");
  // In the order of a real round, so the strike has to be put on and also taken off again.
  const std::vector<std::pair<Phase, bool>> cases{{Phase::connecting, false},
                                                  {Phase::checking, true},
                                                  {Phase::on, true},
                                                  {Phase::disconnecting, false},
                                                  {Phase::off, false}};
  for (const auto& [phase, struck] : cases) {
    script.setPhase(phase);
    EXPECT_EQ(home->address()->struck(), struck);
    EXPECT_EQ(home->address()->progress(), struck ? 1.0 : 0.0);
    EXPECT_EQ(home->appearance()->text(), struck ? "New York, United States" : "Lyon, France");
  }
  // The struck words start where the caption starts.
  Text* caption = nullptr;
  // The caption is found by its words; the assertion after the loop stops the test if they change.
  for (Text* text : home->findChildren<Text*>())
    if (text->text() == "YOUR LOCATION APPEARS AS") caption = text;
  ASSERT_NE(caption, nullptr);
  // Both points are mapped into Home's coordinates, since positions inside two different widgets
  // cannot be compared. The start of the words is taken from the text's own box, which need not
  // begin at the widget's edge.
  const QPoint words = home->address()->mapTo(home, home->address()->textBox().topLeft().toPoint());
  EXPECT_EQ(words.x(), caption->mapTo(home, QPoint(0, 0)).x());
}

TEST_F(HomeTest, MessageLineAndProBadgeOfTheRealEngine) {
  Home* home = open(script);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->messageLine()->text(), "");
  EXPECT_FALSE(home->proBadge()->isVisible());
  const QString failed =
      QStringLiteral("The tunnel started but your address did not change, so it was stopped.");
  script.setMessage(failed);
  EXPECT_EQ(home->messageLine()->text(), failed);
  EXPECT_EQ(home->messageLine()->color(), Kv::gold);
  // Too long for one line: the box keeps its height and shows the whole text on two.
  EXPECT_EQ(home->messageLine()->lines().size(), 2);
  // Joining the two lines with a space gives the message back, so the wrap fell between words and
  // dropped nothing.
  EXPECT_EQ(home->messageLine()->lines().join(' '), failed);
  EXPECT_EQ(home->messageLine()->height(), MessageLine::boxHeight);
  // Twice the message does not fit on two lines. The text is then cut and the second line ends in
  // an ellipsis, instead of a third line being added.
  script.setMessage(failed + ' ' + failed);
  ASSERT_EQ(home->messageLine()->lines().size(), 2);
  EXPECT_TRUE(home->messageLine()->lines()[1].endsWith(QChar(0x2026)));
  // After the long texts a short one must go back to a single line, so nothing of the earlier
  // wrapping remains.
  script.setMessage(QStringLiteral("Windows will ask once to let Kivo set up its service."));
  EXPECT_EQ(home->messageLine()->lines().size(), 1);
  script.setMessage(std::nullopt);
  EXPECT_EQ(home->messageLine()->text(), "");
  script.setPro(true);
  EXPECT_TRUE(home->proBadge()->isVisible());
  // The badge sits in the top bar between the wordmark and the buttons.
  const QRect badge(home->proBadge()->mapTo(home, QPoint(0, 0)), home->proBadge()->size());
  EXPECT_LT(badge.right(), home->accountButton()->mapTo(home, QPoint(0, 0)).x());
  EXPECT_GT(badge.left(), 40);
}

TEST_F(HomeTest, IconButtonsOpenAccountAndSettingsAndHideToTheTray) {
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  struct Way {
    QString label;
    // A function and not a value, because shown takes the screen's type as a template argument,
    // which a row of data cannot hold.
    std::function<bool()> opened;
  };
  const std::vector<Way> ways{
      {"Account", [&] { return window->shown<Account>() != nullptr; }},
      {"Settings", [&] { return window->shown<Settings>() != nullptr; }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.label.toStdString());
    ASSERT_TRUE(window->tap(way.label));
    EXPECT_EQ(window->nav().depth(), 2);
    EXPECT_NE(dynamic_cast<PageRoute*>(window->nav().top()), nullptr);  // a slide
    EXPECT_TRUE(way.opened());
    window->key(Qt::Key_Escape);
    EXPECT_EQ(window->nav().depth(), 1);
  }
  ASSERT_TRUE(window->tap("Hide to the tray"));  // no hook yet: nothing happens
  EXPECT_TRUE(window->app().isVisible());
  int hides = 0;
  // Set when the window is already open and the button has been pressed once, so the hook has to
  // be looked up at each press.
  onHide = [&] { ++hides; };
  ASSERT_TRUE(window->tap("Hide to the tray"));
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(window->nav().depth(), 1);

  // Each shows its tip on hover.
  for (IconBtn* button : {home->accountButton(), home->settingsButton(), home->hideButton()}) {
    // The enter event below is sent straight to the button as well, so that the hover does not
    // rest on where the platform puts the pointer.
    QTest::mouseMove(button);
    QEnterEvent enter(QPointF(19, 19), QPointF(19, 19), button->mapToGlobal(QPointF(19, 19)));
    QApplication::sendEvent(button, &enter);
    // The tip does not come with the event itself, so the loop runs until it is there, for two
    // seconds at most.
    ASSERT_TRUE(runUntil([&] { return button->tipBox() != nullptr; }, 2s));
    EXPECT_EQ(button->tipBox()->label(), button->accessibleName());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
  }
}

TEST_F(HomeTest, HidingTheWindowWhileATipShowsTakesTheTipAway) {
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  IconBtn* button = home->hideButton();
  QEnterEvent enter(QPointF(19, 19), QPointF(19, 19), button->mapToGlobal(QPointF(19, 19)));
  QApplication::sendEvent(button, &enter);
  ASSERT_TRUE(runUntil([&] { return button->tipBox() != nullptr; }, 2s));
  // A QPointer becomes null when its object is deleted, so the tip can still be asked about after
  // the window has been hidden.
  QPointer<TipBox> tip(button->tipBox());
  // Escape on Home hides the whole window under the pointer.
  onHide = [&] { window->app().window()->hide(); };
  window->key(Qt::Key_Escape);
  EXPECT_FALSE(window->app().isVisible());
  // Right after hiding, the tip may be gone or merely invisible; that it is really deleted is
  // asked only after the loop has turned.
  EXPECT_TRUE(tip.isNull() || !tip->isVisible());
  runFor(20ms);
  EXPECT_TRUE(tip.isNull());
  window->app().window()->show();
  // Showing the window again must not bring the old tip back, although the button never got a
  // leave event.
  EXPECT_EQ(button->tipBox(), nullptr);
}

TEST_F(HomeTest, TheLocationCardFillsOnHoverAndOpensTheCatalogue) {
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  LocationCard* card = home->card();
  // The middle of the top edge: a pixel of the outline, well away from the corners.
  const QPoint edge(card->width() / 2, 0);
  EXPECT_EQ(card->fill(), Kv::card);
  QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), card->mapToGlobal(QPointF(50, 20)));
  QApplication::sendEvent(card, &enter);
  EXPECT_EQ(card->fill(), Kv::raised);
  EXPECT_EQ(card->outline(), Kv::muted);
  // The colours are checked as pixels too, the centre for the fill and the top edge for the
  // outline, so a state that changes without being painted fails.
  EXPECT_EQ(picture(*card).pixel(card->width() / 2, card->height() / 2), Kv::raised.rgba());
  EXPECT_EQ(picture(*card).pixel(edge), Kv::muted.rgba());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  EXPECT_EQ(card->fill(), Kv::card);

  ASSERT_TRUE(window->tap("Choose a location"));
  EXPECT_NE(window->shown<Locations>(), nullptr);
  EXPECT_NE(dynamic_cast<PageRoute*>(window->nav().top()), nullptr);
}

TEST_F(HomeTest, ALockedPlaceOffersProAndConnectsOnlyOnceBought) {
  offer.setPlace(*findPlace(u"DE-Berlin"));
  Home* home = open(offer);
  ASSERT_NE(home, nullptr);
  // Each way gets the sheet because the close button belongs to it; Escape and the barrier go
  // through the window and ignore it.
  const std::vector<std::pair<const char*, std::function<void(ProSheet&)>>> closings{
      {"close button", [&](ProSheet& sheet) { click(sheet.closeButton()); }},
      {"escape", [&](ProSheet&) { window->key(Qt::Key_Escape); }},
      {"barrier", [&](ProSheet&) { tapBarrier(); }},
  };
  for (const auto& [way, close] : closings) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(window->tap("Unlock with Pro"));
    auto* sheet = window->shown<ProSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->heading()->text(), "Berlin is a Pro location.");
    close(*sheet);
    runFor(30ms);
    EXPECT_EQ(window->nav().depth(), 1);
    // However the sheet is closed without buying, nothing connects and Berlin stays chosen, so the
    // button offers Pro again in the next round.
    EXPECT_EQ(offer.phase(), Phase::off);
    EXPECT_EQ(offer.place().city, "Berlin");
    EXPECT_EQ(home->button()->label(), "Unlock with Pro");
  }
  // Bought: the sheet closes by itself and the connection to Berlin starts.
  offer.proAfterRefreshes = 2;
  ASSERT_TRUE(window->tap("Unlock with Pro"));
  click(window->shown<ProSheet>()->buyButton());
  // Nothing presses Connect here: after the purchase Home itself has to go on to the connection.
  ASSERT_TRUE(runUntil([&] { return offer.phase() == Phase::connecting; }));
  EXPECT_EQ(window->nav().depth(), 1);
  EXPECT_EQ(offer.place().city, "Berlin");
  EXPECT_EQ(home->button()->label(), "Cancel");
  EXPECT_FALSE(home->card()->lock()->isVisible());
}

TEST_F(HomeTest, AFreshNumberOpensItsSheetOnceAndClosingItClearsFresh) {
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  const std::vector<std::pair<const char*, std::function<void()>>> closings{
      {"its button", [&] { ASSERT_TRUE(window->tap("I have saved it")); }},
      {"escape", [&] { window->key(Qt::Key_Escape); }},
      {"barrier", [&] { tapBarrier(); }},
  };
  for (const auto& [way, close] : closings) {
    SCOPED_TRACE(way);
    preview.makeNumber();
    // Scheduled after the frame the notification draws, not opened inside it.
    EXPECT_TRUE(home->showingNumber());
    // The number already counts as showing while Home is still alone, which tells a sheet that is
    // scheduled from one that is open.
    EXPECT_EQ(window->nav().depth(), 1);
    ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 2; }));
    EXPECT_NE(window->shown<NumberMade>(), nullptr);
    // More notifications while it shows open nothing more.
    preview.setConnectOnOpen(true);
    // Marks the number as fresh once more while its sheet is up, the notification most likely to
    // open a second one.
    preview.setFresh(true);
    runFor(30ms);
    EXPECT_EQ(window->nav().depth(), 2);
    EXPECT_EQ(numberSheets(), 1);

    close();
    // Closing is finished only when Home says so, and by then the number must no longer be fresh,
    // or the next notification would open the sheet again.
    ASSERT_TRUE(runUntil([&] { return !home->showingNumber(); }));
    EXPECT_FALSE(preview.fresh());
    EXPECT_EQ(window->nav().depth(), 1);
    // One more notification, now that the sheet is closed, must leave Home alone; it also puts the
    // setting back for the next round.
    preview.setConnectOnOpen(false);
    runFor(30ms);
    EXPECT_EQ(window->nav().depth(), 1);
  }
}

TEST_F(HomeTest, ANumberMadeBeforeHomeWasBuiltOpensItsSheetOnce) {
  preview.makeNumber();  // from the tray, before the window first showed
  ASSERT_TRUE(preview.fresh());
  window = std::make_unique<ScreenWindow>(preview);
  // Looked up in the widget tree and not with open, because the waiting number's sheet may cover
  // Home, and open gives only a screen that shows.
  Home* home = window->app().findChild<Home*>();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(runUntil([&] { return window->shown<NumberMade>() != nullptr; }));
  EXPECT_EQ(window->nav().depth(), 2);
  preview.setConnectOnOpen(true);  // another notification
  runFor(50ms);
  EXPECT_EQ(numberSheets(), 1);
  window->key(Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return !home->showingNumber(); }));
  EXPECT_FALSE(preview.fresh());
  EXPECT_EQ(window->nav().depth(), 1);
}

TEST_F(HomeTest, AFreshNumberOpensOverTheScreenThatShows) {
  Home* home = open(preview);
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(window->tap("Settings"));
  preview.makeNumber();
  // Home, Settings and the sheet make three: the sheet goes on top of the page instead of
  // replacing it or returning to Home first.
  ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 3; }));
  EXPECT_NE(dynamic_cast<SheetRoute*>(window->nav().top()), nullptr);
  EXPECT_NE(window->shown<NumberMade>(), nullptr);
  // Escape takes away the top route only, so the depth falls from 3 to 2 and Settings shows again.
  window->key(Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return !home->showingNumber(); }));
  EXPECT_FALSE(preview.fresh());
  EXPECT_EQ(window->nav().depth(), 2);
  EXPECT_NE(window->shown<Settings>(), nullptr);
}

// A connection being restored is neither protected nor off: its own words, the colour of work
// under way, the way out to disconnect, and the note that traffic is held.
TEST_F(HomeTest, ARestoredConnectionShowsItIsBeingBroughtBack) {
  Home* home = open(script);
  ASSERT_NE(home, nullptr);
  // Starts from a proven connection with all three checks, so the loop has to clear ticks that
  // were really there.
  script.setPhase(Phase::on);
  script.setChecks(3);
  const QString note = QStringLiteral("The tunnel dropped. Nothing leaves until it is back.");
  // Bringing a connection back goes through the same two phases as a first one, but pill and
  // button must read the same in both; only the chips tell them apart.
  for (Phase phase : {Phase::connecting, Phase::checking}) {
    SCOPED_TRACE(static_cast<int>(phase));
    // Checks and message are in place before the phase changes, so the last notification finds the
    // whole state.
    script.setChecks(0);
    script.setMessage(note);
    script.setRestoring(phase);
    EXPECT_EQ(home->pill()->text(), "RECONNECTING");
    EXPECT_EQ(home->pill()->dotColor(), Kv::gold);
    EXPECT_NE(home->pill()->textColor(), Kv::mint);
    EXPECT_EQ(home->button()->label(), "Disconnect");
    EXPECT_EQ(home->button()->color(), Kv::rose);
    EXPECT_EQ(home->messageLine()->text(), note);
    // Nothing leaves: the real address is hidden, as while on.
    EXPECT_TRUE(home->address()->struck());
    for (ProofChip* proof : home->proofs()) {
      EXPECT_EQ(proof->shown(), phase == Phase::checking);
      EXPECT_FALSE(proof->on());
    }
    // Zeroed in each round, so that the one call expected below comes from this round's press and
    // not from the round before.
    script.disconnects = 0;
    click(home->button());
    runFor(20ms);
    EXPECT_EQ(script.disconnects, 1);
  }
  // Proven again: protected, as before.
  script.setMessage(std::nullopt);
  // The count goes up before the phase, so Home is never told it is on with no checks passed.
  script.setChecks(3);
  script.setPhase(Phase::on);
  EXPECT_EQ(home->pill()->text(), "PROTECTED");
  EXPECT_EQ(home->pill()->dotColor(), Kv::mint);
}

}  // namespace
}  // namespace kivo::test
