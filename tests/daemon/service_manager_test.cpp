/*
 * Runs a service manager against real child processes: a record is created for a fake service
 * program, the service is started, stopped, killed or deleted, and the reported status is compared
 * with what should hold. Each test has its own sandbox and its own manager, opened in SetUp().
 * start(), stop() and remove() return an error that tests as true on failure, so ASSERT_FALSE
 * around them means success. Start and stop return before the change is complete, so tests look at
 * the pending state at once and then poll with reaches() for the final one.
 */
#include "platform/service_manager.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>

#include "daemon_support/child_process.h"
#include "daemon_support/sandbox.h"
#include "platform/command_line.h"

namespace kivo::platform {
namespace {

using test::waitFor;
using namespace std::chrono_literals;

class ServiceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = openServiceManager();
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    manager = std::move(opened).value();
  }

  // Delays and exit code travel as arguments after the name: record("Fake$life", 600, 600, 7) runs
  // the fake program with "Fake$life 600 600 7".
  static ServiceRecord record(const std::string& name, int startDelayMs = 0, int stopDelayMs = 0,
                              int exitCode = 0) {
    return {
        .name = name,
        .displayName = "Fake " + name,
        .description = "A service of the tests.",
        .startType = StartType::demand,
        .dependencies = {"Nsi", "TcpIp"},
        .sidType = SidType::unrestricted,
        .commandLine = joinCommandLine({FAKE_SERVICE, name, std::to_string(startDelayMs),
                                        std::to_string(stopDelayMs), std::to_string(exitCode)})};
  }

  // A refused record fails the test but returns null instead of stopping it, so a caller can
  // assert on the pointer before using it.
  std::unique_ptr<Service> create(const ServiceRecord& r) {
    auto service = manager->createService(r);
    EXPECT_TRUE(service.ok()) << service.error().message;
    return service.ok() ? std::move(service).value() : nullptr;
  }

  // A failed query reads as paused, a state that no test here expects, so it cannot pass for a
  // real answer.
  static ServiceState stateOf(Service& service) {
    auto status = service.status();
    return status.ok() ? status.value().state : ServiceState::paused;
  }

  static bool reaches(Service& service, ServiceState state, std::chrono::milliseconds limit = 10s) {
    return waitFor([&] { return stateOf(service) == state; }, limit);
  }

  // Declared before the manager, so it is built first and destroyed last.
  test::Sandbox sandbox;
  std::unique_ptr<ServiceManager> manager;
};

TEST_F(ServiceManagerTest, KeepsRecordsAndRefusesNamesInUse) {
  const auto r = record("Fake$one");
  auto service = create(r);
  ASSERT_TRUE(service);
  EXPECT_EQ(service->record().value(), r);
  EXPECT_EQ(stateOf(*service), ServiceState::stopped);
  EXPECT_EQ(std::filesystem::status(sandbox.stateFolder()).permissions(),
            std::filesystem::perms::owner_all)
      << "records name programs that run as root";

  // Differs from the first name in case only: names are compared without regard to case.
  const auto again = manager->createService(record("FAKE$ONE"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "The specified service already exists.");

  auto opened = manager->openService("fake$one");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened.value()->stop()) << "a stopped service takes no stop";
  // The service is stopped, so removal takes effect at once, although two handles to it are still
  // held.
  ASSERT_FALSE(opened.value()->remove());
  EXPECT_FALSE(manager->openService("Fake$one").ok());
  EXPECT_EQ(manager->openService("Fake$two").error().message,
            "The specified service does not exist as an installed service.");
  EXPECT_FALSE(manager->createService(record("../escape")).ok());
}

TEST_F(ServiceManagerTest, RunsAServiceThroughItsStates) {
  // The 600 ms delays keep startPending and stopPending in place long enough for the checks that
  // follow start() and stop() without waiting.
  auto service = create(record("Fake$life", 600, 600, 7));
  ASSERT_TRUE(service);
  ASSERT_FALSE(service->start());
  EXPECT_EQ(stateOf(*service), ServiceState::startPending);
  EXPECT_TRUE(service->start()) << "a second start while it runs fails";
  EXPECT_TRUE(service->stop()) << "no stop before it reports running";

  ASSERT_TRUE(reaches(*service, ServiceState::running));
  const auto running = service->status().value();
  EXPECT_TRUE(running.acceptsStop);
  EXPECT_GT(running.processId, 0u);
  // Signal 0 delivers nothing; it only asks whether the process exists.
  EXPECT_EQ(kill(static_cast<pid_t>(running.processId), 0), 0);

  ASSERT_FALSE(service->stop());
  EXPECT_EQ(stateOf(*service), ServiceState::stopPending);
  ASSERT_TRUE(reaches(*service, ServiceState::stopped));
  const auto stopped = service->status().value();
  // The service ended with 7, so the general code says that the error is the service's own, and 7
  // itself stands in the second field.
  EXPECT_EQ(stopped.exitCode, serviceSpecificExitCode);
  EXPECT_EQ(stopped.serviceExitCode, 7u);

  // Stopped services start again.
  ASSERT_FALSE(service->start());
  ASSERT_TRUE(reaches(*service, ServiceState::running));
  EXPECT_NE(service->status().value().processId, running.processId);
}

