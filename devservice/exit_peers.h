#pragma once

#include <QString>
#include <QStringList>

namespace kivo::dev {

// The network lab's WireGuard exit: every device and Pro key the service hands out is admitted
// there as a peer with its tunnel addresses, as the real service pushes keys to its servers.
// Without a control socket (outside the lab) nothing is pushed.
class ExitPeers {
 public:
  explicit ExitPeers(QString controlSocket) : _socket(std::move(controlSocket)) {}

  // Admits the peer; its addresses move to it from any peer that had them. False when the
  // exit refused or could not be reached.
  bool admit(const QString& publicKey, const QStringList& addresses) const;
  // The public key of a private key handed out, both standard base64.
  static QString publicKeyOf(const QString& privateKey);

 private:
  QString _socket;
};

}  // namespace kivo::dev
