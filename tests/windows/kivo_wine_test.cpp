// kivo.exe as it ships, from the installed folder, on Wine's desktop: the hidden start, the
// second start that brings the first one's window up, the window's placement at two display
// scales, a broken data folder, and a picture of the running window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/text_encoding.h"
#include "program_resources.h"
#include "windows_child.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;

// The client's window; of `process` only when it names one (a window of a client that is still
// ending must not pass for the new one's).
HWND findKivoWindow(DWORD process = 0) {
  for (HWND found = nullptr;
       (found = FindWindowExW(nullptr, found, L"RUNNER_WIN32_WINDOW", L"Kivo"));) {
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    if (process == 0 || owner == process) return found;
  }
  return nullptr;
}

struct Placement {
  RECT outer;
  LONG_PTR style;
  LONG_PTR extendedStyle;
};

Placement placementOf(HWND window) {
  Placement placement{};
  GetWindowRect(window, &placement.outer);
  placement.style = GetWindowLongPtrW(window, GWL_STYLE);
  placement.extendedStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  return placement;
}

std::string describe(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
         std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

RECT workArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// The toolkit's window that receives the tray icon's notifications in `process`: a hidden
// top-level window whose class carries the toolkit's version before this name.
HWND trayWindowOf(DWORD process) {
  constexpr std::wstring_view suffix = L"TrayIconMessageWindowClass";
  for (HWND found = nullptr; (found = FindWindowExW(nullptr, found, nullptr, nullptr));) {
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    wchar_t name[256]{};
    if (owner == process && GetClassNameW(found, name, 256) > 0 &&
        std::wstring_view(name).ends_with(suffix)) {
      return found;
    }
  }
  return nullptr;
}

// A shown window of `process` other than `except`: the menu it popped up.
HWND popupOf(DWORD process, HWND except) {
  struct Search {
    DWORD process;
    HWND except;
    HWND found;
  } search{process, except, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search.process || window == search.except || !IsWindowVisible(window)) {
          return TRUE;
        }
        search.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Wine reads the display's scale when a process starts.
void setDisplayDpi(DWORD dpi) {
  HKEY key;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE,
                  nullptr, &key, nullptr);
  RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  RegCloseKey(key);
}

// Writes what the display shows inside `rect` as a 24-bit BMP, and gives its pixels back, row
// by row from the top.
std::vector<COLORREF> capture(const RECT& rect, const fs::path& file) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files keep it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();

  const int stride = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info.bmiHeader;
  header.bfSize = header.bfOffBits + stride * height;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), stride * height);

  std::vector<COLORREF> pixels;
  for (int y = 0; y < height; ++y) {
    const auto* row = static_cast<const BYTE*>(bits) + (height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      pixels.push_back(RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
    }
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

class KivoWineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Our own coordinates are the system's pixels, as the host window's are.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The client's own files go to a folder of this test.
    SetEnvironmentVariableW(L"APPDATA", _appData.path().c_str());
    useFreeInstancePort();
    setDisplayDpi(96);
  }
  void TearDown() override {
    setDisplayDpi(96);
    SetEnvironmentVariableW(L"APPDATA", nullptr);
  }

  static std::string kivoPath() { return (distFolder() / "kivo.exe").string(); }

  // Starts the client hidden and waits for its window, which must stay hidden, and for the
  // single-instance port: the window stands while the UI inside it is still being made, and a
  // second start before the port is held would become the client itself.
  HWND startHidden(StartedProgram& program) {
    EXPECT_TRUE(program.started());
    HWND window = nullptr;
    EXPECT_TRUE(waitFor([&] { return (window = findKivoWindow(program.id())) != nullptr; }, 60s));
    EXPECT_TRUE(waitFor(instancePortServed, 60s));
    return window;
  }

  // A second start: it tells the first one and ends with 0. The first start of a prefix at a
  // new display scale can take Wine a long while on a busy machine.
  void startAgain() {
    const ChildOutput second = runProgram({kivoPath()}, {}, {}, 150s);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
  }

 private:
  TemporaryFolder _appData;
};

// Explorer's properties of every program show the version that Settings and the packages show.
TEST(KivoProgramTest, EveryProgramCarriesTheProjectsVersion) {
  const std::string version = projectVersion();
  ASSERT_FALSE(version.empty());
  for (const char* program : {"kivo.exe", "kivod.exe", "kivo-tunnel.exe"}) {
    SCOPED_TRACE(program);
    const ProgramVersion carried = programVersionOf(distFolder() / program);
    EXPECT_EQ(carried.product, version);
    EXPECT_EQ(carried.file, version);
    EXPECT_EQ(carried.fixed, version + ".0");
  }
}

// The icon Explorer and the taskbar show is the application icon the window and the installer
// use, picture for picture.
TEST(KivoProgramTest, ItsIconIsTheApplicationIcon) {
  const std::vector<std::string> icon =
      iconFileImages(distFolder() / "data" / "assets" / "brand" / "kivo.ico");
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(programIconOf(distFolder() / "kivo.exe"), icon);
}

