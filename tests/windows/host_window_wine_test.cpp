// The host window's Win32 part: its class, styles, DPI-scaled placement, the messages it
// handles and the end of the message loop, on real windows of Wine's desktop.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>

#include "platform/system_folders.h"
#include "win32_window_win.h"
#include "windows_child.h"

namespace kivo::host {
namespace {

// A window with a plain child as its content, as the UI's view is.
class ContentWindow : public Win32Window {
 public:
  bool failCreate = false;
  int fontChanges = 0;
  int themes = 0;       // times the title bar was set to the system's light or dark setting
  double ownScale = 0;  // the scale it takes on every monitor, when set

 protected:
  bool onCreate() override {
    _content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, handle(),
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    return !failCreate && _content;
  }
  HWND content() const override { return _content; }
  void onFontChange() override { ++fontChanges; }
  double scaleOn(HMONITOR, double monitorScale) const override {
    return ownScale ? ownScale : monitorScale;
  }
  void applyTheme() override {
    ++themes;
    Win32Window::applyTheme();
  }

 private:
  HWND _content = nullptr;
};

RECT outerRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

std::string describe(const RECT& rect) {
  return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
         std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top);
}

// Run in a child process: the outer rectangle of a new window, for the DPI it started with.
TEST(HostWindowChild, ReportPlacement) {
  const char* out = std::getenv("KIVO_PLACEMENT_OUT");
  if (!out) GTEST_SKIP() << "run by PlacementFollowsTheMonitorsDpi";
  ContentWindow window;
  ASSERT_TRUE(window.create(L"Kivo", {10, 10}, {416, 676}));
  std::ofstream(out) << describe(outerRect(window.handle()));
}

TEST(HostWindowTest, CreatesAHiddenOverlappedWindowOfItsClass) {
  ContentWindow window;
  ASSERT_TRUE(window.create(L"Kivo", {10, 10}, {416, 676}));
  const HWND handle = window.handle();
  wchar_t name[64]{};
  GetClassNameW(handle, name, 64);
  EXPECT_STREQ(name, L"RUNNER_WIN32_WINDOW");
  wchar_t title[16]{};
  GetWindowTextW(handle, title, 16);
  EXPECT_STREQ(title, L"Kivo");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(IsWindowVisible(handle));
  EXPECT_EQ(GetParent(handle), nullptr);

  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"RUNNER_WIN32_WINDOW", &info));
  EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(info.hbrBackground, nullptr);
  EXPECT_EQ(info.lpszMenuName, nullptr);
}

TEST(HostWindowTest, ADpiChangeTakesTheSuggestedRectangleOrTheWindowsOwnScale) {
  ContentWindow window;
  ASSERT_TRUE(window.create(L"Kivo", {10, 10}, {416, 676}));
  const HWND handle = window.handle();
  // As on a move to a monitor of 150 %: the system suggests the new rectangle.
  RECT suggested{30, 40, 30 + 624, 40 + 1014};
  SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(describe(outerRect(handle)), describe(suggested));
  // A window that takes a scale of its own there keeps the corner and takes its own size.
  window.ownScale = 1.25;
  SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(describe(outerRect(handle)), "30 40 520 845");
  EXPECT_EQ(window.takenScale(), 1.25);

  RECT client{};
  GetClientRect(handle, &client);
  HWND content = GetWindow(handle, GW_CHILD);
  RECT child{};
  GetClientRect(content, &child);
  EXPECT_EQ(child.right, client.right);
  EXPECT_EQ(child.bottom, client.bottom);
}

TEST(HostWindowTest, AFontChangeReachesTheContentAndKeepsTheDefaultHandling) {
  ContentWindow window;
  ASSERT_TRUE(window.create(L"Kivo", {10, 10}, {416, 676}));
  EXPECT_EQ(SendMessageW(window.handle(), WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(window.fontChanges, 1);
  SendMessageW(window.handle(), WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(window.fontChanges, 1);  // only font changes
}

// Switching apps between light and dark announces only "ImmersiveColorSet".
TEST(HostWindowTest, TheTitleBarFollowsTheSystemsLightOrDarkSetting) {
  ContentWindow window;
  ASSERT_TRUE(window.create(L"Kivo", {10, 10}, {416, 676}));
  EXPECT_EQ(window.themes, 1);
  const struct {
    UINT message;
    const wchar_t* area;
    int themes;
  } changes[] = {
      {WM_SETTINGCHANGE, L"ImmersiveColorSet", 2},
      {WM_SETTINGCHANGE, L"Environment", 2},
      {WM_SETTINGCHANGE, nullptr, 2},
      {WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, 3},
  };
  for (const auto& change : changes) {
    SendMessageW(window.handle(), change.message, 0, reinterpret_cast<LPARAM>(change.area));
    EXPECT_EQ(window.themes, change.themes) << (change.area ? "with an area" : "without");
  }
}

TEST(HostWindowTest, AFailedContentFailsTheCreation) {
  ContentWindow window;
  window.failCreate = true;
  EXPECT_FALSE(window.create(L"Kivo", {10, 10}, {416, 676}));
}

TEST(HostWindowTest, DestroyingEndsTheLoopAndTheLastOneUnregistersTheClass) {
  {
    ContentWindow window;
    ASSERT_TRUE(window.create(L"Kivo", {10, 10}, {416, 676}));
    window.setQuitOnClose(true);
    DestroyWindow(window.handle());
    EXPECT_EQ(window.handle(), nullptr);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
  }
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"RUNNER_WIN32_WINDOW", &info));
}

// Wine reads the display's DPI when a process starts: each setting gets a process of its own.
TEST(HostWindowTest, PlacementFollowsTheMonitorsDpi) {
  const auto self = platform::executablePath()->string();
  test::TemporaryFolder folder;
  const auto out = folder.path() / "placement.txt";
  SetEnvironmentVariableW(L"KIVO_PLACEMENT_OUT", out.c_str());
  const auto placementAt = [&](DWORD dpi) {
    HKEY key;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE,
                    nullptr, &key, nullptr);
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
    RegCloseKey(key);
    // A child that fails leaves no answer, rather than the one before.
    std::filesystem::remove(out);
    const test::ChildOutput child = test::runProgram({self, "--gtest_filter=HostWindowChild.*"});
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    std::ifstream file(out);
    std::string line;
    std::getline(file, line);
    return line;
  };
  EXPECT_EQ(placementAt(144), "15 15 624 1014");
  EXPECT_EQ(placementAt(96), "10 10 416 676");
  SetEnvironmentVariableW(L"KIVO_PLACEMENT_OUT", nullptr);
}

}  // namespace
}  // namespace kivo::host
