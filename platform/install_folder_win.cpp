#include "platform/install_folder.h"

#include "platform/install_folder_win.h"
#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"
// After windows.h, which defines the types it uses.
#include <aclapi.h>

namespace kivo::platform {

namespace {

// Rights with which their holder could replace or change the file, or what the folder holds.
constexpr ACCESS_MASK _changing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                  FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER |
                                  GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
// On a folder above: rights with which their holder could move, rename or replace what lies
// below it. Adding entries of one's own (users may make folders in C:\) changes none of it.
constexpr ACCESS_MASK _changingBelow =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | MAXIMUM_ALLOWED;

std::string _sidText(PSID sid) {
  const auto text = sidText(sid);
  return text.empty() ? "an account" : text;
}

// The object's own owner and access list: a link or junction's, not its target's.
MaybeError _checkEntry(const std::filesystem::path& path, bool above) {
  UniqueHandle handle(CreateFileW(
      path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return lastError(path);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD error = GetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, &descriptor)) {
    return systemError(error, pathToUtf8(path));
  }
  const std::string writer = otherWriter(owner, dacl, above);
  LocalFree(descriptor);
  if (writer.empty()) return std::nullopt;
  return Error{pathToUtf8(path) + " can be changed by " + writer +
               ", not by administrators only: install Kivo into a folder that only "
               "administrators can change, such as Program Files."};
}

// The entry and every folder above it up to the drive's root.
MaybeError _checkChain(const std::filesystem::path& path) {
  if (auto error = _checkEntry(path, false)) return error;
  for (auto folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (auto error = _checkEntry(folder, true)) return error;
    if (folder == folder.root_path()) break;
  }
  return std::nullopt;
}

// Where the path leads once every link and junction on it is followed.
Result<std::filesystem::path> _resolvedPath(const std::filesystem::path& path) {
  UniqueHandle handle(CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return lastError(path);
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle.get(), resolved.data(), resolved.size(),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return lastError(path);
    const bool whole = length < resolved.size();
    resolved.resize(length);
    if (whole) break;
  }
  if (resolved.starts_with(L"\\\\?\\UNC\\")) {
    return std::filesystem::path(L"\\\\" + resolved.substr(8));
  }
  if (resolved.starts_with(L"\\\\?\\")) return std::filesystem::path(resolved.substr(4));
  return std::filesystem::path(resolved);
}

}  // namespace

std::string otherWriter(PSID owner, PACL dacl, bool above) {
  // An owner may always rewrite the access list.
  if (!isAdministrativeSid(owner)) return "its owner " + (owner ? _sidText(owner) : "(none)");
  if (!dacl) return "everyone (it has no access list)";
  const ACCESS_MASK changing = above ? _changingBelow : _changing;
  for (WORD index = 0; index < dacl->AceCount; ++index) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, index, reinterpret_cast<void**>(&header))) return "an unreadable entry";
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return "an entry of another kind";
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    const PSID grantee = &ace->SidStart;
    if ((ace->Mask & changing) && !isAdministrativeSid(grantee)) return _sidText(grantee);
  }
  return {};
}

// The path as named, each link and junction on it by its own rights (who could make it lead
// elsewhere), and, where one leads elsewhere, the place it leads to and every folder above.
MaybeError checkOnlyAdministratorsWrite(const std::filesystem::path& path) {
  const auto named = std::filesystem::absolute(path).lexically_normal();
  if (auto error = _checkChain(named)) return error;
  const auto resolved = _resolvedPath(named);
  if (!resolved.ok()) return resolved.error();
  if (resolved.value() == named) return std::nullopt;
  return _checkChain(resolved.value());
}

}  // namespace kivo::platform
