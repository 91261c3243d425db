#include "platform/folder_lockdown.h"

#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"
// After windows.h, which defines the types it uses.
#include <aclapi.h>

namespace kivo::platform {

namespace {

// Owned by the administrators; full control for the system and administrators, inherited by
// all that is made in the folder later; nothing inherited from above.
constexpr wchar_t _lockedSddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

bool _isLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

MaybeError _removeEntry(const std::filesystem::path& path, DWORD attributes);

MaybeError _removeContents(const std::filesystem::path& folder) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return lastError(folder);
  MaybeError failure;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (auto error = _removeEntry(folder / name, entry.dwFileAttributes)) failure = error;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return failure;
}

MaybeError _removeEntry(const std::filesystem::path& path, DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A link goes itself; what it points at stays untouched.
  if (folder && !_isLink(attributes)) {
    if (auto error = _removeContents(path)) return error;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
    return lastError(path);
  }
  return std::nullopt;
}

}  // namespace

MaybeError lockDownFolder(const std::filesystem::path& folder) {
  // The link itself, not what it points at; without delete sharing, what is checked here is
  // what gets locked, as the folder cannot be renamed or replaced while it is open.
  UniqueHandle handle(CreateFileW(
      folder.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return lastError(folder);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return lastError(folder);
  if (_isLink(info.dwFileAttributes)) {
    return Error{pathToUtf8(folder) + ": a link or junction stands in the folder's place."};
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Error{pathToUtf8(folder) + ": not a folder."};
  }

  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR current = nullptr;
  if (const DWORD error = GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                          &owner, nullptr, nullptr, nullptr, &current)) {
    return systemError(error, pathToUtf8(folder));
  }
  // Made by someone else before us (a standard user may make folders in ProgramData).
  const bool strangers = !isAdministrativeSid(owner);
  LocalFree(current);

  const SecurityDescriptor locked(_lockedSddl);
  if (!locked) return lastError();
  if (const DWORD error = SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                              PROTECTED_DACL_SECURITY_INFORMATION,
                                          locked.owner(), nullptr, locked.dacl(), nullptr)) {
    return systemError(error, pathToUtf8(folder));
  }
  // Their files keep access lists of their own, and a key planted there would be used.
  if (strangers) return _removeContents(folder);
  return std::nullopt;
}

MaybeError removeFolderTree(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return systemError(error, pathToUtf8(folder));
  }
  return _removeEntry(folder, attributes);
}

}  // namespace kivo::platform
