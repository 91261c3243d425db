// The kit's accessibility interfaces in the Windows build: controls of the real app module, on a
// shown window of Wine's desktop, read through Qt's accessibility API as UI Automation reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <QAccessible>
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/big_button.h"
#include "kit/kv_switch.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screens/number/number_field.h"
#include "theme/kv.h"

namespace kivo {
namespace {

TEST(AccessibleWin, TheKitsControlsReadAsOnLinux) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* title = new Text(QStringLiteral("Settings"), Kv::disp(700, 19));
  title->setHeading(true);
  auto* number = new Text(QStringLiteral("518 204"), Kv::disp(700, 26));
  number->setSpokenAsDigits(true);
  int pressed = 0;
  auto* button = new BigButton(
      QStringLiteral("Connect"), [&] { ++pressed; }, true, Kv::ink);
  auto* busy = new BigButton(QStringLiteral("Disconnecting"), nullptr, true, Kv::ink);
  auto* fixed = new KvSwitch(true, nullptr);
  fixed->setAccessibleName(QStringLiteral("Kill switch"));
  auto* entry = new NumberField(nullptr, nullptr);
  entry->field()->setText(QStringLiteral("518 204"));
  for (QWidget* control :
       std::initializer_list<QWidget*>{title, number, button, busy, fixed, entry})
    column->addWidget(control);
  window.show();
  ASSERT_NE(reinterpret_cast<HWND>(window.winId()), nullptr);

  struct Case {
    QWidget* control;
    QAccessible::Role role;
    const char* name;
    bool disabled;
    bool pressable;
  };
  const Case cases[] = {
      {title, QAccessible::Heading, "Settings", false, false},
      {number, QAccessible::StaticText, "5 1 8, 2 0 4", false, false},
      {button, QAccessible::Button, "Connect", false, true},
      {busy, QAccessible::Button, "Disconnecting", true, false},
      {fixed, QAccessible::CheckBox, "Kill switch", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(c.control);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), c.role);
    EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(c.name));
    EXPECT_EQ(element->state().disabled, c.disabled);
    QAccessibleActionInterface* acting = element->actionInterface();
    const QStringList actions = acting ? acting->actionNames() : QStringList();
    EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()), c.pressable);
    // Found from the window down, as a reader walks it.
    QAccessibleInterface* parent = element->parent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->object(), &window);
    EXPECT_GE(parent->indexOfChild(element), 0);
  }
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(fixed)->state().checked);
  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(entry->field());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->role(), QAccessible::EditableText);
  EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Account number"));
  EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("5 1 8, 2 0 4"));
  QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
      QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, 1);
}

// A UI Automation client asks the window for its root element: Qt's provider answers through
// the window, and Qt's accessibility turns on, as when Narrator starts reading.
TEST(AccessibleWin, TheWindowAnswersUiAutomation) {
  QWidget window;
  window.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(QAccessible::isActive());
  constexpr LPARAM uiaRoot = -25;  // UiaRootObjectId
  const LRESULT provider =
      SendMessageW(reinterpret_cast<HWND>(window.winId()), WM_GETOBJECT, 0, uiaRoot);
  EXPECT_NE(provider, 0);
  EXPECT_TRUE(QAccessible::isActive());
}

}  // namespace
}  // namespace kivo

int main(int argc, char** argv) {
  // The platform plugin lies in the installed folder, not beside the test. Without it Qt stops
  // with a message box, which waits on Wine's desktop for a click that never comes.
  QCoreApplication::addLibraryPath(QString::fromWCharArray(KIVO_DIST_WINDOWS_PATH));
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
