// Renders every control of the kit in every state to PNG files, for people to look at.
// Run under a display (xvfb-run) or the offscreen platform:
//   xvfb-run -a build/tests/kivo_gallery [folder]
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>

#include "data/locations.h"
#include "engine/preview_engine.h"
#include "gallery/account_pictures.h"
#include "gallery/capture.h"
#include "gallery/home_pictures.h"
#include "gallery/screens.h"
#include "gallery/states.h"
#include "globe/globe_assets.h"
#include "kit/badge.h"
#include "kit/big_button.h"
#include "kit/card_box.h"
#include "kit/flag.h"
#include "kit/flow_row.h"
#include "kit/glyph.h"
#include "kit/icon_btn.h"
#include "kit/kv_switch.h"
#include "kit/motion.h"
#include "kit/move_area.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/rotated_text.h"
#include "kit/screen_head.h"
#include "kit/sheet_route.h"
#include "kit/spinner.h"
#include "kit/strike_painter.h"
#include "kit/struck.h"
#include "kit/switch_painter.h"
#include "kit/tap.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "kit/wordmark.h"
#include "screens/kivo_app.h"
#include "screens/number/copy_chip.h"
#include "screens/number/link_text.h"
#include "screens/number/number_field.h"
#include "screens/number/save_warning.h"
#include "support/app_window.h"
#include "support/built_assets.h"
#include "theme/kv.h"

using namespace kivo;
using gallery::save;
using gallery::settle;

