/*
 * Fixes which connect requests are accepted and which complaint comes back for the others.
 * Decoding and validation are tested apart: decoding turns JSON into a request and refuses wrong
 * types, while validation looks at the values and names the first field that breaks a rule. The
 * validation cases start from one good request and change it, so the answer depends on that change
 * alone.
 */
#include "daemon/connect_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace kivo::daemon {
namespace {

// 44 base64 characters with one = at the end, the length of a 32-byte key. The cases derive bad
// keys from it: the first 43 characters plus "A" keep the length but lose the =, and substr(1) is
// one character short.
const std::string key = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";

// Must pass validation unchanged, or the cases below would report the wrong field. The empty
// private key is part of that: it counts as not given, whereas "x" is refused.
ConnectRequest goodRequest() {
  return {.endpoint = "nyc-1.kivo.example:51820",
          .serverPubkey = key,
          .address4 = "10.64.12.7",
          .address6 = "fd00:6b69:766f::c07",
          .dns = {"10.64.0.1"},
          .privateKey = ""};
}

// The limits are tested from both sides where they matter: ports 1 and 65535 pass while 0 and
// 65536 fail, and a host of 253 characters passes while 254 fails.
TEST(ConnectRequestTest, ReportsTheFirstBrokenRule) {
  using Change = std::function<void(ConnectRequest&)>;
  const struct {
    const char* what;
    Change change;
    // No value means the request is valid; otherwise this is the name of the field at fault, which
    // the control channel's reply shows after "bad".
    std::optional<std::string> word;
  } cases[] = {
      {"all good", [](ConnectRequest&) {}, std::nullopt},
      {"upper-case endpoint", [](auto& r) { r.endpoint = "NYC.kivo.example:51820"; }, "endpoint"},
      {"bracketed IPv6 endpoint", [](auto& r) { r.endpoint = "[2001:db8::1]:51820"; }, "endpoint"},
      {"endpoint with line break", [](auto& r) { r.endpoint += "\n"; }, "endpoint"},
      {"endpoint without port", [](auto& r) { r.endpoint = "nyc.kivo.example"; }, "endpoint"},
      {"six-digit port", [](auto& r) { r.endpoint = "a:123456"; }, "endpoint"},
      {"port 99999", [](auto& r) { r.endpoint = "10.0.0.1:99999"; }, "endpoint"},
      {"port 65536", [](auto& r) { r.endpoint = "10.0.0.1:65536"; }, "endpoint"},
      {"port 0", [](auto& r) { r.endpoint = "vpn.example:0"; }, "endpoint"},
      {"port 00000", [](auto& r) { r.endpoint = "vpn.example:00000"; }, "endpoint"},
      {"port 65535", [](auto& r) { r.endpoint = "10.0.0.1:65535"; }, std::nullopt},
      {"port 1", [](auto& r) { r.endpoint = "vpn.example:1"; }, std::nullopt},
      {"longest host", [](auto& r) { r.endpoint = std::string(253, 'a') + ":1"; }, std::nullopt},
      {"host too long", [](auto& r) { r.endpoint = std::string(254, 'a') + ":1"; }, "endpoint"},
      {"very long endpoint", [](auto& r) { r.endpoint = std::string(100000, 'a'); }, "endpoint"},
      {"server key not ending in =", [](auto& r) { r.serverPubkey = key.substr(0, 43) + "A"; },
       "server key"},
      {"server key too short", [](auto& r) { r.serverPubkey = key.substr(1); }, "server key"},
      {"server key missing", [](auto& r) { r.serverPubkey = ""; }, "server key"},
      {"address4 IPv4-mapped", [](auto& r) { r.address4 = "::ffff:10.64.12.7"; }, "address4"},
      {"address4 leading zero", [](auto& r) { r.address4 = "10.64.012.7"; }, "address4"},
      {"address4 IPv6", [](auto& r) { r.address4 = "fd00::1"; }, "address4"},
      {"address4 part over 255", [](auto& r) { r.address4 = "10.64.256.7"; }, "address4"},
      {"address4 three parts", [](auto& r) { r.address4 = "10.64.7"; }, "address4"},
      {"address4 empty", [](auto& r) { r.address4 = ""; }, "address4"},
      {"address4 zero part", [](auto& r) { r.address4 = "10.0.0.0"; }, std::nullopt},
      {"address6 IPv4", [](auto& r) { r.address6 = "10.64.12.7"; }, "address6"},
      {"address6 empty", [](auto& r) { r.address6 = ""; }, std::nullopt},
      {"address6 IPv4-mapped", [](auto& r) { r.address6 = "::ffff:10.64.12.7"; }, std::nullopt},
      {"address6 with zone", [](auto& r) { r.address6 = "fe80::1%eth0"; }, std::nullopt},
      {"address6 empty zone", [](auto& r) { r.address6 = "fe80::1%"; }, "address6"},
      {"address6 zone with a line break",
       [](auto& r) { r.address6 = "fe80::1%x\r\nPostUp = evil"; }, "address6"},
      {"address6 numeric zone", [](auto& r) { r.address6 = "fe80::1%12"; }, std::nullopt},
      {"dns zone with a separator", [](auto& r) { r.dns = {"fe80::1%a,b"}; }, "dns"},
      {"address6 full", [](auto& r) { r.address6 = "1:2:3:4:5:6:7:8"; }, std::nullopt},
      {"address6 nine groups", [](auto& r) { r.address6 = "1:2:3:4:5:6:7:8:9"; }, "address6"},
      {"address6 :: for no group", [](auto& r) { r.address6 = "1:2:3:4::5:6:7:8"; }, "address6"},
      {"address6 two ::", [](auto& r) { r.address6 = "1::2::3"; }, "address6"},
      {"address6 five hex digits", [](auto& r) { r.address6 = "fd00::12345"; }, "address6"},
      {"address6 trailing colon", [](auto& r) { r.address6 = "fd00:1:"; }, "address6"},
      {"address6 unspecified", [](auto& r) { r.address6 = "::"; }, std::nullopt},
      {"private key bad", [](auto& r) { r.privateKey = "x"; }, "private key"},
      {"private key good", [](auto& r) { r.privateKey = key; }, std::nullopt},
      {"dns empty", [](auto& r) { r.dns = {}; }, "dns"},
      {"dns four",
       [](auto& r) {
         // Four servers are the most that pass, and both address families may be mixed.
         r.dns = {"10.64.0.1", "10.64.0.2", "fd00::1", "1.1.1.1"};
       },
       std::nullopt},
      {"dns five",
       [](auto& r) {
         r.dns = {"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4", "1.1.1.5"};
       },
       "dns"},
      {"dns not an address",
       [](auto& r) {
         // The bad entry comes second, so a check of the first entry alone would miss it.
         r.dns = {"10.64.0.1", "dns.example"};
       },
       "dns"},
      {"several wrong: endpoint first",
       [](auto& r) {
         // Three fields are broken at once; the answer must name the endpoint, as it is checked
         // before the others.
         r.endpoint = "";
         r.address4 = "x";
         r.dns = {};
       },
       "endpoint"},
      {"several wrong: address6 before private key and dns",
       [](auto& r) {
         // An IPv4 address is well formed but of the wrong family for this field. With the case
         // above, this fixes the order in which faults are reported, which callers can see in the
         // reply.
         r.address6 = "1.2.3.4";
         r.privateKey = "x";
         r.dns = {};
       },
       "address6"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that one change does not leak into the next.
    ConnectRequest request = goodRequest();
    c.change(request);
    EXPECT_EQ(validate(request), c.word) << c.what;
  }
}

TEST(ConnectRequestTest, DecodesMembersWithoutRegardToCase) {
  // Decoding does not judge values: "k" is far too short for a key and would fail validation, yet
  // it is taken over here. Unknown members such as "cmd" and "extra" are passed over whatever
  // their type.
  const auto request = decodeConnectRequest(nlohmann::json::parse(R"({
    "cmd": "connect", "ENDPOINT": "a:1", "Server_Pubkey": "k", "address4": "1.2.3.4",
    "address6": null, "dns": ["1.1.1.1", "fd00::1"], "extra": [1, 2]})"));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->endpoint, "a:1");
  EXPECT_EQ(request->serverPubkey, "k");
  EXPECT_EQ(request->address4, "1.2.3.4");
  // A null reads like a missing member and leaves the field empty, which validation accepts for
  // address6.
  EXPECT_EQ(request->address6, "");
  EXPECT_EQ(request->dns, (std::vector<std::string>{"1.1.1.1", "fd00::1"}));
  EXPECT_EQ(request->privateKey, "");
}

TEST(ConnectRequestTest, RefusesMembersOfTheWrongType) {
  // These lines are all valid JSON, so parsing succeeds and the refusal comes from the decoder. A
  // single string is not taken as a list of one, and a document that is not an object is refused
  // as a whole.
  for (const char* line : {R"({"dns": "1.1.1.1"})", R"({"endpoint": 5})", R"({"dns": [1]})",
                           R"({"private_key": {}})", R"([1])"}) {
    EXPECT_FALSE(decodeConnectRequest(nlohmann::json::parse(line))) << line;
  }
}

}  // namespace
}  // namespace kivo::daemon
