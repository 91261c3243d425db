/*
 * Converts text between UTF-8 and the UTF-16 that Windows calls take, turns Windows error codes
 * into readable Error values, and decides whether a SID is one of the administrative ones.
 * SecurityDescriptor parses SDDL text and hands out pointers into its own memory, so owner() and
 * dacl() results last no longer than the object.
 */
#include "platform/windows_api_win.h"

#include "platform/text_encoding.h"
// After windows.h, which defines the types it uses.
#include <sddl.h>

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
  // Windows allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree below. Without IGNORE_INSERTS, placeholders such as %1 would need arguments.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? fromWide({text, length}) : "Error " + std::to_string(code);
  LocalFree(text);
  // System messages end in a line break, which would split the line when the text is shown or
  // logged.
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

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string result = fromWide(text);
  LocalFree(text);
  return result;
}

bool isAdministrativeSid(PSID sid) {
  // Parsed once, on the first call. "O:" makes the SID the descriptor's owner, so owner() yields
  // it in binary form.
  static const SecurityDescriptor trustedInstaller(
      L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
  return sid && IsValidSid(sid) &&
         (IsWellKnownSid(sid, WinLocalSystemSid) ||
          IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
          (trustedInstaller && EqualSid(sid, trustedInstaller.owner())));
}

SecurityDescriptor::SecurityDescriptor(const wchar_t* sddl) {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &_descriptor,
                                                            nullptr)) {
    _descriptor = nullptr;
  }
}

PSID SecurityDescriptor::owner() const {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!_descriptor || !GetSecurityDescriptorOwner(_descriptor, &owner, &defaulted)) return nullptr;
  return owner;
}

PACL SecurityDescriptor::dacl() const {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!_descriptor || !GetSecurityDescriptorDacl(_descriptor, &present, &dacl, &defaulted)) {
    return nullptr;
  }
  // Null stands alike for a failed parse, an absent DACL and a present but null one.
  return present ? dacl : nullptr;
}

}  // namespace kivo::platform