TEST_F(ServiceManagerTest, DeletingARunningServiceTakesEffectWhenItStops) {
  auto service = create(record("Fake$delete", 0, 800));
  ASSERT_TRUE(service);
  ASSERT_FALSE(service->start());
  ASSERT_TRUE(reaches(*service, ServiceState::running));

  ASSERT_FALSE(service->remove());
  // Until it stops, the deleted service can still be queried and opened, but its name cannot be
  // taken by a new record.
  EXPECT_EQ(stateOf(*service), ServiceState::running);
  EXPECT_TRUE(manager->openService("Fake$delete").ok());
  const auto refused = manager->createService(record("Fake$delete"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "The specified service has been marked for deletion.");
  EXPECT_TRUE(service->start());

  ASSERT_FALSE(service->stop());
  EXPECT_EQ(stateOf(*service), ServiceState::stopPending);
  // The name becomes free only when the process has ended, so creating it again has to wait for
  // opening to fail.
  ASSERT_TRUE(waitFor([&] { return !manager->openService("Fake$delete").ok(); }));
  EXPECT_TRUE(create(record("Fake$delete")));
}

TEST_F(ServiceManagerTest, ADeadProcessReadsAsStopped) {
  auto service = create(record("Fake$crash"));
  ASSERT_TRUE(service);
  ASSERT_FALSE(service->start());
  ASSERT_TRUE(reaches(*service, ServiceState::running));
  ASSERT_FALSE(service->remove());

  // SIGKILL cannot be caught, so the service has no chance to report its own stop; the manager
  // must notice the death itself.
  kill(static_cast<pid_t>(service->status().value().processId), SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !service->status().ok(); }))
      << "the service marked for deletion goes once its process is seen dead";
  EXPECT_FALSE(manager->openService("Fake$crash").ok());

  // Not marked for deletion, this one keeps its record after the kill, and the death can be read
  // from its exit code.
  auto other = create(record("Fake$crash2"));
  ASSERT_FALSE(other->start());
  ASSERT_TRUE(reaches(*other, ServiceState::running));
  kill(static_cast<pid_t>(other->status().value().processId), SIGKILL);
  ASSERT_TRUE(reaches(*other, ServiceState::stopped));
  EXPECT_EQ(other->status().value().exitCode, processAbortedExitCode);
}

TEST_F(ServiceManagerTest, AProgramThatCannotRunFailsTheStart) {
  auto r = record("Fake$missing");
  r.commandLine = joinCommandLine({(sandbox.root() / "no such program").string(), "x"});
  auto service = create(r);
  ASSERT_TRUE(service);
  // The failure comes back from start() itself, with the system's reason in the message, and no
  // pending state is left behind.
  const auto error = service->start();
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("No such file"), std::string::npos) << error->message;
  EXPECT_EQ(stateOf(*service), ServiceState::stopped);
}

// Nothing of the installer's environment reaches a service: a fixed one, the service's own
// variables and, in a build for tests, the folders the tests point it at.
TEST_F(ServiceManagerTest, AServiceGetsAFixedEnvironment) {
  // Set in the test's own process, from which a child would inherit them by default.
  setenv("KIVO_INSTALLERS_OWN", "1", 1);
  setenv("LD_PRELOAD", "/nowhere/hook.so", 1);
  const auto dump = sandbox.root() / "environment";
  auto r = record("Fake$environment");
  // The extra last argument names the file that receives the service's environment.
  r.commandLine = joinCommandLine({FAKE_SERVICE, r.name, "0", "0", "0", dump.string()});
  auto service = create(r);
  ASSERT_TRUE(service);
  ASSERT_FALSE(service->start());
  ASSERT_TRUE(reaches(*service, ServiceState::running));
  unsetenv("KIVO_INSTALLERS_OWN");
  unsetenv("LD_PRELOAD");

  std::ifstream in(dump);
  std::vector<std::string> variables;
  for (std::string line; std::getline(in, line);)
    variables.push_back(line.substr(0, line.find('=')));
  // Only names are compared, in byte order, which puts PATH before ProgramData because "A" sorts
  // below "r".
  std::sort(variables.begin(), variables.end());
  EXPECT_EQ(variables, (std::vector<std::string>{
                           "KIVO_CHANNEL_GROUP", "KIVO_PROGRAMS_DIR", "KIVO_RUNTIME_DIR",
                           "KIVO_SERVICE_LIFELINE", "KIVO_SERVICE_NAME", "KIVO_SERVICE_STATE_DIR",
                           "KIVO_TUNNEL_RECORD_DIR", "LC_ALL", "PATH", "ProgramData"}));
  EXPECT_FALSE(service->stop());
  EXPECT_TRUE(reaches(*service, ServiceState::stopped));
}

TEST_F(ServiceManagerTest, AProcessStartedByHandIsNoService) {
  EXPECT_EQ(test::runChild({FAKE_SERVICE, "Fake$hand", "0", "0", "0"}), 3);
  create(record("Fake$hand"));
  // A record of that name changes nothing: the program still exits with 3 unless the manager
  // started it.
  EXPECT_EQ(test::runChild({FAKE_SERVICE, "Fake$hand", "0", "0", "0"}), 3);
}

TEST_F(ServiceManagerTest, AServiceWhoseManagerStateIsGoneEndsItself) {
  auto service = create(record("Fake$orphan"));
  ASSERT_FALSE(service->start());
  ASSERT_TRUE(reaches(*service, ServiceState::running));
  // Read now, because the status cannot supply the process ID once the state folder is gone.
  const auto pid = static_cast<pid_t>(service->status().value().processId);
  // The service may still be writing its own state while the folder goes.
  ASSERT_TRUE(waitFor(
      [&] {
        // With an error code, a removal that fails is tried again by waitFor instead of throwing.
        std::error_code busy;
        std::filesystem::remove_all(sandbox.stateFolder(), busy);
        return !busy;
      },
      5s));
  EXPECT_TRUE(waitFor([&] { return test::processEnded(pid); }, 5s));
  EXPECT_FALSE(std::filesystem::exists(sandbox.stateFolder())) << "the service made it again";
}

}  // namespace
}  // namespace kivo::platform
