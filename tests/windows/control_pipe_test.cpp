// The control channel's named pipe: its security, the first-instance rule, the dialer's
// waiting and per-connection deadlines, against real pipes of this Wine prefix.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/channel_people_win.h"
#include "platform/control_connection.h"
#include "platform/control_listener.h"
#include "platform/system_folders.h"
#include "platform/windows_api_win.h"
// After windows.h, which defines the types they use.
#include <aclapi.h>
#include <sddl.h>

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::unique_ptr<ControlListener> makeListener() {
  auto listener = ControlListener::create();
  EXPECT_TRUE(listener.ok()) << (listener.ok() ? "" : listener.error().message);
  return listener.ok() ? std::move(listener).value() : nullptr;
}

TEST(ControlPipeTest, NameAndSecurityDescriptorAreTheService) {
  EXPECT_EQ(controlChannelPath().wstring(), L"\\\\.\\pipe\\kivo-manager");
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  auto client = ControlConnection::dial(1s);
  ASSERT_TRUE(client.ok());
  // Accepting makes the next instance, for a handle of our own that may read the access list.
  auto served = listener->accept();
  ASSERT_TRUE(served.ok());

  UniqueHandle pipe(CreateFileW(controlChannelPath().c_str(), READ_CONTROL, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(pipe) << lastError().message;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL acl = nullptr;
  ASSERT_EQ(GetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor),
            ERROR_SUCCESS);
  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
  const std::string sddl = fromWide(text);
  LocalFree(text);
  // The system and administrators in full; the channel group's people read and write, but
  // cannot serve instances of the name themselves; nobody else, people logged on included.
  const auto people = channelPeople();
  ASSERT_EQ(acl->AceCount, 2 + people.size()) << sddl;
  for (WORD index = 0; index < acl->AceCount; ++index) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, index, reinterpret_cast<void**>(&ace)));
    EXPECT_FALSE(IsWellKnownSid(&ace->SidStart, WinInteractiveSid)) << sddl;
    if (index < 2) continue;
    EXPECT_EQ(ace->Mask & (FILE_READ_DATA | FILE_WRITE_DATA), FILE_READ_DATA | FILE_WRITE_DATA);
    EXPECT_EQ(ace->Mask & (FILE_CREATE_PIPE_INSTANCE | GENERIC_WRITE | GENERIC_ALL), 0u) << sddl;
  }
  LocalFree(descriptor);
  // The system may spell the generic rights out; the grantees and their order are fixed.
  EXPECT_TRUE(sddl.starts_with("D:P(A;;")) << sddl;
  EXPECT_NE(sddl.find(";;;SY)"), std::string::npos) << sddl;
  EXPECT_LT(sddl.find(";;;SY)"), sddl.find(";;;BA)")) << sddl;
}

