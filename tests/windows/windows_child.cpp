/*
 * Helpers for tests that drive real Windows programs: they start children and collect their
 * output, prepare ports, environment and registry values for them, and build or inspect folders,
 * access lists and junctions. Settings made through environment variables reach a child because it
 * inherits this process's environment, so they must be in place before the child starts. Several
 * classes undo their effect in the destructor, which ties a setting or a folder to the scope of
 * the test.
 */
#include "windows_child.h"

#include <windows.h>
#include <winsock2.h>

#include <cwchar>
#include <random>
#include <sstream>
#include <thread>

#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"
// After windows.h, which defines the types it uses.
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstring>

namespace kivo::test {

using platform::UniqueHandle;

// Three threads serve the child's pipes while this one waits for it to end. Doing it in turn could
// deadlock: a child blocked on a full output pipe stops reading its input, and the other way
// round.
ChildOutput runProgram(const std::vector<std::string>& arguments, const std::string& input,
                       const std::filesystem::path& folder, std::chrono::milliseconds limit) {
  // What stopped a program from starting, for the test's message.
  const auto notStarted = [](const char* step) {
    ChildOutput failed;
    failed.errors = std::string(step) + " failed: error " + std::to_string(GetLastError());
    return failed;
  };
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readOut, writeOut, readIn, writeIn, readErr, writeErr;
  if (!CreatePipe(&readOut, &writeOut, &inherit, 0)) return notStarted("CreatePipe");
  if (!CreatePipe(&readIn, &writeIn, &inherit, 0)) return notStarted("CreatePipe");
  if (!CreatePipe(&readErr, &writeErr, &inherit, 0)) return notStarted("CreatePipe");
  UniqueHandle ourOut(readOut), theirOut(writeOut), theirIn(readIn), ourIn(writeIn),
      ourErr(readErr), theirErr(writeErr);
  // Our ends must not be inherited. A child holding a copy of the write end of its own input would
  // never see that input end.
  for (HANDLE ours : {readOut, writeIn, readErr})
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readIn;
  startup.hStdOutput = writeOut;
  startup.hStdError = writeErr;
  // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
  // changed.
  std::wstring commandLine = platform::toWide(platform::joinCommandLine(arguments));
  const std::wstring program = platform::toWide(arguments.front());
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return notStarted("CreateProcessW");
  }
  UniqueHandle processHandle(process.hProcess), thread(process.hThread);
  // The child has its own copies now. Were ours left open, the readers below would wait forever,
  // since a pipe ends only when its last write handle closes.
  theirOut.reset();
  theirIn.reset();
  theirErr.reset();

  // The thread takes the handle over and closes it after writing, which is how the child sees the
  // end of its input, also when there is none to send.
  std::thread feeder([&, pipe = ourIn.release()] {
    DWORD wrote = 0;
    if (!input.empty()) WriteFile(pipe, input.data(), input.size(), &wrote, nullptr);
    CloseHandle(pipe);
  });
  ChildOutput result;
  const auto drain = [](HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
      into.append(buffer, got);
  };
  std::thread reader([&] { drain(ourOut.get(), result.output); });
  std::thread errorReader([&] { drain(ourErr.get(), result.errors); });
  const bool ended =
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 255);
  // Termination is asynchronous, so this waits until the process is really gone; its pipe handles
  // are closed by then.
  WaitForSingleObject(process.hProcess, INFINITE);
  feeder.join();
  reader.join();
  errorReader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // A child stopped at the limit reports -1, not the 255 it was terminated with.
  result.exitCode = ended ? static_cast<int>(code) : -1;
  return result;
}

// When the start fails the constructor just returns; the other methods test the handle, so id()
// then gives 0 and waitForExit() -1.
StartedProgram::StartedProgram(const std::vector<std::string>& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring commandLine = platform::toWide(platform::joinCommandLine(arguments));
  const std::wstring program = platform::toWide(arguments.front());
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return;
  }
  CloseHandle(process.hThread);
  _process = process.hProcess;
}

// Ends a program that is still running and gives it up to ten seconds to go, so that files it held
// open can be removed afterwards.
StartedProgram::~StartedProgram() {
  if (!_process) return;
  if (running()) {
    TerminateProcess(_process, 255);
    WaitForSingleObject(_process, 10000);
  }
  CloseHandle(_process);
}

