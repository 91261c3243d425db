// The units that the service manager makes where systemd runs; the package test runs them
// under a real systemd.
#include <gtest/gtest.h>

#include "daemon/device_key.h"
#include "daemon/packaged_units.h"
#include "daemon/service_confinement.h"
#include "daemon/service_lifecycle.h"
#include "platform/command_line.h"
#include "platform/systemd_posix.h"

namespace kivo::platform {
namespace {

// Builds a valid record that the tests copy and change. The program path holds a space so that
// quoting shows in the unit. The writable places lead to different directives: `/var/lib/Kivo`
// becomes `StateDirectory=Kivo`, `/run/wireguard` becomes `RuntimeDirectory=wireguard`,
// `/etc/systemd/system` stays in `ReadWritePaths=`, and the file is listed there with a leading
// `-`, with which systemd ignores a path that does not exist.
ServiceRecord _record() {
  return {
      .name = "WireGuardTunnel$kivo",
      .displayName = "Kivo tunnel",
      .description = "Carries this PC's traffic through Kivo.",
      .startType = StartType::demand,
      .dependencies = {"Nsi", "TcpIp"},
      .sidType = SidType::unrestricted,
      .commandLine =
          joinCommandLine({"/opt/k ivo/kivo-tunnel", "/service", "/var/lib/Kivo/kivo.conf"}),
      .restartAfterCrash = false,
      .confinement = {.capabilities = {"CAP_NET_ADMIN"},
                      .writableFolders = {"/var/lib/Kivo", "/run/wireguard", "/etc/systemd/system"},
                      .writableFiles = {"/etc/resolv.conf"},
                      .cleanupCommandLine = joinCommandLine(
                          {"/opt/k ivo/kivo-tunnel", "/cleanup", "/var/lib/Kivo/kivo.conf"})},
  };
}

// Splits at newlines and drops them, so that a test can compare whole lines. A final newline adds
// no empty line at the end.
std::vector<std::string> _lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SystemdUnitTest, NamesUnitsAfterServices) {
  const std::pair<std::string, std::string> cases[] = {
      {"KivoManager", "kivomanager.service"},
      {"WireGuardTunnel$kivo", "wireguardtunnel@kivo.service"},
      {"Fake$a/b c", "fake@a_b_c.service"},
  };
  for (const auto& [name, unit] : cases) EXPECT_EQ(unitNameOf(name), unit) << name;
}

TEST(SystemdUnitTest, FindsTheTemplateOfAnInstance) {
  const std::pair<std::string, std::string> cases[] = {
      {"wireguardtunnel@kivo.service", "wireguardtunnel@.service"},
      {"a@b@c.service", "a@.service"},
      {"kivomanager.service", ""},
      {"wireguardtunnel@.service", ""},
      {"broken@", ""},
  };
  for (const auto& [unit, shape] : cases) EXPECT_EQ(templateUnitOf(unit), shape) << unit;
}

TEST(SystemdUnitTest, ConfinesTheServiceAndFixesItsEnvironment) {
  const auto unit = unitFileOf(_record());
  ASSERT_TRUE(unit.ok()) << unit.error().message;
  const auto lines = _lines(unit.value());
  for (const std::string expected : {
           "Description=Kivo tunnel",
           "Type=notify",
           R"(ExecStart="/opt/k ivo/kivo-tunnel" "/service" "/var/lib/Kivo/kivo.conf")",
           R"(ExecStopPost="/opt/k ivo/kivo-tunnel" "/cleanup" "/var/lib/Kivo/kivo.conf")",
           R"(Environment="PATH=/usr/sbin:/usr/bin:/sbin:/bin" "LC_ALL=C")",
           "CapabilityBoundingSet=CAP_NET_ADMIN",
           "NoNewPrivileges=yes",
           "ProtectSystem=strict",
           "ProtectHome=yes",
           "StateDirectory=Kivo",
           "StateDirectoryMode=0700",
           "RuntimeDirectory=wireguard",
           "ReadWritePaths=/etc/systemd/system -/etc/resolv.conf",
           "DevicePolicy=closed",
           "DeviceAllow=/dev/net/tun rw",
           "ProtectKernelTunables=yes",
           "RestrictAddressFamilies=AF_UNIX AF_NETLINK AF_INET AF_INET6",
           "SystemCallFilter=@system-service",
           "UMask=0077",
       }) {
    // Compares whole lines, not parts of the text: a second capability after `CAP_NET_ADMIN` or a
    // further path in `ReadWritePaths=` fails here.
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  // Started by the manager on demand only: neither at boot nor again after a crash.
  EXPECT_EQ(unit.value().find("[Install]"), std::string::npos);
  EXPECT_EQ(unit.value().find("Restart="), std::string::npos);

  // The same record with the opposite choices: automatic start brings the `[Install]` section, and
  // the restart flag brings `Restart=on-failure`. The newlines in the patterns below pin the ends
  // of the lines, so `CapabilityBoundingSet=` matches just when nothing follows it.
  auto manager = _record();
  manager.startType = StartType::automatic;
  manager.restartAfterCrash = true;
  manager.confinement.capabilities = {};
  const auto text = unitFileOf(manager).value();
  EXPECT_NE(text.find("Restart=on-failure\n"), std::string::npos);
  EXPECT_NE(text.find("\n[Install]\nWantedBy=multi-user.target\n"), std::string::npos);
  // An empty bounding set keeps no capability at all.
  EXPECT_NE(text.find("\nCapabilityBoundingSet=\n"), std::string::npos);
}

TEST(SystemdUnitTest, TakesSpecifiersAndQuotesInArgumentsLiterally) {
  auto record = _record();
  // In the raw string `\n` is a backslash and a letter, not a line break. systemd expands `%` and
  // `$` in `ExecStart=`, so these are doubled, while the quote and the backslash get a backslash
  // in front: `100%` becomes `100%%` and `"$HOME"` becomes `\"$$HOME\"`.
  record.commandLine = joinCommandLine({"/opt/kivo/kivod", R"(100% "$HOME" \n)"});
  const auto unit = unitFileOf(record);
  ASSERT_TRUE(unit.ok());
  EXPECT_NE(unit.value().find(R"(ExecStart="/opt/kivo/kivod" "100%% \"$$HOME\" \\n")"),
            std::string::npos);
}

// Whatever a record holds cannot add a line to the unit, or run a program by a search path.
TEST(SystemdUnitTest, RefusesRecordsAUnitCannotHoldSafely) {
  // Each change spoils one field of a record that is accepted as it stands, so a refusal can come
  // from nothing but that change.
  const std::function<void(ServiceRecord&)> changes[] = {
      [](ServiceRecord& r) {
        // A program name without a folder would be looked up in a search path.
        r.commandLine = joinCommandLine({"kivod", "manager"});
      },
      [](ServiceRecord& r) {
        // Written out unescaped, the line break would end `ExecStart=` and make the rest a
        // directive of its own.
        r.commandLine = joinCommandLine({"/opt/kivod", "manager\nExecStartPre=/bin/sh"});
      },
      [](ServiceRecord& r) { r.displayName = "Kivo\n[Service]\nExecStartPre=/bin/sh"; },
      [](ServiceRecord& r) { r.confinement.capabilities = {"CAP_NET_ADMIN CAP_SYS_ADMIN"}; },
      [](ServiceRecord& r) { r.confinement.capabilities = {"ALL"}; },
      [](ServiceRecord& r) { r.confinement.writableFolders = {"/var/lib/Kivo /"}; },
      [](ServiceRecord& r) { r.confinement.writableFolders = {"relative"}; },
      [](ServiceRecord& r) { r.confinement.writableFiles = {"/etc/resolv.conf\nUser=nobody"}; },
      [](ServiceRecord& r) { r.confinement.cleanupCommandLine = "cleanup"; },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    // A new record for each case, so that the changes do not add up. The number in a failure
    // message counts from 0.
    auto record = _record();
    changes[i](record);
    EXPECT_FALSE(unitFileOf(record).ok()) << "case " << i;
  }
}

TEST(SystemdUnitTest, GivesTheRecordBack) {
  const auto record = _record();
  // `Description=` holds the display name and the unit's file name is in lower case, so neither
  // could give back the description or the service name `WireGuardTunnel$kivo`; the unit's text
  // has to carry them in some other way.
  const auto back = recordOfUnitFile(unitFileOf(record).value());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().name, record.name);
  EXPECT_EQ(back.value().displayName, record.displayName);
  EXPECT_EQ(back.value().description, record.description);
  EXPECT_EQ(back.value().startType, record.startType);
  EXPECT_EQ(back.value().commandLine, record.commandLine);
  // A unit that does not carry a record gives an error, not a record with empty fields.
  EXPECT_FALSE(recordOfUnitFile("[Unit]\nDescription=someone else's\n").ok());
}

TEST(SystemdUnitTest, MapsWhatSystemctlShowsToServiceStatus) {
  struct Case {
    std::string shown;
    ServiceState state;
    uint32_t exitCode, serviceExitCode, processId;
  };
  // A failed unit counts as stopped, and its `Result` decides the exit codes. With `exit-code` the
  // program's own status 4 goes into `serviceExitCode` beside `serviceSpecificExitCode`. With
  // `signal` the code is `processAbortedExitCode` and the signal number 9 is not passed on. Text
  // without usable keys reads as stopped with zeros.
  const Case cases[] = {
      {"ActiveState=active\nMainPID=42\nResult=success\nExecMainStatus=0\n", ServiceState::running,
       0, 0, 42},
      {"ActiveState=activating\nMainPID=42\nResult=success\n", ServiceState::startPending, 0, 0,
       42},
      {"ActiveState=deactivating\nMainPID=42\nResult=success\n", ServiceState::stopPending, 0, 0,
       42},
      {"ActiveState=inactive\nMainPID=0\nResult=success\nExecMainStatus=0\n", ServiceState::stopped,
       0, 0, 0},
      {"ActiveState=failed\nMainPID=0\nResult=exit-code\nExecMainStatus=4\n", ServiceState::stopped,
       serviceSpecificExitCode, 4, 0},
      {"ActiveState=failed\nMainPID=0\nResult=signal\nExecMainStatus=9\n", ServiceState::stopped,
       processAbortedExitCode, 0, 0},
      {"garbage\n=\nActiveState\n", ServiceState::stopped, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto status = unitStatusOf(c.shown);
    EXPECT_EQ(status.state, c.state) << c.shown;
    // A unit that is starting or stopping has a process but does not accept a stop.
    EXPECT_EQ(status.acceptsStop, c.state == ServiceState::running) << c.shown;
    EXPECT_EQ(status.exitCode, c.exitCode) << c.shown;
    EXPECT_EQ(status.serviceExitCode, c.serviceExitCode) << c.shown;
    EXPECT_EQ(status.processId, c.processId) << c.shown;
  }
}

// Gives the value of the first line with this key. The `=` is part of the comparison, so
// `ExecStart` does not match `ExecStartPre=`. An empty result means either an empty value or no
// such line.
std::string _line(const std::string& unit, const std::string& key) {
  for (const auto& line : _lines(unit)) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

// The package's units run its programs, and its manager cannot change any unit: it uses the
// tunnel's template that the package ships, which a development install's manager writes.
TEST(SystemdUnitTest, ThePackagedUnitsRunThePackagesProgramsAndWriteNoUnits) {
  const auto units = daemon::packagedUnits();
  ASSERT_TRUE(units.ok()) << units.error().message;
  // Stops the test here on another count, because the two units are taken by index below.
  ASSERT_EQ(units.value().size(), 2u);
  const auto& manager = units.value()[0];
  const auto& tunnel = units.value()[1];
  EXPECT_EQ(manager.name, "kivomanager.service");
  EXPECT_EQ(tunnel.name, "wireguardtunnel@.service");
  EXPECT_EQ(_line(manager.text, "ExecStart"), R"("/usr/lib/kivo/kivod" "manager")");
  // The first 31 characters are the quoted program path (27), a space and `"/s`. That is enough to
  // tell the service run from the cleanup run, whose argument begins with `/c`.
  EXPECT_EQ(_line(tunnel.text, "ExecStart").substr(0, 31), R"("/usr/lib/kivo/kivo-tunnel" "/s)");
  EXPECT_EQ(_line(tunnel.text, "ExecStopPost").substr(0, 31), R"("/usr/lib/kivo/kivo-tunnel" "/c)");
  for (const auto& unit : units.value()) {
    EXPECT_EQ(unit.text.find("/etc/systemd/system"), std::string::npos) << unit.name;
    // The units must name the installed folder, not the one that `exeDir()` gives for the running
    // program.
    EXPECT_EQ(unit.text.find(daemon::exeDir().string()), std::string::npos) << unit.name;
  }
  // Only the tunnel writes the sysctl.
  EXPECT_NE(_line(tunnel.text, "ReadWritePaths").find("src_valid_mark"), std::string::npos);
  // This also holds when the manager's unit has no `ReadWritePaths=` line, since `_line` then
  // gives an empty string.
  EXPECT_EQ(_line(manager.text, "ReadWritePaths").find("src_valid_mark"), std::string::npos);

  // Made from what kivod run from the package's folder would record.
  const auto record = recordOfUnitFile(manager.text).value();
  // The expected record goes through a unit file and back as well, so whatever a unit file does
  // not keep is missing on both sides of the comparison.
  EXPECT_EQ(record, recordOfUnitFile(
                        unitFileOf(daemon::managerServiceRecord("/usr/lib/kivo/kivod")).value())
                        .value());
  // The counterpart of the check above: a development install's manager writes units itself, so
  // its confinement must leave that folder writable.
  const auto development = daemon::managerConfinement().writableFolders;
  EXPECT_NE(std::find(development.begin(), development.end(), "/etc/systemd/system"),
            development.end());
}

TEST(SystemdUnitTest, AProcessStartedByHandIsNoUnit) {
  // The name is that of a real service, but systemd did not start this test process as its unit.
  EXPECT_FALSE(startedBySystemdAs("KivoManager"));
}

}  // namespace
}  // namespace kivo::platform
