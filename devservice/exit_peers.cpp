/*
 * Registers handed-out keys as peers at a WireGuard exit through its control socket, converting
 * them from base64 to the hex that protocol takes.
 */
#include "exit_peers.h"

#include <QByteArray>
#include <algorithm>

#include "common/x25519.h"
#include "tunnel_lib/wireguard_uapi.h"

namespace kivo::dev {

namespace {

std::array<uint8_t, 32> _key(const QString& base64) {
  const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
  std::array<uint8_t, 32> key{};
  // Shorter input leaves the remaining bytes zero; anything past 32 bytes is dropped.
  std::copy_n(bytes.begin(), std::min<qsizetype>(bytes.size(), 32), key.begin());
  return key;
}

}  // namespace

bool ExitPeers::admit(const QString& publicKey, const QStringList& addresses) const {
  if (_socket.isEmpty()) return true;
  std::string lines = "public_key=" + tunnel::keyHex(_key(publicKey)) + "\n";
  // Replaces the peer's earlier addresses, which would otherwise add up.
  lines += "replace_allowed_ips=true\n";
  for (const QString& address : addresses) lines += "allowed_ip=" + address.toStdString() + "\n";
  // uapiSet() yields something only on failure, hence the negation.
  return !tunnel::uapiSet(_socket.toStdString(), lines);
}

QString ExitPeers::publicKeyOf(const QString& privateKey) {
  const auto publicKey = common::x25519Base(_key(privateKey));
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(publicKey.data()), publicKey.size()).toBase64());
}

}  // namespace kivo::dev
