#pragma once

#include <QSet>
#include <algorithm>
#include <QString>

#include <qcoro/qcorotask.h>

#include "api/service_api.h"
#include "engine/engine_core.h"

namespace kivo {

// The three proofs that traffic leaves through the tunnel, and what they are measured
// against: the free server's exits, or for a Pro place the address the service saw through
// the tunnel when it was first proven; before that, the address from before the tunnel, and
// the place's country where that address was never learnt or may be another network's.
class TunnelProof {
 public:
  explicit TunnelProof(EngineCore& core) : _core(core) {}

  // The proofs passed, 0 when the address did not change. The first two count into `checks`
  // as they pass; the last is shown with the phase that follows. A change of the networks
  // meanwhile (`again`) runs them once more.
  QCoro::Task<int> prove(Place place, int addressTries, EngineRun run);
  // Asks for the proofs to run once more when they are under way.
  void again() { _again = true; }
  int addressTries(const Place& place) const;

  // What the service saw of the PC while off.
  void learnSeen(const Seen& seen);
  // The address from before the tunnel may be another network's now (a read of it failed,
  // or the networks changed): it is kept, but the place's country must agree too.
  void doubtRealAddress() { _realIpSure = false; }
  // A new connection: nothing it proves is measured against an older tunnel.
  void forgetTunnel() {
    _tunnelIp.clear();
    _provenChecks = 0;
  }
  // The free server's exits, from its registration; none for a Pro place.
  void setExits(QSet<QString> exits) { _exits = std::move(exits); }
  bool knowsExits() const { return !_exits.isEmpty(); }
  // The free server's exits, asked of the service for a tunnel found running.
  QCoro::Task<> learnExits(EngineRun run);
  // The most proofs the connection has passed: what a restored one is measured against.
  void keepProven(int checks) { _provenChecks = std::max(_provenChecks, checks); }
  int provenChecks() const { return _provenChecks; }

  static QSet<QString> exitsOf(const ApiAnswer& registration);

 private:
  QCoro::Task<bool> _addressChanged(Place place, int tries, EngineRun run);
  bool _throughTunnel(const Place& place, const ApiAnswer& me) const;
  QCoro::Task<bool> _lookupsInside(Place place);
  QCoro::Task<bool> _ipv6Reached();

  EngineCore& _core;
  QString _realIp;
  bool _realIpSure = false;
  QSet<QString> _exits;
  QString _tunnelIp;
  int _provenChecks = 0;
  bool _again = false;
};

}  // namespace kivo