unsigned long StartedProgram::id() const {
  return _process ? GetProcessId(_process) : 0;
}

// A wait of zero returns at once: a timeout means the process has not ended.
bool StartedProgram::running() const {
  return _process && WaitForSingleObject(_process, 0) == WAIT_TIMEOUT;
}

// Gives -1 when the limit passes, and leaves the program running; the caller may wait again.
int StartedProgram::waitForExit(std::chrono::milliseconds limit) {
  if (!_process ||
      WaitForSingleObject(_process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(_process, &code);
  return static_cast<int>(code);
}

std::filesystem::path distFolder() {
  return KIVO_DIST_WINDOWS_PATH;
}

std::filesystem::path doubleFolder() {
  return KIVO_DOUBLE_WINDOWS_PATH;
}

namespace {

// What `use` makes of a new TCP socket and the loopback address at `port`.
template <typename Use>
auto _withLoopbackSocket(u_short port, Use use) {
  // Winsock counts startups, so each call here is paired with its own cleanup. The answer is taken
  // before the socket closes.
  WSADATA winsock{};
  WSAStartup(MAKEWORD(2, 2), &winsock);
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const auto answer = use(probe, address);
  closesocket(probe);
  WSACleanup();
  return answer;
}

}  // namespace

// Binding to port 0 lets the system choose a free port, and getsockname tells which. The socket is
// closed again before the number is published, leaving the port for the program under test. On
// failure the variable stays as it was.
void useFreeInstancePort() {
  const u_short port = _withLoopbackSocket(0, [](SOCKET probe, sockaddr_in address) {
    int size = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    return bound ? ntohs(address.sin_port) : u_short{0};
  });
  if (port != 0) SetEnvironmentVariableW(L"KIVO_INSTANCE_PORT", std::to_wstring(port).c_str());
}

// Answers by connecting, so whatever listens on the port receives a short connection.
bool instancePortServed() {
  wchar_t port[16]{};
  if (!GetEnvironmentVariableW(L"KIVO_INSTANCE_PORT", port, 16)) return false;
  return _withLoopbackSocket(
      static_cast<u_short>(std::wcstoul(port, nullptr, 10)), [](SOCKET probe, sockaddr_in address) {
        return connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      });
}

bool setSecurity(const std::filesystem::path& path, const wchar_t* sddl) {
  const platform::SecurityDescriptor descriptor(sddl);
  if (!descriptor) return false;
  // The owner is changed only if the text names one. The protected flag keeps the parent folder's
  // entries from being merged into the list.
  const SECURITY_INFORMATION parts = (descriptor.owner() ? OWNER_SECURITY_INFORMATION : 0) |
                                     DACL_SECURITY_INFORMATION |
                                     PROTECTED_DACL_SECURITY_INFORMATION;
  return SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, parts,
                               descriptor.owner(), nullptr, descriptor.dacl(),
                               nullptr) == ERROR_SUCCESS;
}

// Gives an empty text on failure. Both the descriptor and its text form are allocated by the
// system and freed with LocalFree.
std::string securityOf(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, parts, nullptr, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t* text = nullptr;
  std::string sddl;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                           &text, nullptr)) {
    sddl = platform::fromWide(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

// Found out by trial on a temporary folder: set an owner and list, then see whether the owner
// reads back. The first call does this and later ones reuse its answer.
bool keepsFileSecurity() {
  static const bool keeps = [] {
    const TemporaryFolder probe;
    return setSecurity(probe.path(), administratorsOnly) &&
           securityOf(probe.path()).starts_with("O:BA");
  }();
  return keeps;
}

namespace {

void _nameFilterDouble(const std::filesystem::path& log) {
  // The byte count of a REG_SZ value includes the closing null: 3 characters are stored as 8
  // bytes. An empty path stores an empty text.
  const std::wstring text = log.wstring();
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kivo\\Tests", L"FilterDouble", REG_SZ,
                  text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::string _textOf(const std::filesystem::path& file) {
  const auto text = platform::readFile(file);
  return text.ok() ? text.value() : "";
}

}  // namespace

// The registry value is shared by the whole machine, so a second live object would redirect the
// first one's recording to its own folder.
RecordedFilter::RecordedFilter() {
  _nameFilterDouble(_folder.path() / "filter.log");
}

// Runs before the folder member is destroyed, so the registry stops naming the log before its
// folder goes.
RecordedFilter::~RecordedFilter() {
  stopRecording();
}

void RecordedFilter::stopRecording() {
  _nameFilterDouble({});
}

// The marker file's presence carries the state; its content is empty. Removing one that is not
// there is no failure.
void RecordedFilter::refuse(bool refused) {
  const auto marker = _folder.path() / "filter.refuse";
  if (refused) {
    platform::writePrivateFile(marker, "");
  } else {
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
  }
}

// A log not yet written gives no lines, the same as an empty one.
std::vector<std::string> RecordedFilter::log() const {
  std::vector<std::string> lines;
  std::istringstream stream(_textOf(_folder.path() / "filter.log"));
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string RecordedFilter::placed() const {
  return _textOf(_folder.path() / "filter.state");
}

// Sets the variable only where files keep no access lists; elsewhere the check stays in force.
// Programs must be started while this object lives to inherit it.
ProgramsFolderCheckWaived::ProgramsFolderCheckWaived() {
  if (!keepsFileSecurity()) SetEnvironmentVariableW(L"KIVO_UNCHECKED_PROGRAMS_FOLDER", L"1");
}

ProgramsFolderCheckWaived::~ProgramsFolderCheckWaived() {
  SetEnvironmentVariableW(L"KIVO_UNCHECKED_PROGRAMS_FOLDER", nullptr);
}

// A junction is reparse data on an existing empty directory, so that is made first. Opening a
// directory takes the backup flag, and the other flag opens the link itself instead of its target.
bool makeJunction(const std::filesystem::path& link, const std::filesystem::path& target) {
  std::filesystem::create_directory(link);
  UniqueHandle handle(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  if (!handle) return false;
  // A mount point's reparse data: the NT path to substitute, then the one to print.
  const std::wstring substitute = L"\\??\\" + target.wstring();
  const std::wstring print = target.wstring();
  const auto bytes = [](const std::wstring& text) {
    return static_cast<WORD>(text.size() * sizeof(wchar_t));
  };
  // Both paths are followed by a null that their own lengths leave out. For the target "C:\t" the
  // substitute takes 16 bytes and the print name 8, so pathBytes is 28, dataBytes 36 and the
  // buffer 44.
  const WORD pathBytes = bytes(substitute) + sizeof(wchar_t) + bytes(print) + sizeof(wchar_t);
  const WORD dataBytes = 4 * sizeof(WORD) + pathBytes;
  std::vector<BYTE> buffer(8 + dataBytes);
  const auto put = [&](size_t at, const void* data, size_t size) {
    std::memcpy(buffer.data() + at, data, size);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  // The data length excludes the 8 bytes of tag, length and reserved word. Offsets count from the
  // start of the path area, so in the example the print name is at 18, which is byte 34 of the
  // buffer. The zero-filled buffer supplies the nulls.
  const WORD fields[] = {
      dataBytes,   0, 0, bytes(substitute), static_cast<WORD>(bytes(substitute) + sizeof(wchar_t)),
      bytes(print)};
  put(0, &tag, sizeof tag);
  put(4, fields, sizeof fields);
  put(16, substitute.c_str(), bytes(substitute));
  put(16 + bytes(substitute) + sizeof(wchar_t), print.c_str(), bytes(print));
  DWORD returned = 0;
  return DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                         static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
}

TemporaryFolder::TemporaryFolder() {
  std::random_device random;
  _path = std::filesystem::temp_directory_path() / ("kivo-test-" + std::to_string(random()));
  std::filesystem::create_directories(_path);
}

TemporaryFolder::~TemporaryFolder() {
  // Taking the error code keeps the destructor from throwing, for instance when a file inside is
  // still open; what cannot be removed stays behind.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

bool underWine() {
  // Wine's ntdll exports this function and Windows' own does not. The library is loaded in every
  // process, so its handle is simply looked up.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The condition is tested before the clock, so it gets at least one try even with a limit of zero.
// With 120 ms and a quick condition, the tries come at about 0, 50, 100 and 150 ms, the last one
// past the limit.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace kivo::test
