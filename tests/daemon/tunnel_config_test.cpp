/*
 * Compares the complete text that tunnelConfig() makes from a connect request and a private key,
 * once with an IPv6 address and once without. The match is exact, so line order, spacing and CRLF
 * endings all count.
 */
#include "daemon/tunnel_config.h"

#include <gtest/gtest.h>

namespace kivo::daemon {
namespace {

const std::string serverKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
const std::string privateKey = "0Kt4zT7R0VSdQrEMpWHZ9lS6wIWd2g1Im9EgLgYHjDq=";

// The blank line between the sections is one of the ten. Addresses arrive bare and get the prefix
// of a single host: /32 for IPv4, /128 for IPv6.
TEST(TunnelConfigTest, WritesTenCrlfLinesWithBothAddresses) {
  const ConnectRequest request{.endpoint = "nyc-1.kivo.example:51820",
                               .serverPubkey = serverKey,
                               .address4 = "10.64.12.7",
                               .address6 = "fd00:6b69:766f::c07",
                               .dns = {"10.64.0.1", "fd00:6b69:766f::1"}};
  EXPECT_EQ(tunnelConfig(request, privateKey),
            "[Interface]\r\n"
            "PrivateKey = 0Kt4zT7R0VSdQrEMpWHZ9lS6wIWd2g1Im9EgLgYHjDq=\r\n"
            "Address = 10.64.12.7/32, fd00:6b69:766f::c07/128\r\n"
            "DNS = 10.64.0.1, fd00:6b69:766f::1\r\n"
            "\r\n"
            "[Peer]\r\n"
            "PublicKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\r\n"
            "Endpoint = nyc-1.kivo.example:51820\r\n"
            "AllowedIPs = 0.0.0.0/0, ::/0\r\n"
            "PersistentKeepalive = 25\r\n");
}

// With address6 unset, the comma goes as well as the address. AllowedIPs still contains ::/0, so
// IPv6 traffic is directed into the tunnel even without an address for it.
TEST(TunnelConfigTest, LeavesTheIpv6AddressOutWhenThereIsNone) {
  const ConnectRequest request{.endpoint = "198.51.100.4:443",
                               .serverPubkey = serverKey,
                               .address4 = "10.64.0.9",
                               .dns = {"10.64.0.1"}};
  EXPECT_EQ(tunnelConfig(request, privateKey),
            "[Interface]\r\n"
            "PrivateKey = 0Kt4zT7R0VSdQrEMpWHZ9lS6wIWd2g1Im9EgLgYHjDq=\r\n"
            "Address = 10.64.0.9/32\r\n"
            "DNS = 10.64.0.1\r\n"
            "\r\n"
            "[Peer]\r\n"
            "PublicKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\r\n"
            "Endpoint = 198.51.100.4:443\r\n"
            "AllowedIPs = 0.0.0.0/0, ::/0\r\n"
            "PersistentKeepalive = 25\r\n");
}

}  // namespace
}  // namespace kivo::daemon
