/*
 * Tests the control channel at two levels: request lines handed directly to the handler, and real
 * exchanges over the local socket, with the accept loop on a thread of the test process. The
 * fixtures own a sandbox, so that keys, files and the socket are made in its folders. In the
 * channel tests the listener exists before the test body runs, but nobody is served until start is
 * called. Stopping closes the listener, which ends the accept loop, and then joins its thread. The
 * limits on time, line length and connections are provoked from the client side.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "daemon/control_handler.h"
#include "daemon/control_server.h"
#include "daemon/device_key.h"
#include "daemon/reply.h"
#include "daemon_support/sandbox.h"
#include "platform/control_connection.h"
#include "platform/control_listener.h"
#include "platform/system_folders.h"

namespace kivo::daemon {
namespace {

using platform::ControlConnection;
using platform::ControlListener;
using test::waitFor;
using namespace std::chrono_literals;

// For tests that need a bare socket, to leave a dead one behind or to control how the client
// connects and writes.
sockaddr_un channelAddress() {
  sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
  const auto path = platform::controlChannelPath().string();
  // Copies at most one byte less than the array holds. copy adds no NUL, so the zeroed last byte
  // is what ends the path.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// Gives the reply as text with its line end, without a socket in between.
std::string reply(std::string_view line) {
  return jsonLine(handle(line));
}

class HandleTest : public ::testing::Test {
 protected:
  test::Sandbox sandbox;
};

TEST_F(HandleTest, DecodesTheCommandAsWritten) {
  // The two errors differ: "format" is for a line that is not a JSON object or has a command of
  // the wrong type, "unknown" for a missing, null or unrecognised command. The member's name may
  // be in any case, its value must match exactly. Nesting may be eight levels deep, the outer
  // object included: seven arrays inside it pass, eight do not.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"({"error":"format"})"},
      {"\n", R"({"error":"format"})"},
      {"not json", R"({"error":"format"})"},
      {R"({"cmd":"status"} {)", R"({"error":"format"})"},
      {"[]", R"({"error":"format"})"},
      {R"("status")", R"({"error":"format"})"},
      {R"({"cmd":5})", R"({"error":"format"})"},
      {R"({"cmd":["status"]})", R"({"error":"format"})"},
      {"null", R"({"error":"unknown"})"},
      {"{}", R"({"error":"unknown"})"},
      {R"({"cmd":null})", R"({"error":"unknown"})"},
      {R"({"cmd":""})", R"({"error":"unknown"})"},
      {R"({"cmd":"Status"})", R"({"error":"unknown"})"},
      {R"({"cmd":"status "})", R"({"error":"unknown"})"},
      {R"({"cmd":"status"})", R"({"tunnel":"off"})"},
      {"{\"cmd\":\"status\"}\n", R"({"tunnel":"off"})"},
      {R"({"CMD":"status","other":[1,{"x":null}]})", R"({"tunnel":"off"})"},
      {R"({"cMd":"status"})", R"({"tunnel":"off"})"},
      {R"({"cmd":"disconnect"})", R"({"ok":true})"},
      // The parser would stop at a NUL and never see what follows it.
      {std::string(R"({"cmd":"status"})") + '\0' + R"({"cmd":"pubkey"})", R"({"error":"format"})"},
      {std::string(R"({"cmd":"status","a":")") + '\0' + R"("})", R"({"error":"format"})"},
      // Other members may nest a little, never deeply; brackets in strings do not count.
      {R"({"cmd":"status","a":[[[[[[[1]]]]]]]})", R"({"tunnel":"off"})"},
      {R"({"cmd":"status","a":[[[[[[[[1]]]]]]]]})", R"({"error":"format"})"},
      {R"({"cmd":"status","a":{"b":[{"c":[[[[{}]]]]}]}})", R"({"error":"format"})"},
      {R"({"cmd":"status","a":"[[[[[[[[[[[[{{{{{{{{{{{"})", R"({"tunnel":"off"})"},
      {R"({"cmd":"status","a":"\"[[[[[[[[[[[[[[[[[["})", R"({"tunnel":"off"})"},
      {R"({"cmd":"status"}]]]]]]]]]][[[[[[[[)", R"({"error":"format"})"},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(reply(line), expected + "\n") << line;
  }
}

TEST_F(HandleTest, ConnectWithWrongTypesIsAFormatError) {
  // Lacks dns and address6, which the cases append. Two cases name the endpoint a second time, and
  // their answers show that the later value counts.
  const std::string good =
      R"("cmd":"connect","endpoint":"nyc-1.kivo.example:51820",)"
      R"("server_pubkey":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=","address4":"10.64.12.7")";
  const std::pair<std::string, std::string> cases[] = {
      {R"(,"dns":"10.64.0.1")", R"({"error":"format"})"},
      {R"(,"dns":[1])", R"({"error":"format"})"},
      {R"(,"dns":["10.64.0.1"],"endpoint":51820)", R"({"error":"format"})"},
      {R"(,"dns":["10.64.0.1"],"Private_Key":true)", R"({"error":"format"})"},
      {R"(,"dns":[])", R"({"error":"bad dns"})"},
      {R"(,"dns":null)", R"({"error":"bad dns"})"},
      {R"(,"DNS":["10.64.0.1"],"address6":"10.64.0.2")", R"({"error":"bad address6"})"},
      {R"(,"dns":["10.64.0.1"],"endpoint":"NYC:1")", R"({"error":"bad endpoint"})"},
  };
  for (const auto& [extra, expected] : cases) {
    const std::string line = "{" + good + extra + "}";
    EXPECT_EQ(reply(line), expected + "\n") << line;
  }
  // A refused request must leave no tunnel configuration behind.
  EXPECT_FALSE(std::filesystem::exists(dataDir() / "kivo.conf"));
}

TEST_F(HandleTest, PubkeyIsTheDeviceKeysPublicHalf) {
  // The sandbox starts without a key, so this first request makes one. The last check asks again
  // and must get the same answer, which shows that the key is kept and not made anew.
  const auto first = handle(R"({"cmd":"pubkey"})");
  ASSERT_TRUE(first.contains("pubkey")) << first.dump();
  EXPECT_EQ(first["pubkey"], publicKey(deviceKey().value()).value());
  // 32 bytes in base64 take 44 characters, the final = included.
  EXPECT_EQ(first["pubkey"].get<std::string>().size(), 44u);
  EXPECT_EQ(handle(R"({"cmd":"pubkey"})"), first);
}

TEST_F(HandleTest, PlatformFailuresArriveAsTheirMessage) {
  // A file where the data folder belongs: the key cannot be made, and the reply says why.
  std::filesystem::create_directories(sandbox.programData());
  std::ofstream(sandbox.programData() / "Kivo") << "in the way";
  const auto answer = handle(R"({"cmd":"pubkey"})");
  ASSERT_TRUE(answer.contains("error")) << answer.dump();
  // The reply must name the path in the way, not just say that something failed.
  EXPECT_NE(answer["error"].get<std::string>().find("Kivo"), std::string::npos) << answer.dump();
}

// The channel served in this process by `serve`, with a deadline the test chooses.
class ControlChannelTest : public ::testing::Test {
 protected:
  // Takes the channel but serves nobody yet, so a test can look at the listener alone or choose
  // its own deadline first.
  void SetUp() override {
    auto created = ControlListener::create();
    ASSERT_TRUE(created.ok()) << created.error().message;
    listener = std::move(created).value();
  }

  void TearDown() override { stop(); }

  // Call it once per listener: assigning to a thread that is still running would end the process.
  void start(std::chrono::milliseconds deadline = connectionDeadline) {
    acceptLoop = std::thread([this, deadline] { serve(*listener, deadline); });
  }

  // May be called again, as TearDown does after a test that stopped by itself: without a listener
  // it does nothing.
  void stop() {
    if (!listener) return;
    // The order is fixed. Closing makes serve return, so the join can finish, and the listener may
    // go only after that because serve works on it by reference.
    listener->close();
    if (acceptLoop.joinable()) acceptLoop.join();
    listener.reset();
  }

  static ControlConnection dial() {
    auto connection = ControlConnection::dial(1s);
    EXPECT_TRUE(connection.ok()) << connection.error().message;
    // Turns a reply that never comes into a failed check instead of a test that hangs.
    connection.value().setDeadline(ControlConnection::Clock::now() + 20s);
    return std::move(connection).value();
  }

  static std::string exchange(const std::string& request) {
    auto connection = dial();
    connection.write(request);
    return connection.readLine(std::string::npos).bytes;
  }

  // Declared first and so destroyed last: the socket lies in the sandbox's folder, which must
  // outlive the listener.
  test::Sandbox sandbox;
  std::unique_ptr<ControlListener> listener;
  std::thread acceptLoop;
};

TEST_F(ControlChannelTest, OnlyOneListenerAndOnlyLocalUsers) {
  // The fixture still holds its listener, so this attempt must fail, with a message that says why.
  const auto second = ControlListener::create();
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().message.find("in use"), std::string::npos) << second.error().message;

  const auto path = platform::controlChannelPath();
  EXPECT_EQ(path, sandbox.runtimeFolder() / "kivo-manager");
  struct stat socketInfo {
  }, folderInfo{};
  ASSERT_EQ(stat(path.c_str(), &socketInfo), 0);
  ASSERT_EQ(stat(path.parent_path().c_str(), &folderInfo), 0);
  EXPECT_TRUE(S_ISSOCK(socketInfo.st_mode));
  // Any local user may connect, but the folder's 0755 lets only its owner put another socket in
  // this place.
  EXPECT_EQ(socketInfo.st_mode & 07777, 0666u);
  EXPECT_EQ(folderInfo.st_mode & 07777, 0755u);
  EXPECT_EQ(folderInfo.st_uid, geteuid());

  // Closed, the channel is gone for clients and free for the next listener.
  stop();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(ControlConnection::dial(1s).ok());
  EXPECT_TRUE(ControlListener::create().ok());
}

TEST_F(ControlChannelTest, ASocketLeftByADeadListenerIsReplaced) {
  // Releases the fixture's own listener, or the bind below would find the path taken.
  stop();
  // What a killed service leaves: the socket file, with nobody listening or holding the lock.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const auto address = channelAddress();
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Closing a bound socket does not remove its file, so the path exists while a dial is refused.
  close(fd);
  EXPECT_FALSE(ControlConnection::dial(1s).ok());

  auto created = ControlListener::create();
  ASSERT_TRUE(created.ok()) << created.error().message;
  listener = std::move(created).value();
  start();
  EXPECT_EQ(exchange("{\"cmd\":\"status\"}\n"), "{\"tunnel\":\"off\"}\n");
}

TEST_F(ControlChannelTest, ServesOneLinePerConnection) {
  start();
  EXPECT_EQ(exchange("{\"CMD\":\"status\"}\n"), "{\"tunnel\":\"off\"}\n");
  // Only the first line counts; whatever follows it is never read as a request.
  EXPECT_EQ(exchange("{\"cmd\":\"nope\"}\n{\"cmd\":\"status\"}\n"), "{\"error\":\"unknown\"}\n");
  // A line of tens of KiB arrives whole, over many reads.
  const std::string padding(40 * 1024, 'x');
  EXPECT_EQ(exchange(R"({"pad":")" + padding + R"(","cmd":"status"})" + "\n"),
            "{\"tunnel\":\"off\"}\n");
}

TEST_F(ControlChannelTest, ALineWithoutLfIsServedWhenTheClientStopsWriting) {
  start();
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = channelAddress();
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string request = R"({"cmd":"status"})";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  // Ends only the sending half, which the service sees as the end of input. The other half stays
  // open for the reply.
  shutdown(fd, SHUT_WR);
  ControlConnection connection(fd);
  connection.setDeadline(ControlConnection::Clock::now() + 10s);
  EXPECT_EQ(connection.readLine(std::string::npos).bytes, "{\"tunnel\":\"off\"}\n");
}

TEST_F(ControlChannelTest, ALineOverTheBoundIsAFormatError) {
  start();
  auto connection = dial();
  // The service stops reading at the bound, so the rest of the write may fail.
  const std::string line(requestLineLimit + 100'000, ' ');
  connection.write(line);
  EXPECT_EQ(connection.readLine(std::string::npos).bytes, "{\"error\":\"format\"}\n");
}

TEST_F(ControlChannelTest, SilentClientsAreDroppedAtTheDeadline) {
  start(300ms);
  auto silent = dial();
  // Meanwhile others are served at once.
  const auto begin = ControlConnection::Clock::now();
  EXPECT_EQ(exchange("{\"cmd\":\"status\"}\n"), "{\"tunnel\":\"off\"}\n");
  // Less than the 300 ms deadline, so this client cannot have been waiting for the silent one to
  // be dropped.
  EXPECT_LT(ControlConnection::Clock::now() - begin, 250ms);

  EXPECT_EQ(silent.readLine(std::string::npos).bytes, "");
  const auto waited = ControlConnection::Clock::now() - begin;
  // The silent client connected before begin was taken, so its 300 ms may have started a little
  // earlier. The lower bound leaves room for that.
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 5s);

  // Bytes that came before the deadline are carried out as the request, but the deadline
  // has passed for the reply too.
  auto slow = dial();
  slow.write(R"({"cmd":"pubkey"})");
  EXPECT_EQ(slow.readLine(std::string::npos).bytes, "");
  // With no reply to go by, the key file is the proof that the request was carried out.
  EXPECT_TRUE(waitFor([] { return std::filesystem::exists(dataDir() / "device.key"); }, 5s));
}

TEST_F(ControlChannelTest, ClientsAreServedSideBySideUpToTheLimit) {
  start();
  std::vector<ControlConnection> waiting;
  // These clients send nothing, so each keeps its slot until it writes or the deadline passes.
  for (int i = 0; i < connectionLimit - 1; ++i) waiting.push_back(dial());
  // One slot is left: the callers that come take it in turn, none is kept waiting for long.
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < 20; ++i) {
    // The async policy gives each caller a thread. A deferred one would run only inside get, one
    // after another, and would not compete for the slot.
    answers.push_back(
        std::async(std::launch::async, [] { return exchange("{\"cmd\":\"status\"}\n"); }));
  }
  for (auto& answer : answers) EXPECT_EQ(answer.get(), "{\"tunnel\":\"off\"}\n");

  // With every slot taken, the next caller waits until one comes free.
  waiting.push_back(dial());
  auto queued = std::async(std::launch::async, [] { return exchange("{\"cmd\":\"status\"}\n"); });
  // Still waiting after 300 ms means that the caller is held back, not refused.
  EXPECT_EQ(queued.wait_for(300ms), std::future_status::timeout);
  // A connection carries one request, so this answer ends it and hands its slot to the queued
  // caller.
  waiting.front().write("{\"cmd\":\"x\"}\n");
  EXPECT_EQ(waiting.front().readLine(std::string::npos).bytes, "{\"error\":\"unknown\"}\n");
  EXPECT_EQ(queued.get(), "{\"tunnel\":\"off\"}\n");
  for (auto& connection : waiting) connection.write("{\"cmd\":\"x\"}\n");
  // Starts at 1 because the first connection has already had its reply.
  for (size_t i = 1; i < waiting.size(); ++i) {
    EXPECT_EQ(waiting[i].readLine(std::string::npos).bytes, "{\"error\":\"unknown\"}\n");
  }
}

// Counts the threads of the whole test process, which include those of the service because it runs
// in the same process. 8 is the length of "Threads:".
int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST_F(ControlChannelTest, ManyIdleCallersCostAFixedNumberOfThreads) {
  start();
  // Taken after start, so the accept loop is already counted and only the connection threads add
  // to it.
  const int before = threadCount();
  // Connected but silent: each one served would hold a thread until the deadline.
  std::vector<int> idle;
  const auto address = channelAddress();
  for (int i = 0; i < 300; ++i) {
    // Without blocking, connect fails at once when the queue of waiting connections is full. The
    // loop then stops with the callers it has.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    idle.push_back(fd);
  }
  EXPECT_GE(idle.size(), size_t(connectionLimit));
  // First waits for the slots to fill, then gives surplus threads 200 ms to appear before the
  // upper bound is checked. Checked at once, the bound could pass too early.
  EXPECT_TRUE(waitFor([&] { return threadCount() >= before + connectionLimit; }, 5s));
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(threadCount(), before + connectionLimit);
  for (int fd : idle) close(fd);
  // Closed callers free their slots: the channel serves again.
  EXPECT_EQ(exchange("{\"cmd\":\"status\"}\n"), "{\"tunnel\":\"off\"}\n");
}

}  // namespace
}  // namespace kivo::daemon
