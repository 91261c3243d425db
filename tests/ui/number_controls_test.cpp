/*
 * Exercises the controls around a 15-digit number with key, mouse and clipboard events: the
 * grouping function, the field that edits the digits, the chip that copies them, a text link, and
 * the sheet that shows a new number. What is displayed carries spaces while what is reported or
 * copied carries none, so the tests check both forms. The field's tests share a fixture that
 * records each callback in a list. The last test joins engine, window and sheet, and follows one
 * new number until it is marked as saved.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <functional>
#include <memory>

#include "engine/preview_engine.h"
#include "kit/big_button.h"
#include "kit/sheet_route.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screen_fixture.h"
#include "screens/home.h"
#include "screens/number/copy_chip.h"
#include "screens/number/group_digits.h"
#include "screens/number/grouped.h"
#include "screens/number/link_text.h"
#include "screens/number/number_field.h"
#include "screens/number/number_made.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using NumberControlsTest = UiTest;

// A space needs a digit after it, so a complete last group has no trailing space: "123456" gives
// "123 456". Fifteen digits therefore take four spaces, 19 characters in all, the caret position
// expected after a full paste.
TEST_F(NumberControlsTest, GroupedPutsASpaceAfterEveryFullGroupFollowedByADigit) {
  const std::vector<std::pair<QString, QString>> cases{
      {"", ""},
      {"12", "12"},
      {"123", "123"},
      {"1234", "123 4"},
      {"123456", "123 456"},
      {"518204736195042", "518 204 736 195 042"},
      {"ab1234", "ab123 4"},  // only digits group; the field removes the rest first
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(grouped(text), shown) << text.toStdString();
}

// A shown number field in a window of its own, with its reports collected.
class NumberFieldTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Motions::setSlowdown(0);
    field = new NumberField([this](QString digits) { changes << digits; },
                            [this](QString digits) { submits << digits; });
    window.resize(380, 120);
    // The window becomes the owner here and deletes the field with itself, so the raw pointer
    // needs no delete.
    field->setParent(&window);
    field->setGeometry(10, 10, 360, NumberField::fixedHeight);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A plain QWidget has no focus policy. With the focus held by the window, the field starts
    // unfocused, which the outline checks depend on.
    window.setFocusPolicy(Qt::StrongFocus);
    window.setFocus();  // as the app's root holds it
  }

  QWidget window;
  NumberField* field = nullptr;
  // Both lists hold bare digits, without the spaces the field displays.
  QStringList changes;
  QStringList submits;
};

TEST_F(NumberFieldTest, PastedMixedTextKeepsTheFirst15DigitsGroupedWithTheCaretAtTheEnd) {
  // The click goes to the outer box, not to the line edit inside it, so the box has to pass the
  // focus on.
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(340, 28));  // anywhere on the box
  ASSERT_TRUE(field->field()->hasFocus());
  // The limit counts digits, not pasted characters. The first 15 characters, "51-82 04x736 19",
  // hold only 11 digits, so the separators must go before the cut; the trailing 999 is then
  // dropped.
  QGuiApplication::clipboard()->setText("51-82 04x736 19504 2999ab");  // 17 digits
  QTest::keyClick(field->field(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->field()->text(), "518 204 736 195 042");
  EXPECT_EQ(field->field()->cursorPosition(), 19);
  ASSERT_FALSE(changes.isEmpty());
  EXPECT_EQ(changes.last(), "518204736195042");
  QTest::keyClicks(field->field(), "7");  // full: nothing more goes in
  EXPECT_EQ(field->digits(), "518204736195042");
  QTest::keyClick(field->field(), Qt::Key_Return);
  EXPECT_EQ(submits, QStringList{"518204736195042"});
}

TEST_F(NumberFieldTest, DeletingInTheMiddleRegroupsFromTheLeftAndMovesTheCaretToTheEnd) {
  field->field()->setFocus();
  QTest::keyClicks(field->field(), "123456789");
  EXPECT_EQ(field->field()->text(), "123 456 789");
  // The caret after the fifth digit ("123 45|6 789"), then Backspace.
  field->field()->setCursorPosition(6);
  // Removing the 5 leaves 12346789, regrouped as "123 467 89". The caret goes to position 10, the
  // end, not back to where the digit was.
  QTest::keyClick(field->field(), Qt::Key_Backspace);
  EXPECT_EQ(field->field()->text(), "123 467 89");
  EXPECT_EQ(field->field()->cursorPosition(), 10);
  EXPECT_EQ(changes.last(), "12346789");
  // Typing in the middle also lands at the end.
  field->field()->setCursorPosition(2);
  // The 0 goes in after "12", giving 120346789 and so "120 346 789", 11 characters long.
  QTest::keyClicks(field->field(), "0");
  EXPECT_EQ(field->field()->text(), "120 346 789");
  EXPECT_EQ(field->field()->cursorPosition(), 11);
}

// Every edit (a key, a paste, a deletion) is one step of undo and redo, whatever regrouping
// made of the text; a new edit drops what was undone, and a text the owner sets starts anew.
TEST_F(NumberFieldTest, UndoAndRedoStepThroughTheEditsWithTheKeys) {
  QLineEdit* line = field->field();
  line->setFocus();
  QTest::keyClicks(line, "123");
  QGuiApplication::clipboard()->setText("4567");
  // Four digits arrive in one edit, so the history reads 1, 12, 123, 1234567 and, after the
  // Backspace, 123456.
  QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(line, Qt::Key_Backspace);
  ASSERT_EQ(line->text(), "123 456");
  const auto undo = [&] { QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier); };
  // The redo keys differ between platforms, so Qt supplies the binding.
  const auto redo = [&] { QTest::keySequence(line, QKeySequence(QKeySequence::Redo)); };
  const std::vector<std::pair<std::function<void()>, QString>> steps{
      {undo, "123 456 7"}, {undo, "123"},     {undo, "12"},      {redo, "123"},
      {redo, "123 456 7"}, {redo, "123 456"}, {redo, "123 456"},  // nothing more to redo
      {undo, "123 456 7"}, {undo, "123"},     {undo, "12"},      {undo, "1"},
      {undo, ""},          {undo, ""},  // nothing more to undo
      {redo, "1"},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i].first();
    EXPECT_EQ(line->text(), steps[i].second);
    EXPECT_EQ(line->cursorPosition(), line->text().size());
    // A step with nothing left to undo or redo leaves the text as it was, so the last report still
    // has to match it.
    EXPECT_EQ(changes.last(), QString(steps[i].second).remove(' '));
  }
  // The text is "1" with "12" still ahead in the history. Typing 9 discards that branch, so the
  // redo leaves "19".
  QTest::keyClicks(line, "9");
  redo();
  EXPECT_EQ(line->text(), "19");
  undo();
  EXPECT_EQ(line->text(), "1");
  line->setText("555");
  undo();
  EXPECT_EQ(line->text(), "555");
}

TEST_F(NumberFieldTest, PlaceholderOutlineAndFocus) {
  EXPECT_EQ(field->field()->placeholderText(), "000 000 000 000 000");
  EXPECT_EQ(field->field()->palette().color(QPalette::PlaceholderText), Kv::alpha(Kv::muted, 0.45));
  EXPECT_FALSE(field->field()->hasFocus());  // it does not take the focus by itself
  EXPECT_EQ(field->look().outline, Kv::line);
  EXPECT_EQ(field->height(), 56);
  const QImage empty = picture(*field);
  field->field()->setFocus();
  EXPECT_EQ(field->look().outline, Kv::mint);
  QTest::keyClicks(field->field(), "5");
  EXPECT_NE(picture(*field), empty);  // one digit hides the placeholder
  // The field still has the focus, so this shows that the error colour wins over the focus colour.
  field->setError(true);
  EXPECT_EQ(field->look().outline, Kv::rose);
  field->setError(false);
  field->field()->clearFocus();
  EXPECT_EQ(field->look().outline, Kv::line);
}

TEST_F(NumberControlsTest, CopyChipCopiesSaysCopiedForAMomentAndSurvivesItsOwnEnd) {
  auto chip = std::make_unique<CopyChip>("518204736195042");
  chip->show();
  EXPECT_EQ(chip->accessibleName(), "Copy the number");
  // Emptied first, so that the text found afterwards can only come from the click.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(chip.get(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "518204736195042");
  EXPECT_TRUE(chip->copied());
  runFor(1200ms);
  EXPECT_TRUE(chip->copied());
  EXPECT_TRUE(runUntil([&] { return !chip->copied(); }, 2s));

  // Gone while "Copied" shows: the pending reset goes with it.
  QTest::mouseClick(chip.get(), Qt::LeftButton);
  // The chip is destroyed before its reset is due. The wait that follows gives a leftover callback
  // the chance to run against the deleted chip.
  chip.reset();
  runFor(1800ms);
}

TEST_F(NumberControlsTest, LinkTextUnderlinesInRoseWhileHoveredAndIsInertWithoutAnAction) {
  int taps = 0;
  LinkText link(
      "Open", [&] { ++taps; }, Kv::mint);
  LinkText inert("Open", {}, Kv::mint);
  // Reports which of the three colours occur in the picture, in the order rose, mint, ink. One
  // matching pixel is enough for each.
  const auto colours = [](LinkText& shown) {
    const QImage image = picture(shown);
    bool rose = false, mint = false, ink = false;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = QColor::fromRgba(image.pixel(x, y));
        // Skips the faint pixels at the smoothed edges of the glyphs.
        if (c.alpha() < 200) continue;
        rose |= c.red() > 200 && c.green() < 150;  // the underline, smoothed
        mint |= c.rgb() == Kv::mint.rgb();
        ink |= c.rgb() == Kv::ink.rgb();
      }
    }
    return std::tuple{rose, mint, ink};
  };
  EXPECT_EQ(colours(link), std::tuple(false, true, false));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&link, &enter);
  EXPECT_EQ(colours(link), std::tuple(true, false, true));
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  // The same enter event that recoloured the live link must leave this one mint.
  QApplication::sendEvent(&inert, &enter);
  EXPECT_EQ(colours(inert), std::tuple(false, true, false));
  EXPECT_EQ(inert.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(NumberControlsTest, SavedButtonClearsFreshAndClosesTheSheetOnce) {
  Motions::setSlowdown(0);
  // Declared before the window that uses it, so it is destroyed after it.
  PreviewEngine engine;
  // Runs the coroutine to its end, so the number is already fresh when the window is built.
  QCoro::waitFor(engine.makeNumber());
  ASSERT_TRUE(engine.fresh());
  ScreenWindow window(engine);  // Home shows the new number's sheet
  ASSERT_TRUE(runUntil([&] { return window.shown<NumberMade>() != nullptr; }));
  auto* made = window.shown<NumberMade>();
  // The number in groups, and the chip copies it without spaces.
  bool shownGrouped = false;
  for (Text* text : made->findChildren<Text*>())
    shownGrouped |= text->text() == "518 204 736 195 042";
  EXPECT_TRUE(shownGrouped);
  QTest::mouseClick(made->chip(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "518204736195042");

  int notified = 0;
  // Added after the number was made, so only notifications from the button onwards are counted.
  engine.addListener([&] { ++notified; });
  ASSERT_TRUE(window.tap("I have saved it"));
  EXPECT_FALSE(engine.fresh());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(window.nav().depth(), 1);
  auto* home = window.app().findChild<Home*>();
  // The route is already gone at this point, but Home may take longer to notice that its sheet has
  // ended.
  ASSERT_TRUE(runUntil([&] { return !home->showingNumber(); }));
  // Home's own clearing notifies again, and that opens no second sheet.
  runFor(std::chrono::milliseconds(50));
  // A second sheet would make the depth 2.
  EXPECT_EQ(window.nav().depth(), 1);
  EXPECT_FALSE(engine.fresh());
}

}  // namespace
}  // namespace kivo::test
