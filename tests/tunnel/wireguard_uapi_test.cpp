/*
 * Checks the client side of WireGuard's userspace control protocol: lines of key=value over a Unix
 * socket, closed by an empty line, with an errno line in the answer. A ScriptedDevice reads the
 * request to its end on a thread and then sends a canned answer, so parsing, size limit and time
 * limit can be tried without a real device.
 */
#include "tunnel_lib/wireguard_uapi.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "daemon_support/sandbox.h"

namespace kivo::tunnel {
namespace {

using namespace std::chrono_literals;

// A device's control socket that answers every connection with `answer` (after reading the
// request), then closes; it records the last request.
class ScriptedDevice {
 public:
  // The socket already listens when the constructor returns, so a client can connect at once, even
  // before the thread reaches accept().
  ScriptedDevice(std::filesystem::path path, std::string answer)
      : _path(std::move(path)), _answer(std::move(answer)) {
    _listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, _path.c_str(), sizeof address.sun_path - 1);
    bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(_listener, 4);
    _thread = std::thread([this] {
      // Takes a single connection, so each exchange needs a new device.
      const int client = accept(_listener, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      // A stream may deliver the request in pieces; they are gathered until the empty line.
      while (_request.find("\n\n") == std::string::npos) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        _request.append(buffer, static_cast<size_t>(n));
      }
      // send() may take less than it is offered. MSG_NOSIGNAL turns a client that hangs up early
      // into an error return, where SIGPIPE would end the test program.
      for (size_t sent = 0; sent < _answer.size();) {
        const ssize_t n = send(client, _answer.data() + sent, _answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      if (_holdOpen) std::this_thread::sleep_for(6s);
      close(client);
    });
  }
  ~ScriptedDevice() {
    // On Linux this wakes a blocked accept(), so the join ends even if no client came. The close
    // waits for the join because the thread uses the descriptor.
    shutdown(_listener, SHUT_RDWR);
    _thread.join();
    close(_listener);
  }
  // Call it before a client connects: the thread reads the flag after answering.
  void holdOpen() { _holdOpen = true; }
  const std::string& request() const { return _request; }

 private:
  std::filesystem::path _path;
  std::string _answer;
  std::string _request;
  bool _holdOpen = false;
  int _listener = -1;
  std::thread _thread;
};

TEST(WireguardUapi, KeysInLowerCaseHex) {
  std::array<uint8_t, 32> key{};
  key[0] = 0xAB;
  key[31] = 0x0F;
  // 0xAB gives "ab", the 30 zero bytes give 60 zeros, and 0x0F keeps its leading zero: 64
  // characters.
  EXPECT_EQ(keyHex(key), "ab" + std::string(60, '0') + "0f");
  EXPECT_EQ(uapiSocketPath("kivo1234"), "/var/run/wireguard/kivo1234.sock");
}

TEST(WireguardUapi, SetSendsOneOperationAndReadsTheErrno) {
  test::Sandbox sandbox;
  const auto path = sandbox.root() / "device.sock";
  ScriptedDevice device(path, "errno=0\n\n");
  EXPECT_FALSE(uapiSet(path, "fwmark=27510\n"));
  // uapiSet adds the set=1 line and the closing empty line; the caller passes only the lines
  // between.
  EXPECT_EQ(device.request(), "set=1\nfwmark=27510\n\n");
}

TEST(WireguardUapi, AnswersNoFriendlyDeviceGivesAreFailures) {
  test::Sandbox sandbox;
  // "errno=0\n" reports success but lacks the empty line, so it counts as cut off. The endless
  // answer is 2 MiB without a line end.
  const struct {
    const char* what;
    std::string answer;
    const char* error;
  } cases[] = {
      {"a refusal", "errno=22\n\n", "errno 22"},
      {"no errno", "private_key=00\n\n", "no errno"},
      {"an errno inside a line", "x_errno=0\n\n", "no errno"},
      {"closed before the end", "errno=0\n", "closed"},
      {"silence", "", "closed"},
      {"an endless answer", std::string(2 << 20, 'a'), "too long"},
  };
  for (const auto& c : cases) {
    const auto path = sandbox.root() / "device.sock";
    // Closing a Unix socket leaves its file behind, and bind() fails on an existing path.
    std::filesystem::remove(path);
    ScriptedDevice device(path, c.answer);
    const auto error = uapiSet(path, "fwmark=1\n");
    ASSERT_TRUE(error) << c.what;
    EXPECT_NE(error->message.find(c.error), std::string::npos) << c.what << ": " << error->message;
  }
  EXPECT_TRUE(uapiSet(sandbox.root() / "nobody.sock", "fwmark=1\n"));
}

TEST(WireguardUapi, ADeviceThatNeverFinishesTimesOut) {
  test::Sandbox sandbox;
  const auto path = sandbox.root() / "device.sock";
  ScriptedDevice device(path, "errno=0\n");
  device.holdOpen();
  const auto start = std::chrono::steady_clock::now();
  const auto answer = uapiGet(path);
  EXPECT_FALSE(answer.ok());
  // The device closes after 6 s, so a shorter time shows that the client's own limit ended the
  // call.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST(WireguardUapi, GetGivesTheLinesWithoutTheErrno) {
  test::Sandbox sandbox;
  const auto path = sandbox.root() / "device.sock";
  ScriptedDevice device(path, "listen_port=51820\nfwmark=27510\nerrno=0\n\n");
  const auto answer = uapiGet(path);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value(), "listen_port=51820\nfwmark=27510\n");
  EXPECT_EQ(device.request(), "get=1\n\n");
}

}  // namespace
}  // namespace kivo::tunnel
