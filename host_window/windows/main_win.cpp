// kivo.exe on Windows: the window that is the UI's home, and the message loop.
#include <windows.h>

#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "kivo_window_win.h"

namespace {

using namespace kivo::host;

// A stream the program was started with (redirected to a file or a pipe) is kept; one with
// nothing behind it, as a windowed program has, is opened on the console. False when that failed.
bool _openOnConsole(FILE* stream, int descriptor, DWORD standard) {
  const auto given = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (given != INVALID_HANDLE_VALUE && given != nullptr &&
      GetFileType(given) != FILE_TYPE_UNKNOWN) {
    return true;
  }
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stream) != 0) return false;
  // Writes to the descriptor itself, not only through the stream, reach the console too.
  if (_fileno(stream) != descriptor) _dup2(_fileno(stream), descriptor);
  setvbuf(stream, nullptr, _IONBF, 0);
  SetStdHandle(standard, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
  return true;
}

UINT _consoleCodePage = 0;

void _restoreConsoleCodePage() {
  SetConsoleOutputCP(_consoleCodePage);
}

// Attached to the parent's console, or one of our own under a debugger. Messages are UTF-8,
// which the console shows as such while the program runs.
void _attachConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(IsDebuggerPresent() && AllocConsole())) return;
  _openOnConsole(stdout, 1, STD_OUTPUT_HANDLE);
  if (!_openOnConsole(stderr, 2, STD_ERROR_HANDLE)) _dup2(1, 2);
  std::ios::sync_with_stdio();
  _consoleCodePage = GetConsoleOutputCP();
  if (_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(_restoreConsoleCodePage);
  }
}

// At most 32767 UTF-16 units per argument; one that is not valid UTF-16 becomes empty.
std::string _utf8(const wchar_t* argument) {
  const int units = static_cast<int>(wcsnlen(argument, 32767));
  if (units == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, units, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(size, '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, units, text.data(), size, nullptr,
                      nullptr);
  return text;
}

std::vector<std::string> _arguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> converted;
  for (int i = 1; arguments && i < count; ++i) converted.push_back(_utf8(arguments[i]));
  LocalFree(arguments);
  return converted;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  _attachConsole();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  KivoWindow window({L"data\\assets", _arguments()});
  if (!window.create(L"Kivo", {10, 10}, {416, 676})) return 1;
  if (const auto code = window.uiExitCode()) {
    window.destroy();
    CoUninitialize();
    return *code;
  }
  window.setQuitOnClose(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CoUninitialize();
  return 0;
}
