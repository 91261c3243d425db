/*
 * Writes a whole file on Windows, in place or through a sibling that is moved over the target.
 * Each write first checks that the folder is no link and belongs to the system, administrators or
 * the process's own account. Replacing gets that check through the write of the sibling, which
 * lies in the target's folder.
 */
#include "platform/file_io.h"

#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"
// After windows.h, which defines the types it uses.
#include <aclapi.h>

namespace kivo::platform {

namespace {

// False also when the token cannot be opened or read, so a failure here counts the owner as a
// stranger.
bool _isOwnAccount(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const UniqueHandle owned(token);
  // The SID that TOKEN_USER points to is stored behind it in the same buffer, hence the extra
  // room.
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  return GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
         EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
}

// Checked before every write, not once: a folder that someone else made in its place since
// (a standard user may make folders in ProgramData), or a junction there, would receive what
// the system writes.
MaybeError _checkFolder(const std::filesystem::path& file) {
  // A bare file name has an empty parent, which means the current folder.
  const auto folder = file.parent_path().empty() ? std::filesystem::path(L".") : file.parent_path();
  // Backup semantics are needed to open a folder at all; with the reparse flag, a link is opened
  // itself, so the attributes and owner read below are its own.
  UniqueHandle handle(CreateFileW(
      folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return lastError(folder);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return lastError(folder);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return Error{pathToUtf8(folder) +
                 ": a link or junction stands in the folder's place; nothing is written there."};
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD error = GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                          &owner, nullptr, nullptr, nullptr, &descriptor)) {
    return systemError(error, pathToUtf8(folder));
  }
  const bool trusted = isAdministrativeSid(owner) || _isOwnAccount(owner);
  // The owner points into the descriptor, so its text is taken before LocalFree.
  const std::string stranger = trusted ? "" : sidText(owner);
  LocalFree(descriptor);
  if (trusted) return std::nullopt;
  return Error{pathToUtf8(folder) + " belongs to " + stranger +
               ", not to the system or administrators; nothing is written there."};
}

}  // namespace

// Permission bits mean nothing here: the folder's access list protects the file. A read-only
// attribute left from elsewhere would only keep it from being replaced.
MaybeError writePrivateFile(const std::filesystem::path& path, std::string_view content) {
  if (auto error = _checkFolder(path)) return error;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return lastError(path);
  while (!content.empty()) {
    DWORD wrote = 0;
    // WriteFile counts in a DWORD, so long content goes in pieces of at most 1 GiB: 2.5 GiB is
    // offered as 1, 1 and 0.5.
    const auto chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    if (!WriteFile(file.get(), content.data(), chunk, &wrote, nullptr)) return lastError(path);
    content.remove_prefix(wrote);
  }
  return std::nullopt;
}

MaybeError replacePrivateFile(const std::filesystem::path& path, std::string_view content,
                              const std::function<MaybeError()>& beforeRename) {
  auto temporary = path;
  temporary += L".new";
  if (auto error = writePrivateFile(temporary, content)) return error;
  {
    // FlushFileBuffers needs a handle with write access, and the one that wrote the content is
    // closed by now.
    UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    MaybeError refused;
    if (!file || !FlushFileBuffers(file.get())) refused = lastError(temporary);
    // This handle shares nothing: while it is open, the callback could not open the file, nor
    // could it be deleted or moved.
    file.reset();
    if (!refused && beforeRename) refused = beforeRename();
    if (refused) {
      DeleteFileW(temporary.c_str());
      return refused;
    }
  }
  // Done only after the callback has agreed, so a refusal leaves the old file's attributes alone
  // too.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The error is taken before DeleteFileW can overwrite the last error code.
    auto error = lastError(path);
    DeleteFileW(temporary.c_str());
    return error;
  }
  return std::nullopt;
}

}  // namespace kivo::platform
