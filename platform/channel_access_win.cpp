#include "platform/channel_access.h"

#include "platform/channel_admission.h"
#include "platform/channel_people_win.h"
#include "platform/windows_api_win.h"
// After windows.h, which defines the types they use.
#include <lm.h>
#include <wtsapi32.h>

#include <memory>

namespace kivo::platform {

namespace {

struct _FreeNetBuffer {
  void operator()(void* buffer) const { NetApiBufferFree(buffer); }
};

struct _FreeSessionText {
  void operator()(wchar_t* text) const { WTSFreeMemory(text); }
};

std::wstring _sessionText(WTS_INFO_CLASS what) {
  wchar_t* text = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &text,
                                   &bytes)) {
    return {};
  }
  const std::unique_ptr<wchar_t, _FreeSessionText> owned(text);
  return text;
}

// The account signed in to this session: the person, also where an administrator elevated
// the install over their shoulder. None in the services' session.
std::wstring _sessionPerson() {
  const auto name = _sessionText(WTSUserName);
  if (name.empty()) return {};
  const auto domain = _sessionText(WTSDomainName);
  return domain.empty() ? name : domain + L"\\" + name;
}

std::string _accountOf(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    return fromWide(domain) + "\\" + fromWide(name);
  }
  const auto text = sidText(sid);
  return text.empty() ? "(unknown)" : text;
}

}  // namespace

std::string channelGroup() {
  return "Kivo Users";
}

std::vector<std::string> channelPeople() {
  const auto group = toWide(channelGroup());
  LOCALGROUP_MEMBERS_INFO_0* members = nullptr;
  DWORD count = 0;
  DWORD total = 0;
  if (NetLocalGroupGetMembers(nullptr, group.c_str(), 0, reinterpret_cast<BYTE**>(&members),
                              MAX_PREFERRED_LENGTH, &count, &total, nullptr) != NERR_Success) {
    return {};
  }
  const std::unique_ptr<void, _FreeNetBuffer> owned(members);
  std::vector<std::string> people;
  for (DWORD index = 0; index < count; ++index) {
    if (auto sid = sidText(members[index].lgrmi0_sid); !sid.empty()) people.push_back(sid);
  }
  return people;
}

Error channelRefusal(HANDLE token) {
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  const std::string account = GetTokenInformation(token, TokenUser, user, sizeof user, &size)
                                  ? _accountOf(reinterpret_cast<TOKEN_USER*>(user)->User.Sid)
                                  : "(unknown)";
  return windowsChannelRefusal(account, channelGroup());
}

MaybeError allowInstallingPerson() {
  const auto group = toWide(channelGroup());
  std::wstring comment = L"Its members may use Kivo on this computer.";
  LOCALGROUP_INFO_1 info{const_cast<wchar_t*>(group.c_str()), comment.data()};
  const NET_API_STATUS made = NetLocalGroupAdd(nullptr, 1, reinterpret_cast<BYTE*>(&info), nullptr);
  if (made != NERR_Success && made != NERR_GroupExists && made != ERROR_ALIAS_EXISTS) {
    return systemError(made, channelGroup());
  }
  auto person = _sessionPerson();
  if (person.empty()) return std::nullopt;
  LOCALGROUP_MEMBERS_INFO_3 member{person.data()};
  const NET_API_STATUS added =
      NetLocalGroupAddMembers(nullptr, group.c_str(), 3, reinterpret_cast<BYTE*>(&member), 1);
  if (added != NERR_Success && added != ERROR_MEMBER_IN_ALIAS) {
    return systemError(added, channelGroup() + ": " + fromWide(person));
  }
  return std::nullopt;
}

}  // namespace kivo::platform