namespace {

// The names as Glyph takes them. The sheet draws just this list, so a new icon appears there only
// once its name is added.
const QStringList glyphNames{"user",   "tray", "ticket", "back", "chev",  "check",
                             "search", "lock", "copy",   "eye",  "close", "gear"};
// One flag of each country, in the catalogue's order.
QStringList countryFlags() {
  QStringList flags;
  // Several places can share a country and so a flag; the first one met sets the flag's position
  // and later ones are skipped.
  for (const Place& place : places())
    if (!flags.contains(place.flag())) flags.append(place.flag());
  return flags;
}

// A captioned cell of the gallery.
QWidget* cell(const QString& caption, QWidget* content) {
  // The layout sits on `box`, so adding `content` makes it a child of `box`, which deletes it in
  // the end. The caller must not put the same widget in two cells.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new Text(caption.toUpper(), Kv::cap()));
  column->addWidget(content);
  return box;
}

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 14) {
  auto* box = new QWidget;
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(spacing);
  for (QWidget* widget : widgets) line->addWidget(widget, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, which keeps the widgets together on the left instead of
  // spread over the page.
  line->addStretch(1);
  return box;
}

// A painted sample: the picture a non-widget painter gives, on its own.
class Painted : public QWidget {
 public:
  // A plain widget has no size of its own to offer a layout, hence the fixed one. `paint` is kept
  // and called again on each repaint, so it must own what it uses and draw the same picture every
  // time.
  Painted(QSize size, std::function<void(QPainter&)> paint) : _paint(std::move(paint)) {
    setFixedSize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    _paint(painter);
  }

 private:
  std::function<void(QPainter&)> _paint;
};

class Page : public QWidget {
 public:
  Page() {
    // Without this a plain child widget leaves its background to its parent; here the palette's
    // Window colour fills it.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Kv::bg);
    setPalette(colours);
  }
};

// The steps hold bare pointers to widgets on `page`, so the page must still exist when they run.
struct Controls {
  QWidget* page;
  std::vector<std::function<void()>> states;  // applied once everything is shown
};

// Builds the page from top to bottom, a row or so for each kind of control, but touches none of
// them. Hover, press and focus are queued in `states`, and main runs them once the page is shown
// and settled. The steps capture their widget pointers by value, because the locals are gone by
// then.
Controls buildControls() {
  Controls built{new Page, {}};
  auto& states = built.states;
  auto* grid = new QVBoxLayout(built.page);
  grid->setContentsMargins(24, 20, 24, 24);
  grid->setSpacing(18);

  auto* glyphs = new QWidget;
  auto* glyphRow = new QHBoxLayout(glyphs);
  glyphRow->setContentsMargins(0, 0, 0, 0);
  for (const QString& name : glyphNames) {
    auto* sample = new QWidget;
    auto* column = new QVBoxLayout(sample);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new Glyph(name, 24, Kv::ink), 0, Qt::AlignHCenter);
    column->addWidget(new Glyph(name, 16, Kv::mint), 0, Qt::AlignHCenter);
    auto* caption = new Text(name, Kv::body(10).withColor(Kv::muted));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    glyphRow->addWidget(sample);
  }
  grid->addWidget(cell("Glyph: every icon at 24 in ink and 16 in mint", glyphs));

  auto* flags = new QWidget;
  auto* flagGrid = new QGridLayout(flags);
  flagGrid->setContentsMargins(0, 0, 0, 0);
  flagGrid->setSpacing(0);
  const QStringList flagPaths = countryFlags();
  // Nineteen flags to a row: index 40 lands in row 2, column 2, both counted from 0.
  for (int i = 0; i < flagPaths.size(); ++i)
    flagGrid->addWidget(new Flag(flagPaths[i], 32), i / 19, i % 19);
  grid->addWidget(
      cell(QStringLiteral("Flag: the %1 countries at 32").arg(flagPaths.size()), flags));

  grid->addWidget(
      cell("Flag at 34 and 60; a missing file",
           row({new Flag("assets/flags/us.svg", 34), new Flag("assets/flags/gb.svg", 60),
                new Flag("assets/flags/xx.svg", 34)})));

  grid->addWidget(
      cell("Wordmark at 21 and 44", row({new Wordmark(21, Kv::bg), new Wordmark(44, Kv::bg)}, 30)));

  // Icon buttons: rest, hovered, pressed, and one showing its tip.
  auto* iconRest = new IconBtn(
      "user", [] {}, "Account", true);
  auto* iconHover = new IconBtn(
      "gear", [] {}, "Settings", false);
  auto* iconPress = new IconBtn(
      "tray", [] {}, "Hide to the tray", false);
  auto* iconTip = new IconBtn(
      "user", [] {}, "Account", true);
  // The tip needs time as well as a hover. After running the steps main waits tipDelayMs + 120,
  // which is 500 ms with the delay of 380 given in the caption.
  states.push_back([=] {
    gallery::hover(*iconHover);
    gallery::press(*iconPress);
    gallery::hover(*iconTip);
  });
  grid->addWidget(cell("IconBtn: rest, hovered, pressed, tip after 380 ms",
                       row({iconRest, iconHover, iconPress, iconTip})));

  // Big buttons in the screens' uses, each at rest, hovered and pressed.
  struct Kind {
    QString label;
    bool solid;
    QColor color;
  };
  for (const Kind& kind :
       {Kind{"Connect", true, Kv::ink}, Kind{"Unlock with Pro", true, Kv::gold},
        Kind{"Disconnect", false, Kv::rose}, Kind{"Stop the renewal", false, Kv::text}}) {
    auto* rest = new BigButton(
        kind.label, [] {}, kind.solid, kind.color);
    auto* hovered = new BigButton(
        kind.label, [] {}, kind.solid, kind.color);
    auto* pressed = new BigButton(
        kind.label, [] {}, kind.solid, kind.color);
    // An empty action instead of an empty lambda: this is what makes the button one with nothing
    // to do. It is hovered too, to show how such a button takes the pointer.
    auto* inert = new BigButton(kind.label, {}, kind.solid, kind.color);
    // Four of 190 with three gaps of 14 take 802, inside the 952 that the page's margins leave of
    // 1000.
    for (BigButton* button : {rest, hovered, pressed, inert}) button->setFixedWidth(190);
    // Each round queues its own step with that round's buttons, so all four kinds get their
    // pointer states.
    states.push_back([=] {
      gallery::hover(*hovered);
      gallery::press(*pressed);
      gallery::hover(*inert);
    });
    grid->addWidget(cell(QStringLiteral("BigButton %1: rest, hovered, pressed, no action (hovered)")
                             .arg(kind.solid ? "solid" : "outline"),
                         row({rest, hovered, pressed, inert})));
  }

  // Switches: on and off, at rest and hovered, and the locked forms.
  auto* offHover = new KvSwitch(false, [](bool) {});
  auto* onHover = new KvSwitch(true, [](bool) {});
  // KvSwitch is built either on or off, so the half-way look is drawn with the painter alone, its
  // three colours mixed at the same 0.5 as its position.
  auto* mid = new Painted(QSize(46, 28), [](QPainter& painter) {
    SwitchPainter{AnimatedColor::mix(Kv::raised, Kv::mint, 0.5),
                  AnimatedColor::mix(Kv::line, Kv::mint, 0.5),
                  AnimatedColor::mix(Kv::ink, Kv::bg, 0.5),
                  0.5,
                  false,
                  {}}
        .paint(painter, QPointF(0, 0));
  });
  states.push_back([=] {
    gallery::hover(*offHover);
    gallery::hover(*onHover);
  });
  // The last two get an empty callback in place of a lambda, which gives the locked forms.
  grid->addWidget(
      cell("KvSwitch: off, off hovered, on, on hovered, half-way, locked on, locked off",
           row({new KvSwitch(false, [](bool) {}), offHover, new KvSwitch(true, [](bool) {}),
                onHover, mid, new KvSwitch(true, {}), new KvSwitch(false, {})})));

  // Struck texts: not struck, struck, and the line at a quarter and three quarters.
  auto address = [] { return new Text("203.0.113.54", Kv::disp(600, 21).withSpacing(-0.3)); };
  // Draws one moment of the strike: the text fades as the line grows. At 0.25 its opacity is
  // 0.8875, at 0.75 it is 0.6625, and a full strike would leave 0.55.
  auto partly = [](double progress) {
    return new Painted(QSize(170, 30), [progress](QPainter& painter) {
      const TextStyle style = Kv::disp(600, 21).withSpacing(-0.3);
      painter.translate(4, 0);
      painter.setFont(style.font);
      painter.setPen(Kv::alpha(style.color, 1 - 0.45 * progress));
      // The measured width of the text, not the 170 of the sample, so the line ends where the
      // digits do.
      const QSizeF size(QFontMetricsF(style.font).horizontalAdvance("203.0.113.54"), 30);
      painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignVCenter, "203.0.113.54");
      StrikePainter{progress}.paint(painter, size);
    });
  };
  // `address` is called twice because a widget can have only one parent; the two Struck cannot
  // share a text.
  grid->addWidget(cell(
      "Struck: off, on, drawing (0.25, 0.75)",
      row({new Struck(address(), false), new Struck(address(), true), partly(0.25), partly(0.75)},
          24)));

  // Taps as screens use them directly: a card row at rest, hovered and disabled.
  auto card = [](bool enabled) {
    // Both branches are spelled out as std::function so that the choice has one type. The empty
    // one tests as false, which is how a Tap is given no action.
    auto* tap = new Tap(
        enabled ? std::function<void()>([] {}) : std::function<void()>(),
        [](QPainter& painter, const Tap& self) {
          // Moved in by half a pixel so that the 1 pixel outline falls on whole pixels and is not
          // cut off at the widget's edge.
          const QRectF box = QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
          painter.setPen(QPen(self.hovered() ? Kv::muted : Kv::line, 1));
          painter.setBrush(self.hovered() ? Kv::raised : Kv::card);
          painter.drawRoundedRect(box, 16, 16);
          Flag::paint(painter, "assets/flags/de.svg", QRectF(14, 13, 34, 25.5));
          painter.setFont(Kv::disp(600, 15.5).font);
          painter.setPen(Kv::ink);
          painter.drawText(QRectF(60, 8, 200, 22), Qt::AlignVCenter, "Frankfurt");
          painter.setFont(Kv::body(12.5).font);
          painter.setPen(Kv::gold);
          painter.drawText(QRectF(60, 28, 200, 18), Qt::AlignVCenter,
                           QStringLiteral("Germany \u00B7 Pro"));
          // Placed from the right edge, so both marks follow the width. At 226 the lock starts at
          // 168 and the chevron at 192, ending 18 short of the edge.
          Glyph::paint(painter, "lock", QRectF(self.width() - 58, 19, 14, 14), Kv::gold);
          Glyph::paint(painter, "chev", QRectF(self.width() - 34, 18, 16, 16), Kv::muted);
        },
        "Choose a location");
    tap->setFixedSize(226, 52);
    return tap;
  };
  auto* cardHover = card(true);
  auto* cardPress = card(true);
  auto* cardOff = card(false);
  states.push_back([=] {
    gallery::hover(*cardHover);
    gallery::press(*cardPress);
    gallery::hover(*cardOff);
  });
  grid->addWidget(cell("Tap (a location card): rest, hovered, pressed (0.97), disabled (hovered)",
                       row({card(true), cardHover, cardPress, cardOff}, 10)));

  auto* head = new ScreenHead("Settings");
  head->setFixedWidth(300);
  auto* move = new MoveArea;
  move->setFixedWidth(200);
  auto* moveBox = new Page;
  auto* moveFrame = new QHBoxLayout(moveBox);
  moveFrame->setContentsMargins(1, 1, 1, 1);
  moveFrame->addWidget(move);
  moveBox->setStyleSheet("background: #17413F");
  grid->addWidget(
      cell("ScreenHead; MoveArea (filled here to show its extent)", row({head, moveBox}, 30)));

  // The lambda is called on the spot and its result goes straight into the cell, which keeps its
  // many locals out of the rest of the function.
  grid->addWidget(cell("Text styles", [] {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new Text("Body 14 in text: the quick brown fox 0123456789", Kv::body(14)));
    auto* weights = new QWidget;
    auto* weightRow = new QHBoxLayout(weights);
    weightRow->setContentsMargins(0, 0, 0, 0);
    // Each sample is set in the weight it names, so a weight that is not available can be spotted
    // as two samples that look alike.
    for (int w : {400, 500, 600, 700})
      weightRow->addWidget(new Text(QStringLiteral("Inter %1").arg(w),
                                    Kv::body(15).withWeight(w).withColor(Kv::ink)));
    for (int w : {500, 600, 700})
      weightRow->addWidget(new Text(QStringLiteral("Grotesk %1").arg(w), Kv::disp(w, 15)));
    column->addWidget(weights);
    column->addWidget(
        new Text("Disp 700 22: 111 888 000 (tabular)", Kv::disp(700, 22).withSpacing(-0.4)));
    column->addWidget(new Text("CAP IN MINT  \u00B7  PRO IN GOLD", Kv::cap(Kv::mint)));
    auto* wrapped = new Text(
        "Body 13 with line height 1.45: Your account is one 15 digit number. It is made the "
        "first time you connect, or now. Nothing else is asked. It is the only key to your "
        "account and to any Pro time on it: keep it in a password manager or on paper.",
        Kv::body(13).withHeight(1.45));
    // From here on the text's height depends on its width, one reason why main asks the page for
    // its height at 1000.
    wrapped->setWrap(true);
    column->addWidget(wrapped);
    return box;
  }()));

  // The number controls: the field empty, typed, focused and with an error; the chip at
  // rest, hovered and after a copy; links at rest, hovered and inert.
  auto field = [](const QString& typed, bool error) {
    // The error is given at construction, so a field with an error has to be a separate one. The
    // text goes to the inner field.
    auto* made = new NumberField({}, {}, error);
    made->setFixedWidth(300);
    made->field()->setText(typed);
    return made;
  };
  // Kept in a variable because it is focused later, in a queued step. A window has one focus, so
  // just one field can show it.
  auto* focused = field("518 204 7", false);
  grid->addWidget(cell("NumberField: empty, typed, focused, error",
                       row({field({}, false), field("518 204 736 195 042", false), focused}, 10)));
  // In a row of its own: three fields of 300 with gaps of 10 already take 920 of the 952
  // available, and a fourth would need 1230.
  grid->addWidget(row({field("518 204", true)}));
  auto* chipHover = new CopyChip("518204736195042");
  auto* chipCopied = new CopyChip("518204736195042");
  auto* linkHover = new LinkText(
      "Contact", [] {}, Kv::mint);
  states.push_back([=] {
    focused->field()->setFocus();
    gallery::hover(*chipHover);
    gallery::press(*chipCopied);
    // A copy takes a whole click, so the press is followed by its release, at a point inside the
    // chip. No button is listed as still down, as the left one has just come up.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chipCopied, &up);
    gallery::hover(*linkHover);
  });
  grid->addWidget(cell("CopyChip: rest, hovered, copied; LinkText: rest, hovered, inert",
                       row({new CopyChip("518204736195042"), chipHover, chipCopied,
                            new LinkText(
                                "Open", [] {}, Kv::mint),
                            linkHover, new LinkText("Read", {}, Kv::text)})));
  auto* warning = new SaveWarning;
  warning->setFixedWidth(380);
  auto* flow = new QWidget;
  flow->setFixedWidth(300);
  auto* flowRow = new FlowRow(flow);
  for (const char* word : {"Kill switch", "Lookups inside", "IPv6 kept inside", "55 countries",
                           "3 devices", "File sharing"})
    flowRow->addWidget(new Badge(word, Kv::mint, 0.5));
  // Asked for only after the badges are in, because the number of lines they wrap into at 300
  // decides the height.
  flow->setFixedHeight(flowRow->heightForWidth(300));
  auto* search = new CardBox(14);
  search->setFixedSize(260, 48);
  auto* searchRow = new QHBoxLayout(search);
  searchRow->setContentsMargins(14, 0, 14, 0);
  searchRow->addWidget(new Glyph("search", 18, Kv::muted));
  searchRow->addWidget(
      new TextField(Kv::body(14.5).withColor(Kv::ink), "Search a city or a country", Kv::muted), 1);
  // The height its content needs at exactly 380; the two numbers must change together.
  warning->setFixedHeight(warning->heightForWidth(380));
  grid->addWidget(cell("SaveWarning", row({warning})));
  grid->addWidget(
      cell("FlowRow of badges at 300; CardBox with a TextField; RotatedText; Spinner",
           row({flow, search, new RotatedText("ADMIT ONE", Kv::cap(Kv::gold)), new Spinner}, 24)));
  return built;
}

