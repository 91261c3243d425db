/*
 * Reads version texts and icon pictures back out of a built program, and the pictures of an .ico
 * file, so that tests can compare them. Both icon readers return raw image bytes in directory
 * order, which lets their results be compared directly. Failures come back as empty strings or
 * lists instead of errors, so a caller sees a missing resource as a mismatch.
 */
#include "program_resources.h"

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/windows_api_win.h"

namespace kivo::test {

std::string projectVersion() {
  std::ifstream file(std::filesystem::path(KIVO_VERSION_FILE));
  std::string version;
  std::getline(file, version);
  return version;
}

namespace {

// Looks the text up under the first language and code page pair the resource lists, since string
// tables are keyed by that pair: 0x0409 and 0x04b0 give the key part "040904b0".
std::string versionText(const std::vector<char>& data, const wchar_t* name) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &size) ||
      size < sizeof(Translation))
    return {};
  wchar_t key[64];
  swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
           translations->codePage, name);
  wchar_t* text = nullptr;
  if (!VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &size) || size == 0)
    return {};
  // For a text value the size counts characters with the closing null, so "1.2" reports 4 and 3
  // are kept.
  return platform::fromWide(std::wstring(text, size - 1));
}

#pragma pack(push, 2)
// The packing keeps this at 14 bytes, as stored; default alignment would pad it to 16 and misplace
// each entry after the first.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct FileEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  DWORD offset;
};
#pragma pack(pop)

// Copies the bytes out, so the result stays valid after the module is freed.
std::string resourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

}  // namespace

ProgramVersion programVersionOf(const std::filesystem::path& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data())) return {};
  ProgramVersion version{
      versionText(data, L"ProductVersion"), versionText(data, L"FileVersion"), {}};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) &&
      fixedSize >= sizeof(VS_FIXEDFILEINFO)) {
    version.fixed = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                    std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                    std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                    std::to_string(LOWORD(fixed->dwFileVersionLS));
  }
  return version;
}

std::vector<std::string> programIconOf(const std::filesystem::path& program) {
  // Mapped as data, so none of the program's code runs.
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return {};
  // The first icon group, whatever its name.
  LPWSTR first = nullptr;
  // A string name lives only as long as the callback, hence the copy; an integer id is no pointer
  // and is kept as it is. Returning FALSE ends the enumeration at the first group.
  EnumResourceNamesW(
      module, RT_GROUP_ICON,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
        *reinterpret_cast<LPWSTR*>(found) = IS_INTRESOURCE(name) ? name : _wcsdup(name);
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&first));
  std::vector<std::string> images;
  if (first) {
    const std::string group = resourceBytes(module, first, RT_GROUP_ICON);
    if (group.size() >= 6) {
      const auto count = *reinterpret_cast<const WORD*>(group.data() + 4);
      // The entries follow a 6-byte header, so the first needs 20 bytes in all. A count larger
      // than the data stops at the last whole entry.
      for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(GroupEntry) <= group.size(); ++i) {
        const auto* entry =
            reinterpret_cast<const GroupEntry*>(group.data() + 6 + i * sizeof(GroupEntry));
        images.push_back(resourceBytes(module, MAKEINTRESOURCEW(entry->id), RT_ICON));
      }
    }
    if (!IS_INTRESOURCE(first)) free(first);
  }
  FreeLibrary(module);
  return images;
}

std::vector<std::string> iconFileImages(const std::filesystem::path& icon) {
  std::ifstream file(icon, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::string> images;
  if (bytes.size() < 6) return images;
  const auto count = *reinterpret_cast<const WORD*>(bytes.data() + 4);
  for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(FileEntry) <= bytes.size(); ++i) {
    const auto* entry =
        reinterpret_cast<const FileEntry*>(bytes.data() + 6 + i * sizeof(FileEntry));
    // Added in 64 bits because a 32-bit sum could wrap past the check. One picture out of range
    // discards the whole list.
    if (std::uint64_t(entry->offset) + entry->bytes > bytes.size()) return {};
    images.push_back(bytes.substr(entry->offset, entry->bytes));
  }
  return images;
}

}  // namespace kivo::test
