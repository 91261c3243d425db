/*
 * Tests whether traffic leaves through the tunnel, in three steps: the address the service sees,
 * then name lookups, then IPv6. The address step measures against what was learnt earlier: the
 * exits for a free place, the address seen while off or an already proven tunnel address for a Pro
 * one. The network calls may outlast the attempt they belong to, so prove() checks after each step
 * that the run is still current and gives 0 when it is not.
 */
#include "engine/tunnel_proof.h"

#include <QUrl>

#include "api/service_target.h"
#include "build_settings.h"
#include "engine/wait.h"

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

const QHostAddress tunnelNameServerAnswer(u"10.64.0.1"_s);

QString serviceHostName() {
  // The scheme lets QUrl split the text into its parts, so a port in the target does not end up in
  // the lookup.
  return QUrl(u"https://"_s + serviceTarget().host).host();
}

}  // namespace

QCoro::Task<int> TunnelProof::prove(Place place, int addressTries, EngineRun run) {
  EngineState& state = _core.state;
  int passed = 0;
  do {
    // Cleared at the start of a round, so only a change of networks during the round asks for
    // another.
    _again = false;
    passed = 0;
    state.countChecks(0);
    const bool addressChanged = co_await _addressChanged(place, addressTries, run);
    if (run.stale() || !addressChanged) co_return 0;
    passed = 1;

    const bool lookupsInside = co_await _lookupsInside(place);
    if (run.stale()) co_return 0;
    // In a do-while loop, continue jumps to the condition: the result is 1 unless another round
    // was asked for.
    if (!lookupsInside) continue;
    passed = 2;
    state.countChecks(passed);

    // Reaching the service over IPv6 gives 3 for a free place but leaves a Pro place at 2; not
    // reaching it gives the reverse.
    const bool reached = co_await _ipv6Reached();
    if (run.stale()) co_return 0;
    // IPv6 goes inside the free tunnel; a Pro tunnel must block it.
    if (reached == place.free) passed = 3;
  } while (_again);
  co_return passed;
}

int TunnelProof::addressTries(const Place& place) const {
  return place.free ? _core.timings.freeAddressTries : _core.timings.proAddressTries;
}

void TunnelProof::learnSeen(const Seen& seen) {
  // The stand-in text for an address the service did not give is no address to compare with.
  _realIp = seen.ip == Seen::unknown().ip ? QString() : seen.ip;
  _realIpSure = true;
}

QSet<QString> TunnelProof::exitsOf(const ApiAnswer& registration) {
  const QJsonObject server = registration.value(u"server").toObject();
  // A missing or empty exit is no address: it must never match a missing one.
  QSet<QString> exits;
  for (const QStringView exit : {u"exit4", u"exit6"}) {
    const QString address = server.value(exit).toString();
    if (!address.isEmpty()) exits.insert(address);
  }
  return exits;
}

QCoro::Task<> TunnelProof::learnExits(EngineRun run) {
  // Emptied first, so an early return below leaves no exits instead of an earlier server's, and a
  // free place then cannot pass the address step.
  _exits.clear();
  const QJsonValue pubkey = (co_await _core.ctl(u"pubkey"_s)).value(u"pubkey");
  if (run.stale() || !pubkey.isString()) co_return;
  const QString devicePubkey = pubkey.toString();
  const std::optional<ApiAnswer> device = co_await registerDevice(_core, devicePubkey);
  if (run.stale() || !device || !device->ok()) co_return;
  _exits = exitsOf(*device);
}

bool TunnelProof::_throughTunnel(const Place& place, const ApiAnswer& me) const {
  const QString ip = me.value(u"ip").toString();
  // No address proves nothing.
  if (ip.isEmpty()) return false;
  if (place.free) return _exits.contains(ip);
  // Proven once, the tunnel has its address: any other is not the tunnel's.
  if (!_tunnelIp.isEmpty()) return ip == _tunnelIp;
  // Holds even when the old address is in doubt: seeing it again is no change. An unknown one is
  // empty and cannot match, since ip is not empty here.
  if (ip == _realIp) return false;
  // Without a sure address from before the tunnel, the place's country has to agree.
  return (_realIpSure && !_realIp.isEmpty()) ||
         me.value(u"country").toString().toUpper() == place.code;
}

QCoro::Task<bool> TunnelProof::_addressChanged(Place place, int tries, EngineRun run) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    // Attempts count from 0: with proNoticeTry at 3, the notice comes after three failed requests
    // and before the fourth.
    if (!place.free && attempt == _core.timings.proNoticeTry) {
      _core.state.say(
          u"Setting up your Pro key on the network. The first time can take a few minutes."_s);
    }
    const std::optional<ApiAnswer> me = co_await _core.api->get(u"/api/me"_s);
    if (run.stale()) co_return false;
    if (me && _throughTunnel(place, *me)) {
      // From here on a Pro place must show this same address, in a repeated round too, until
      // forgetTunnel() clears it.
      _tunnelIp = me->value(u"ip").toString();
      EngineState::Batch change(_core.state);
      _core.state.countChecks(1);
      _core.state.say(_core.state.connection().restoring ? std::optional(restoringMessage())
                                                         : std::nullopt);
      co_return true;
    }
    if (attempt + 1 == tries) break;
    co_await wait(_core.timings.addressRetry);
    if (run.stale()) co_return false;
  }
  co_return false;
}

QCoro::Task<bool> TunnelProof::_lookupsInside(Place place) {
  if (place.free) {
    const QString probeHost = QString::fromUtf8(build::probeHost);
    const QList<QHostAddress> addresses = co_await _core.probe->lookup(
        probeHost, NetworkProbe::Family::any, _core.timings.lookupTimeout);
    co_return addresses.contains(tunnelNameServerAnswer);
  }
  const QString host = serviceHostName();
  const QList<QHostAddress> addresses =
      co_await _core.probe->lookup(host, NetworkProbe::Family::any, _core.timings.lookupTimeout);
  co_return !addresses.isEmpty();
}

QCoro::Task<bool> TunnelProof::_ipv6Reached() {
  const QString host = serviceHostName();
  const QList<QHostAddress> addresses =
      co_await _core.probe->lookup(host, NetworkProbe::Family::ipv6, _core.timings.ipv6Timeout);
  // A host without an IPv6 address counts as not reached, which a Pro place passes and a free
  // place fails.
  if (addresses.isEmpty()) co_return false;
  co_return co_await _core.probe->reach(addresses.first(), 443, _core.timings.ipv6Timeout);
}

}  // namespace kivo