// A pushed screen for the app pictures.
QWidget* settingsPage() {
  // A new page on every call, which main relies on: it pushes one, pops it, and later pushes
  // another. The button and the switch do nothing, as the page is only looked at.
  auto* page = new Page;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(18, 14, 18, 18);
  column->setSpacing(14);
  column->addWidget(new ScreenHead("Settings"));
  column->addWidget(new Text("STARTING", Kv::cap(Kv::mint)));
  auto* item = new QWidget;
  auto* line = new QHBoxLayout(item);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new Text("Open with Windows", Kv::disp(600, 14)), 1);
  line->addWidget(new KvSwitch(true, [](bool) {}));
  column->addWidget(item);
  // Takes up the free height, so the button stays at the bottom of the page.
  column->addStretch(1);
  column->addWidget(new BigButton(
      "Disconnect and quit", [] {}, false, Kv::rose));
  return page;
}

// Handed to showSheet as a function, not as a finished widget, so nothing is built here before the
// sheet asks for it.
QWidget* sheetContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(new Text("This is your account", Kv::disp(700, 22).withSpacing(-0.4)));
  auto* note = new Text("One number, made just now on this PC. It is all Kivo knows about you.",
                        Kv::body(13).withHeight(1.45));
  note->setWrap(true);
  column->addWidget(note);
  column->addWidget(new BigButton(
      "I have saved it", [] {}, true, Kv::ink));
  return content;
}

}  // namespace

