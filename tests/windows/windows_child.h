#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivo::test {

using namespace std::chrono_literals;

struct ChildOutput {
  // -1 when the program could not start or outlived its limit (it is killed then).
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs a program to its end with `input` on its standard input (closed after it), in
// `folder` (the current one when empty), and gathers its standard output. The command line is
// built by the Windows quoting rules.
ChildOutput runProgram(const std::vector<std::string>& arguments, const std::string& input = {},
                       const std::filesystem::path& folder = {},
                       std::chrono::milliseconds limit = 60s);

// A program left running while the test goes on; killed with the object if it still runs.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& arguments);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool started() const { return _process != nullptr; }
  unsigned long id() const;
  bool running() const;
  // Its exit code once it ended within `limit`; -1 otherwise.
  int waitForExit(std::chrono::milliseconds limit);

 private:
  void* _process = nullptr;
};

// The installed folder of this build: kivod.exe, kivo-tunnel.exe and, with the client,
// kivo.exe with what it loads.
std::filesystem::path distFolder();
// kivod.exe and kivo-tunnel.exe beside the tunnel library's double, which only records.
std::filesystem::path doubleFolder();

// Gives `path` the access list of `sddl` ("O:BAD:PAI(...)"), and its owner when it names one,
// as an installer or a stranger may have set them; false when the system refused.
bool setSecurity(const std::filesystem::path& path, const wchar_t* sddl);
// The owner and access list of `path` as SDDL text; empty when they cannot be read.
std::string securityOf(const std::filesystem::path& path);
// A junction at `link` (a new folder) to the folder `target`; false where the system makes
// none.
bool makeJunction(const std::filesystem::path& link, const std::filesystem::path& target);

// Whether the file system keeps the owners and access lists given to files (Wine's does not:
// it makes them up from the Unix owner and mode, so every file is its user's).
bool keepsFileSecurity();

// Where no folder can be administrators' only (see above), the programs this process starts
// leave out kivod install's check of their folder while the object lives.
class ProgramsFolderCheckWaived {
 public:
  ProgramsFolderCheckWaived();
  ~ProgramsFolderCheckWaived();
  ProgramsFolderCheckWaived(const ProgramsFolderCheckWaived&) = delete;
  ProgramsFolderCheckWaived& operator=(const ProgramsFolderCheckWaived&) = delete;
};

// Owned by administrators, changed by them and the system only, read and run by users: what
// Program Files gives an installed folder.
inline constexpr wchar_t administratorsOnly[] =
    L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// A fresh folder under the temporary one, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Names the packet filter engine's double to the manager while it lives (a test build's
// manager reads the name at each change): what is placed, and each change in order. Wine's own
// engine refuses every filter, so a connect there needs it.
class RecordedFilter {
 public:
  RecordedFilter();
  ~RecordedFilter();
  RecordedFilter(const RecordedFilter&) = delete;
  RecordedFilter& operator=(const RecordedFilter&) = delete;

  // The real engine from here on.
  void stopRecording();
  // Whether the double refuses every filter from here on.
  void refuse(bool refused);
  std::vector<std::string> log() const;
  std::string placed() const;

 private:
  const TemporaryFolder _folder;
};

// Points the clients this process starts at a free port of the loopback address for their
// single instance, so that they meet no other client of the machine (Wine's sockets are the
// machine's own).
void useFreeInstancePort();
// Whether something accepts connections on that port now.
bool instancePortServed();

// Whether this runs under Wine rather than Windows.
bool underWine();

// Checks `done` every 50 ms until it holds or `limit` passes; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);

}  // namespace kivo::test