TEST_F(KivoWineTest, HiddenStartKeepsTheWindowHiddenAndASecondStartShowsIt) {
  StartedProgram first({kivoPath(), "--hidden"});
  const HWND window = startHidden(first);
  ASSERT_NE(window, nullptr);
  // Made at the origin and size of the host window, hidden, and still so a while later.
  const Placement made = placementOf(window);
  EXPECT_EQ(made.outer.left, 10);
  EXPECT_EQ(made.outer.top, 10);
  EXPECT_EQ(made.outer.right - made.outer.left, 416);
  EXPECT_EQ(made.outer.bottom - made.outer.top, 676);
  Sleep(3000);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(first.running());

  startAgain();
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }, 30s));
  EXPECT_TRUE(first.running());
  // The shell's style on the host window itself: no caption or sizing frame, nothing a taskbar
  // click could minimise, on top, and the UI still its only content.
  const Placement shown = placementOf(window);
  EXPECT_EQ(shown.style & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0);
  EXPECT_NE(shown.extendedStyle & WS_EX_TOPMOST, 0);
  const HWND content = GetWindow(window, GW_CHILD);
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(IsWindowVisible(content));
  // The content covers the client area exactly, which is now the whole window.
  RECT client{};
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  RECT contentRect{};
  GetWindowRect(content, &contentRect);
  EXPECT_EQ(describe(contentRect), describe(client));
  EXPECT_EQ(describe(client), describe(shown.outer));
}

// The window ends at the frame's rounded edge, whatever its size: a move to a monitor of
// another scale resizes it, and the region must follow.
TEST_F(KivoWineTest, TheWindowsRegionFollowsItsSize) {
  StartedProgram first({kivoPath(), "--hidden"});
  const HWND window = startHidden(first);
  ASSERT_NE(window, nullptr);
  startAgain();
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }, 30s));
  RECT before{};
  ASSERT_EQ(GetWindowRgnBox(window, &before), COMPLEXREGION);
  EXPECT_NEAR(before.left, 8, 1);
  EXPECT_NEAR(before.right, 416 - 8, 1);

  ASSERT_TRUE(
      SetWindowPos(window, nullptr, 0, 0, 624, 1014, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  RECT after{};
  ASSERT_TRUE(waitFor(
      [&] {
        return GetWindowRgnBox(window, &after) == COMPLEXREGION && after.right != before.right;
      },
      10s));
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right - before.right, 624 - 416);
  EXPECT_EQ(after.bottom - before.bottom, 1014 - 676);
}

// Per display scale: where the hidden window is made, and where the shell then shows it (the
// bottom right of the work area, 6 logical pixels in). Where the window at the display's scale
// would be taller than the work area, it is drawn at the largest scale at which it fits.
TEST_F(KivoWineTest, WindowPlacementFollowsTheDisplayScale) {
  struct Case {
    DWORD dpi;
    POINT origin;
    SIZE size;
  };
  for (const Case& scale : {Case{96, {10, 10}, {416, 676}}, Case{144, {15, 15}, {624, 1014}},
                            Case{192, {20, 20}, {832, 1352}}}) {
    SCOPED_TRACE(scale.dpi);
    setDisplayDpi(scale.dpi);
    StartedProgram first({kivoPath(), "--hidden"});
    const HWND window = startHidden(first);
    ASSERT_NE(window, nullptr);
    const RECT area = workArea();
    const bool fits = scale.size.cy <= area.bottom - area.top;
    const RECT made = placementOf(window).outer;
    // Drawn smaller, the window keeps its proportions and the rounded frame its curve.
    const double drawn = (made.right - made.left) / 416.0;
    if (fits) {
      EXPECT_EQ(describe(made),
                describe(RECT{scale.origin.x, scale.origin.y, scale.origin.x + scale.size.cx,
                              scale.origin.y + scale.size.cy}));
    } else {
      EXPECT_LT(made.right - made.left, scale.size.cx);
      EXPECT_GT(drawn, 1.5);
      EXPECT_NEAR(made.bottom - made.top, 676 * drawn, 2);
      EXPECT_NEAR(made.left, 10 * drawn, 1);
    }

    startAgain();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }, 60s));
    const RECT shown = placementOf(window).outer;
    EXPECT_EQ(describe(RECT{0, 0, shown.right - shown.left, shown.bottom - shown.top}),
              describe(RECT{0, 0, made.right - made.left, made.bottom - made.top}));
    // The whole window inside the work area; logical pixels that fall between two of the
    // system's round to either.
    EXPECT_GE(shown.left, area.left);
    EXPECT_GE(shown.top, area.top);
    EXPECT_LE(shown.bottom, area.bottom);
    const int margin = static_cast<int>(std::lround(6 * drawn));
    EXPECT_NEAR(shown.right, area.right - margin, 1);
    if (shown.bottom - shown.top + margin <= area.bottom - area.top) {
      EXPECT_NEAR(shown.bottom, area.bottom - margin, 1);
    } else {
      EXPECT_EQ(shown.top, area.top);
    }
    RECT frame{};
    ASSERT_EQ(GetWindowRgnBox(window, &frame), COMPLEXREGION);
    EXPECT_NEAR(frame.left, 8 * drawn, 1);
  }
}