// Takes the pictures in a fixed order, since each part starts from what the one before left: the
// control page, the app's own window with a screen and a sheet, two transitions, then the three
// sets from the other gallery functions. A picture that cannot be written is remembered in `ok`
// and the run goes on.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
  // Makes missing parent folders too and accepts a folder that is already there; pictures of the
  // same name are written over.
  QDir().mkpath(folder);
  // Set before the first widget is made, as glyphs, flags and the globe draw on assets.
  test::useBuiltAssets();
  // Blocks until the load has finished, so the globe's program is asked for only when its data is
  // there.
  QCoro::waitFor(GlobeAssets::load());
  GlobeAssets::shared().program();  // every globe shows the earth from its first frame
  Motions::setSlowdown(0);          // every state shows at once
  bool ok = true;

  Controls controls = buildControls();
  controls.page->setFixedWidth(1000);
  // The width comes first because the height follows from it. Fixing both before the page is shown
  // gives it its final layout at once.
  controls.page->setFixedHeight(controls.page->heightForWidth(1000));  // wrapped lines count
  controls.page->show();
  settle();
  // Run only after the page is shown and laid out, so the controls have their final size and place
  // when the events reach them.
  for (const auto& state : controls.states) state();
  settle(IconBtn::tipDelayMs + 120);
  ok &= save(controls.page->grab(), folder + "/controls.png");

  // The app as it opens, with a screen pushed, and with a sheet over it. The window is
  // see-through around the frame; the pictures keep the alpha.
  PreviewEngine engine;
  // The engine is declared first and so outlives the window, which holds on to it.
  test::AppWindow window(engine);
  KivoApp* app = &window.app();
  window.move(40, 40);
  window.show();
  settle(200);
  ok &= save(app->grab(), folder + "/app_home.png");
  // Reads the real screen, where the see-through border is blended with what lies behind it; a
  // grab of the widget cannot show that. It is limited to xcb and needs the native window to
  // exist.
  if (window.windowHandle() && QGuiApplication::platformName() == "xcb") {
    ok &= save(window.screen()->grabWindow(0, 0, 0, 496, 756), folder + "/app_on_screen.png");
  }
  app->navigator()->push(slide(settingsPage()));
  settle();
  ok &= save(app->grab(), folder + "/app_screen.png");
  // The navigator now holds Home, the settings page and the sheet. The pops below take them off in
  // reverse: first the sheet, then the page, and the last one removes the page pushed after them.
  showSheet<bool>(app->navigator(), sheetContent);
  settle();
  ok &= save(app->grab(), folder + "/app_sheet.png");

  // Transitions half-way, slowed down ten times: the sheet leaving, a screen entering.
  Motions::setSlowdown(10);
  app->navigator()->pop();
  // At a tenth of the speed, 900 ms here is where the motion would be after 90 ms.
  settle(900);
  // Passes the grab itself, because the overload that takes the app settles for another 80 ms and
  // would let the transition run on.
  ok &= save(app->grab(), folder + "/app_sheet_leaving.png");
  // Motion is off while the old page goes, so that only the entering one is seen moving in the
  // next picture.
  Motions::setSlowdown(0);
  app->navigator()->pop();
  settle();
  Motions::setSlowdown(10);
  app->navigator()->push(slide(settingsPage()));
  // Equal to 15 ms at normal speed, so the page has only begun to come in.
  settle(150);
  ok &= save(app->grab(), folder + "/app_screen_entering.png");
  Motions::setSlowdown(0);
  app->navigator()->pop();
  settle();
  // `&=` does not short-circuit: each set is still rendered when an earlier one failed.
  ok &= gallery::saveScreens(folder);
  ok &= gallery::saveHomePictures(folder);
  ok &= gallery::saveAccountPictures(folder);
  // A single picture that could not be written makes the exit code 1, so a script can tell; the
  // printed lines say which.
  return ok ? 0 : 1;
}
