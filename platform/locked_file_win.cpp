/*
 * Keeps a file handle whose byte-range lock shuts out others that lock the same way, from open()
 * until the destructor closes the handle. The handle is synchronous, so each read and write blocks
 * until done. readAll() names its position in an OVERLAPPED, while replace() goes by the file
 * pointer and sets it first.
 */
#include "platform/locked_file.h"

#include <algorithm>

#include "platform/windows_api_win.h"

namespace kivo::platform {

namespace {

HANDLE _native(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Result<LockedFile> LockedFile::open(const std::filesystem::path& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return lastError(path);
  // Locks belong to the handle, so threads of one process exclude each other too.
  OVERLAPPED whole{};
  // Waits as long as another handle holds the lock, since no flag asks for an immediate failure.
  // The range starts at 0 and has the greatest length, so it also covers bytes added later.
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return lastError(path);
  }
  return LockedFile(path, reinterpret_cast<intptr_t>(file.release()));
}

LockedFile::LockedFile(std::filesystem::path path, intptr_t handle)
    : _path(std::move(path)), _handle(handle) {}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : _path(std::move(other._path)), _handle(other._handle) {
  other._handle = -1;
}

LockedFile::~LockedFile() {
  // Closing the handle releases its lock.
  if (_handle != -1) CloseHandle(_native(_handle));
}

Result<std::string> LockedFile::readAll(size_t limit) const {
  std::string content;
  char buffer[4096];
  for (;;) {
    OVERLAPPED at{};
    // The position is split into 32-bit halves: after 5 GiB, OffsetHigh is 1 and Offset is
    // 0x40000000.
    at.Offset = static_cast<DWORD>(content.size());
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(content.size()) >> 32);
    // One byte past the limit tells a file that is too large from one that fits exactly.
    const auto wanted = static_cast<DWORD>(std::min(sizeof buffer - 1, limit - content.size()) + 1);
    DWORD got = 0;
    if (!ReadFile(_native(_handle), buffer, wanted, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return content;
      return lastError(_path);
    }
    if (got == 0) return content;
    content.append(buffer, got);
    if (content.size() > limit) return Error{_path.string() + ": larger than expected"};
  }
}

MaybeError LockedFile::replace(std::string_view content) {
  const HANDLE file = _native(_handle);
  LARGE_INTEGER start{};
  // SetEndOfFile cuts at the file pointer, so the pointer must go to 0 first; the writes below
  // then continue from there.
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
    return lastError(_path);
  }
  while (!content.empty()) {
    DWORD wrote = 0;
    // WriteFile counts in 32 bits, so 3 GiB goes out as three pieces of 1 GiB.
    const auto chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    if (!WriteFile(file, content.data(), chunk, &wrote, nullptr)) return lastError(_path);
    content.remove_prefix(wrote);
  }
  if (!FlushFileBuffers(file)) return lastError(_path);
  return std::nullopt;
}

}  // namespace kivo::platform
