/*
 * Checks the reader of tunnel configurations against the daemon's own writer, so the two cannot
 * drift apart unnoticed. A request goes through daemonWrites(), and the text it gives is handed to
 * parseTunnelConfig(). One test expects the request's values back; the other damages the accepted
 * text and expects a refusal whose message holds a given phrase. A change to the layout the daemon
 * writes therefore also touches the search texts of the refusal cases.
 */
#include "common/tunnel_config_file.h"

#include <gtest/gtest.h>

#include "daemon/tunnel_config.h"

namespace kivo::common {
namespace {

constexpr char key[] = "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY=";
constexpr char peer[] = "c2VydmVyLXB1YmxpYy1rZXktb2YtdGhlLWRldnNlcnY=";

std::string daemonWrites(daemon::ConnectRequest request) {
  return daemon::tunnelConfig(request, key);
}

// Gives a fresh value on each call, so a test can alter its own. The addresses have no prefix
// here; the written file carries /32 and /128, and the reader gives them back bare.
daemon::ConnectRequest request() {
  return {.endpoint = "wg.kivo.example:51820",
          .serverPubkey = peer,
          .address4 = "10.64.1.2",
          .address6 = "fd6b:6976:6f00::12",
          .dns = {"10.64.0.1", "fd6b:6976:6f00::1"}};
}

TEST(TunnelConfigFile, ReadsWhatTheDaemonWrites) {
  const auto config = parseTunnelConfig(daemonWrites(request()));
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config.value().address4, "10.64.1.2");
  EXPECT_EQ(config.value().address6, "fd6b:6976:6f00::12");
  EXPECT_EQ(config.value().dns, (std::vector<std::string>{"10.64.0.1", "fd6b:6976:6f00::1"}));
  EXPECT_EQ(config.value().endpointHost, "wg.kivo.example");
  EXPECT_EQ(config.value().endpointPort, 51820);
  // Not part of the request: the daemon's writer puts this number in the file itself.
  EXPECT_EQ(config.value().keepalive, 25);
  // The first byte tells the two keys apart and shows they were decoded, since the base64 texts
  // begin with 'Y' and 'c'.
  EXPECT_EQ(config.value().privateKey[0], 'a');
  EXPECT_EQ(config.value().peerKey[0], 's');

  auto withoutIpv6 = request();
  withoutIpv6.address6.clear();
  withoutIpv6.dns = {"10.64.0.1", "1.1.1.1", "8.8.8.8", "9.9.9.9"};
  const auto v4 = parseTunnelConfig(daemonWrites(withoutIpv6));
  ASSERT_TRUE(v4.ok()) << v4.error().message;
  EXPECT_TRUE(v4.value().address6.empty());
  EXPECT_EQ(v4.value().dns.size(), 4u);
}

TEST(TunnelConfigFile, RefusesAnythingElseNamingTheLine) {
  const std::string good = daemonWrites(request());
  // Changes the first occurrence in a copy, so `good` stays intact for the next case. A search
  // text that is missing fails the check, and replace() then throws on the npos position.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"line feeds only", replaced("\r\n[Peer]", "\n[Peer]"), "ten lines"},
      {"no final line end", good.substr(0, good.size() - 2), "CR LF"},
      {"an eleventh line", good + "MTU = 1280\r\n", "ten lines"},
      {"a byte-order mark", "\xEF\xBB\xBF" + good, "line 1"},
      {"a short key", replaced(key, "YWJj"), "line 2"},
      {"a key of 33 bytes", replaced(key, "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY3OA=="),
       "line 2"},
      {"an address without its prefix", replaced("10.64.1.2/32", "10.64.1.2"), "line 3"},
      {"a wider prefix", replaced("10.64.1.2/32", "10.64.1.2/24"), "line 3"},
      {"an IPv6 zone", replaced("fd6b:6976:6f00::12/128", "fe80::1%eth0/128"), "line 3"},
      {"IPv4 where IPv6 goes", replaced("fd6b:6976:6f00::12/128", "10.0.0.1/128"), "line 3"},
      {"no name server", replaced("DNS = 10.64.0.1, fd6b:6976:6f00::1", "DNS = "), "line 4"},
      {"five name servers",
       replaced("DNS = 10.64.0.1", "DNS = 1.1.1.1, 1.1.1.2, 1.1.1.3, 1.1.1.4, 10.64.0.1"),
       "line 4"},
      {"a name as name server", replaced("DNS = 10.64.0.1", "DNS = dns.example"), "line 4"},
      {"text on the empty line", replaced("\r\n\r\n", "\r\nx\r\n"), "line 5"},
      {"lines swapped", replaced("[Peer]", "[Interface]"), "line 6"},
      {"port 0", replaced(":51820", ":0"), "line 8"},
      {"port 99999", replaced(":51820", ":99999"), "line 8"},
      {"a port with a leading zero", replaced(":51820", ":051820"), "line 8"},
      {"an upper-case endpoint", replaced("wg.kivo", "WG.kivo"), "line 8"},
      {"a bracketed IPv6 endpoint", replaced("wg.kivo.example:51820", "[::1]:51820"), "line 8"},
      {"a split tunnel", replaced("0.0.0.0/0, ::/0", "10.0.0.0/8"), "line 9"},
      {"a keepalive of words", replaced("Keepalive = 25", "Keepalive = often"), "line 10"},
      {"a huge file", good + std::string(5000, '#'), "too large"},
  };
  for (const auto& c : cases) {
    const auto config = parseTunnelConfig(c.text);
    // Ends the test at the first text accepted, because error() is read right after.
    ASSERT_FALSE(config.ok()) << c.what;
    EXPECT_NE(config.error().message.find(c.error), std::string::npos)
        << c.what << ": " << config.error().message;
  }
}

}  // namespace
}  // namespace kivo::common
