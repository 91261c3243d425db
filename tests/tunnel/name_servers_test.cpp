/*
 * Checks that NameServers takes one of two routes for a tunnel's name servers: bus calls for the
 * link where the resolver file belongs to systemd-resolved, and a rewrite of the file itself
 * elsewhere. The fixture lays out both situations in a sandbox and passes a recording bus, so
 * calls and their order are compared as plain strings. A MaybeError is empty on success, which is
 * why success is asserted with ASSERT_FALSE. The last test pins the flat argument list built for
 * SetLinkDNS.
 */
#include "tunnel_lib/name_servers.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include "daemon_support/sandbox.h"
#include "platform/file_io.h"

namespace kivo::tunnel {
namespace {

namespace fs = std::filesystem;

// systemd-resolved's D-Bus side as the tunnel meets it: every call noted, in order.
class RecordingResolved : public ResolvedBus {
 public:
  // The tests compare these texts whole, so the order of the servers and the single spaces between
  // them are pinned too.
  MaybeError setLinkDns(int link, const std::vector<std::string>& servers) override {
    std::string call = "SetLinkDNS " + std::to_string(link);
    for (const auto& server : servers) call += " " + server;
    return _note(call);
  }
  MaybeError setLinkDomains(int link, const std::vector<std::string>& domains) override {
    std::string call = "SetLinkDomains " + std::to_string(link);
    for (const auto& domain : domains) call += " " + domain;
    return _note(call);
  }
  MaybeError setLinkDefaultRoute(int link, bool on) override {
    return _note("SetLinkDefaultRoute " + std::to_string(link) + (on ? " true" : " false"));
  }
  MaybeError revertLink(int link) override { return _note("RevertLink " + std::to_string(link)); }

  std::vector<std::string> calls;
  // A prefix rather than a whole call: "SetLinkDomains" refuses that call for whatever link and
  // domains follow. While it is unset, every call succeeds.
  std::optional<std::string> failing;

 private:
  // Notes the call before deciding its outcome, so a refused call appears in `calls` as well.
  MaybeError _note(const std::string& call) {
    calls.push_back(call);
    if (failing && call.starts_with(*failing)) return Error{"refused"};
    return std::nullopt;
  }
};

// "lo" stands for the tunnel's link: it exists in every network namespace.
class NameServersTest : public ::testing::Test {
 protected:
  // The directory must exist before the stub is written into it. linkedFile then points at the
  // stub, while plainFile is an ordinary file.
  void SetUp() override {
    fs::create_directories(resolved);
    ASSERT_FALSE(platform::writePrivateFile(resolved / "stub-resolv.conf", stub));
    ASSERT_FALSE(platform::writePrivateFile(plainFile, original));
    fs::create_symlink(resolved / "stub-resolv.conf", linkedFile);
  }

  NameServers nameServers(const fs::path& file) {
    return NameServers(file, sandbox.root() / "kivo.resolv", bus, resolved);
  }

  // Declared first because the paths below are initialised from sandbox.root(), and members are
  // initialised in declaration order.
  test::Sandbox sandbox;
  fs::path resolved = sandbox.root() / "run-resolve";
  fs::path plainFile = sandbox.root() / "resolv.conf";
  fs::path linkedFile = sandbox.root() / "resolv-linked.conf";
  const std::string original = "nameserver 192.168.1.1\n";
  const std::string stub = "nameserver 127.0.0.53\n";
  std::shared_ptr<RecordingResolved> bus = std::make_shared<RecordingResolved>();
  const int lo = static_cast<int>(if_nametoindex("lo"));
};

TEST_F(NameServersTest, WhereResolvedManagesLookupsTheLinkGetsTheServersAndEveryName) {
  EXPECT_TRUE(resolvedManages(linkedFile, resolved));
  // The stub counts when it is named directly, not only through a symlink.
  EXPECT_TRUE(resolvedManages(resolved / "stub-resolv.conf", resolved));
  auto servers = nameServers(linkedFile);
  ASSERT_FALSE(servers.apply("lo", {"10.64.0.1", "fd6b::1"}));
  const auto link = std::to_string(lo);
  // "~." is resolved's routing domain for every name; with the default route on, lookups go to
  // this link's servers.
  EXPECT_EQ(bus->calls, (std::vector<std::string>{"SetLinkDNS " + link + " 10.64.0.1 fd6b::1",
                                                  "SetLinkDomains " + link + " ~.",
                                                  "SetLinkDefaultRoute " + link + " true"}));
  // resolved's own file is left to it, and nothing is backed up.
  EXPECT_EQ(platform::readFile(resolved / "stub-resolv.conf").value(), stub);
  EXPECT_FALSE(fs::exists(sandbox.root() / "kivo.resolv"));

  ASSERT_FALSE(servers.restore("lo"));
  EXPECT_EQ(bus->calls.back(), "RevertLink " + link);
}

TEST_F(NameServersTest, ElsewhereTheResolverFileCarriesThemAndResolvedIsNotAsked) {
  EXPECT_FALSE(resolvedManages(plainFile, resolved));
  // A link to some other file is not resolved's.
  const fs::path elsewhere = sandbox.root() / "elsewhere.conf";
  fs::create_symlink(plainFile, elsewhere);
  EXPECT_FALSE(resolvedManages(elsewhere, resolved));
  // A path that does not exist gives a plain false.
  EXPECT_FALSE(resolvedManages(sandbox.root() / "missing.conf", resolved));

  auto servers = nameServers(plainFile);
  ASSERT_FALSE(servers.apply("lo", {"10.64.0.1"}));
  // Looks for the one line only, which leaves the rest of the written file open.
  EXPECT_NE(platform::readFile(plainFile).value().find("nameserver 10.64.0.1\n"),
            std::string::npos);
  ASSERT_FALSE(servers.restore("lo"));
  EXPECT_EQ(platform::readFile(plainFile).value(), original);
  EXPECT_TRUE(bus->calls.empty());
}

TEST_F(NameServersTest, ARefusalOfResolvedFailsTheApplyAndAMissingLinkIsAnError) {
  // SetLinkDNS comes first and is accepted, so this apply fails halfway through its calls.
  bus->failing = "SetLinkDomains";
  EXPECT_TRUE(nameServers(linkedFile).apply("lo", {"10.64.0.1"}));
  EXPECT_TRUE(nameServers(linkedFile).apply("kivo-gone", {"10.64.0.1"}));
  // Nothing to revert for a link that is gone: the restore still succeeds.
  bus->calls.clear();
  EXPECT_FALSE(nameServers(linkedFile).restore("kivo-gone"));
  EXPECT_TRUE(bus->calls.empty());
}

TEST(SetLinkDnsArguments, EachAddressAsItsFamilyAndBytes) {
  EXPECT_EQ(setLinkDnsArguments(7, {"10.64.0.1", "fd6b::1"}),
            (std::vector<std::string>{"ia(iay)", "7",  "2",   "2",   "4", "10", "64", "0", "1",
                                      "10",      "16", "253", "107", "0", "0",  "0",  "0", "0",
                                      "0",       "0",  "0",   "0",   "0", "0",  "0",  "0", "1"}));
  // Text that is no address is left out and not counted, hence a count of 0.
  EXPECT_EQ(setLinkDnsArguments(3, {"not an address"}),
            (std::vector<std::string>{"ia(iay)", "3", "0"}));
}

}  // namespace
}  // namespace kivo::tunnel