TEST(ControlPipeTest, OnlyTheFirstListenerOfTheNameIsCreated) {
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  auto second = ControlListener::create();
  EXPECT_FALSE(second.ok());

  // Another process's pipe of that name blocks it just as well.
  listener.reset();
  UniqueHandle stranger(CreateNamedPipeW(controlChannelPath().c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
  ASSERT_TRUE(stranger);
  EXPECT_FALSE(ControlListener::create().ok());
  stranger.reset();
  EXPECT_TRUE(ControlListener::create().ok());
}

TEST(ControlPipeTest, ARequestAndItsReplyCrossWhole) {
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  const std::string longLine = std::string(20000, 'x') + "\n";
  auto served = std::async(std::launch::async, [&] {
    auto connection = listener->accept();
    if (!connection.ok()) return std::string("accept failed");
    connection.value().setDeadline(Clock::now() + 5s);
    const auto line = connection.value().readLine(std::string::npos);
    connection.value().write("{\"ok\":true}\n");
    return line.bytes;
  });
  auto client = ControlConnection::dial(1s);
  ASSERT_TRUE(client.ok()) << client.error().message;
  client.value().setDeadline(Clock::now() + 5s);
  ASSERT_FALSE(client.value().write(longLine));
  EXPECT_EQ(client.value().readLine(std::string::npos).bytes, "{\"ok\":true}\n");
  EXPECT_EQ(served.get(), longLine);
  // Then the service has closed its end.
  std::array<char, 16> rest{};
  auto end = client.value().read(rest);
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(end.value(), 0u);
}

// A caller that opens the waiting instance and closes it before the accept, as any logged-on
// user may: the instance must serve the next client, not refuse all of them from then on.
TEST(ControlPipeTest, AClientGoneBeforeTheAcceptLeavesTheNextOneServed) {
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  ASSERT_TRUE(ControlConnection::dial(1s).ok());  // and closed at once
  auto served = std::async(std::launch::async, [&] {
    auto connection = listener->accept();
    if (!connection.ok()) return std::string("accept failed: ") + connection.error().message;
    connection.value().setDeadline(Clock::now() + 5s);
    const auto line = connection.value().readLine(100);
    connection.value().write("{\"ok\":true}\n");
    return line.bytes;
  });
  auto client = ControlConnection::dial(3s);
  if (!client.ok()) listener->close();
  ASSERT_TRUE(client.ok()) << client.error().message;
  client.value().setDeadline(Clock::now() + 5s);
  ASSERT_FALSE(client.value().write("{\"cmd\":\"status\"}\n"));
  EXPECT_EQ(client.value().readLine(100).bytes, "{\"ok\":true}\n");
  ASSERT_EQ(served.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(served.get(), "{\"cmd\":\"status\"}\n");
}

TEST(ControlPipeTest, TwoClientsAreServedAtOnce) {
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  auto first = ControlConnection::dial(1s);
  auto a = listener->accept();
  auto second = ControlConnection::dial(1s);
  auto b = listener->accept();
  ASSERT_TRUE(first.ok() && second.ok() && a.ok() && b.ok());
  for (auto* connection : {&first.value(), &second.value(), &a.value(), &b.value()}) {
    connection->setDeadline(Clock::now() + 5s);
  }
  // The second is answered while the first still waits: neither waits for the other.
  auto toSecond = std::async(std::launch::async, [&] { return !b.value().write("b\n"); });
  EXPECT_EQ(second.value().readLine(100).bytes, "b\n");
  auto toFirst = std::async(std::launch::async, [&] { return !a.value().write("a\n"); });
  EXPECT_EQ(first.value().readLine(100).bytes, "a\n");
  EXPECT_TRUE(toSecond.get() && toFirst.get());
}

TEST(ControlPipeTest, ASilentClientIsDroppedAtTheDeadline) {
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  auto client = ControlConnection::dial(1s);
  ASSERT_TRUE(client.ok());
  auto connection = listener->accept();
  ASSERT_TRUE(connection.ok());
  const auto start = Clock::now();
  connection.value().setDeadline(start + 300ms);
  EXPECT_TRUE(connection.value().readLine(8192).bytes.empty());
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 3s);
}

// The waiting instance's access list is looked at again every few seconds: the wait goes on
// through that, and a client that comes later is served.
TEST(ControlPipeTest, AnAcceptWaitingLongServesTheClientThatComes) {
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  auto served = std::async(std::launch::async, [&] {
    auto connection = listener->accept();
    if (!connection.ok()) return std::string("accept failed: ") + connection.error().message;
    connection.value().setDeadline(Clock::now() + 5s);
    return connection.value().readLine(100).bytes;
  });
  ASSERT_EQ(served.wait_for(6s), std::future_status::timeout);
  auto client = ControlConnection::dial(1s);
  ASSERT_TRUE(client.ok()) << client.error().message;
  client.value().setDeadline(Clock::now() + 5s);
  EXPECT_FALSE(client.value().write("ping\n"));
  EXPECT_EQ(served.get(), "ping\n");
}

TEST(ControlPipeTest, ClosingEndsAWaitingAccept) {
  auto listener = makeListener();
  ASSERT_TRUE(listener);
  auto accepted = std::async(std::launch::async, [&] { return listener->accept().ok(); });
  std::this_thread::sleep_for(100ms);
  listener->close();
  ASSERT_EQ(accepted.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(accepted.get());
  EXPECT_FALSE(listener->accept().ok());
}

TEST(ControlPipeTest, DialFailsAtOnceWithoutAListener) {
  const auto start = Clock::now();
  auto client = ControlConnection::dial(4s);
  EXPECT_FALSE(client.ok());
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST(ControlPipeTest, DialWaitsWhileEveryInstanceIsBusy) {
  // A pipe of one instance, taken by a first client.
  UniqueHandle only(CreateNamedPipeW(controlChannelPath().c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
  ASSERT_TRUE(only);
  auto first = ControlConnection::dial(1s);
  ASSERT_TRUE(first.ok());

  auto start = Clock::now();
  EXPECT_FALSE(ControlConnection::dial(300ms).ok());
  EXPECT_GE(Clock::now() - start, 250ms);

  // The instance comes free while the dialer waits.
  auto freed = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(200ms);
    DisconnectNamedPipe(only.get());
    ConnectNamedPipe(only.get(), nullptr);
  });
  start = Clock::now();
  auto second = ControlConnection::dial(3s);
  EXPECT_TRUE(second.ok());
  EXPECT_GE(Clock::now() - start, 150ms);
  freed.get();
}

}  // namespace
}  // namespace kivo::platform
