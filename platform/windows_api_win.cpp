#include "platform/windows_api_win.h"

#include "platform/text_encoding.h"

namespace kivo::platform {

std::wstring toWide(std::string_view utf8) {
  const std::u16string text = utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string fromWide(std::wstring_view utf16) {
  return utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

Error systemError(DWORD code, std::string_view context) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? fromWide({text, length}) : "Error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  if (context.empty()) return Error{message};
  return Error{std::string(context) + ": " + message};
}

Error lastError(const std::filesystem::path& path) {
  return systemError(GetLastError(), pathToUtf8(path));
}

}  // namespace kivo::platform