// Its output redirected, as a script or a shortcut's log takes it: the line reaches the file or
// pipe, and a folder's name outside the ANSI code page comes out whole, as UTF-8.
TEST_F(KivoWineTest, BrokenDataFolderEndsWithOneLineAndCodeOne) {
  TemporaryFolder temporary;
  const fs::path install = temporary.path() / L"Kivo \u0141\u00f3d\u017a \u6771\u4eac";
  // The installed folder without its data: the programs and libraries only.
  for (const auto& entry : fs::recursive_directory_iterator(distFolder())) {
    const fs::path relative = fs::relative(entry.path(), distFolder());
    if (*relative.begin() == "data" || *relative.begin() == ".debug") continue;
    if (entry.is_directory()) {
      fs::create_directories(install / relative);
    } else {
      fs::create_directories(install / relative.parent_path());
      fs::copy_file(entry.path(), install / relative);
    }
  }
  const std::string program = platform::pathToUtf8(install / "kivo.exe");
  const std::string name = platform::pathToUtf8(install.filename());

  const ChildOutput missing = runProgram({program}, {}, {}, 60s);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.errors.find("kivo: the data folder "), 0u) << missing.errors;
  EXPECT_NE(missing.errors.find(" is missing"), std::string::npos) << missing.errors;

  // A data folder without the fonts the UI is drawn with.
  fs::create_directories(install / "data" / "assets" / "fonts");
  const ChildOutput empty = runProgram({program}, {}, {}, 60s);
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.errors.find(" holds no fonts"), std::string::npos) << empty.errors;

  for (const ChildOutput* run : {&missing, &empty}) {
    EXPECT_NE(run->errors.find(name), std::string::npos) << run->errors;
    // One line, nothing else.
    EXPECT_EQ(run->errors.find('\n'), run->errors.size() - 1) << run->errors;
    EXPECT_TRUE(run->output.empty()) << run->output;
  }
  EXPECT_EQ(findKivoWindow(), nullptr);
}

// The window as a person sees it, kept for people to look at (KIVO_SCREENSHOT_DIR).
TEST_F(KivoWineTest, RunningWindowIsDrawn) {
  StartedProgram first({kivoPath()});
  ASSERT_TRUE(first.started());
  HWND window = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (window = findKivoWindow(first.id())) && IsWindowVisible(window); }, 60s));
  Sleep(8000);  // the first frames and the earth's fade-in
  const RECT outer = placementOf(window).outer;
  const char* folder = std::getenv("KIVO_SCREENSHOT_DIR");
  const fs::path file =
      fs::path(folder ? folder : fs::temp_directory_path().string()) / "kivo-window.bmp";
  const std::vector<COLORREF> pixels = capture(outer, file);
  ASSERT_FALSE(pixels.empty());

  // Drawn, not a blank or black surface: many colours; the dark background just inside the
  // frame's top edge; and outside its rounded corner, what lies behind the window (Xvfb's black
  // root), not a light square of unpainted margin.
  std::set<COLORREF> colours(pixels.begin(), pixels.end());
  EXPECT_GT(colours.size(), 200u);
  const int width = outer.right - outer.left;
  const auto brightness = [&](int x, int y) {
    const COLORREF pixel = pixels[static_cast<size_t>(y * width + x)];
    return GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel);
  };
  EXPECT_LT(brightness(width / 2, 20), 3 * 80);
  EXPECT_LT(brightness(width / 2, 3), 3 * 40);
  EXPECT_LT(brightness(3, 3), 3 * 40);
  EXPECT_TRUE(first.running());
}

// "Disconnect and quit" from the tray icon's menu, picked with the keyboard as a person may:
// the window goes and the program ends with 0, freeing the single-instance port.
TEST_F(KivoWineTest, DisconnectAndQuitFromTheTrayEndsTheProgram) {
  StartedProgram first({kivoPath(), "--hidden"});
  const HWND window = startHidden(first);
  ASSERT_NE(window, nullptr);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HWND tray = nullptr;
  ASSERT_TRUE(waitFor([&] { return (tray = trayWindowOf(process)) != nullptr; }, 30s));
  // What the notification area sends for a right click there (the form of version 4 that the
  // toolkit asks for: the point in wParam, the event and the icon's number in lParam).
  const RECT area = workArea();
  PostMessageW(tray, WM_APP + 101, MAKEWPARAM(area.right - 40, area.bottom - 10),
               MAKELPARAM(WM_CONTEXTMENU, 0));
  HWND menu = nullptr;
  ASSERT_TRUE(waitFor([&] { return (menu = popupOf(process, window)) != nullptr; }, 30s));
  // Up from no selection reaches the last item, "Disconnect and quit".
  for (const WPARAM key : {VK_UP, VK_RETURN}) {
    PostMessageW(menu, WM_KEYDOWN, key, 1);
    PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
  }
  EXPECT_EQ(first.waitForExit(60s), 0);
  EXPECT_FALSE(IsWindow(window));
  // Nothing holds the instance port any more: a start now is a first one again.
  EXPECT_FALSE(instancePortServed());
}

}  // namespace
}  // namespace kivo::test
