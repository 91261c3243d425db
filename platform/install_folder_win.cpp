#include "platform/install_folder.h"

#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"
// After windows.h, which defines the types it uses.
#include <aclapi.h>
#include <sddl.h>

namespace kivo::platform {

namespace {

// Rights with which their holder could replace or change the file, or what the folder holds.
constexpr ACCESS_MASK _changing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                  FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER |
                                  GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

std::string _sidText(PSID sid) {
  const auto text = sidText(sid);
  return text.empty() ? "an account" : text;
}

// Who besides administrators could change the object: empty when nobody.
std::string _otherWriter(PSID owner, PACL dacl) {
  // An owner may always rewrite the access list.
  if (!isAdministrativeSid(owner)) return "its owner " + (owner ? _sidText(owner) : "(none)");
  if (!dacl) return "everyone (it has no access list)";
  for (WORD index = 0; index < dacl->AceCount; ++index) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, index, reinterpret_cast<void**>(&header))) return "an unreadable entry";
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return "an entry of another kind";
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    const PSID grantee = &ace->SidStart;
    if ((ace->Mask & _changing) && !isAdministrativeSid(grantee)) return _sidText(grantee);
  }
  return {};
}

}  // namespace

MaybeError checkOnlyAdministratorsWrite(const std::filesystem::path& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD error = GetNamedSecurityInfoW(
          path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &owner, nullptr, &dacl, nullptr, &descriptor)) {
    return systemError(error, pathToUtf8(path));
  }
  const std::string writer = _otherWriter(owner, dacl);
  LocalFree(descriptor);
  if (writer.empty()) return std::nullopt;
  return Error{pathToUtf8(path) + " can be changed by " + writer +
               ", not by administrators only: install Kivo into a folder that only "
               "administrators can change, such as Program Files."};
}

}  // namespace kivo::platform
