#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::daemon {

// The manager's own packet filter on Windows: from the connect to the disconnect nothing leaves
// or arrives but loopback, the tunnel's own addresses, the tunnel service's UDP to the
// endpoint, DHCP, DHCPv6 and neighbour discovery, whatever happens to the tunnel service.

// What the filter lets through besides what every PC needs.
struct FilterPolicy {
  std::string endpoint{};  // the IPv4 address the tunnel service sends to
  uint16_t endpointPort = 0;
  std::string tunnel4{};  // the tunnel's own addresses; tunnel6 empty without IPv6
  std::string tunnel6{};
  std::string tunnelProgram{};  // the tunnel service's program, the only one to reach it
};

enum class FilterLayer { connect4, accept4, connect6, accept6 };
enum class FilterField {
  loopback,
  localAddress,
  remoteAddress,
  protocol,
  localPort,
  remotePort,
  application,  // the program whose connection it is
};

struct FilterCondition {
  FilterField field = FilterField::loopback;
  std::string text{};   // an address, or the program's path
  uint16_t number = 0;  // a port, an ICMP type (the local port's place), or a protocol
};

struct PacketFilter {
  FilterLayer layer;
  bool permit = false;
  // Conditions on the same field: any of them; on different fields: all of them.
  std::vector<FilterCondition> conditions{};
};

// The filters of `policy`, each in a slot of its own below `filterSlots`.
inline constexpr int filterSlots = 24;
std::vector<PacketFilter> packetFilters(const FilterPolicy& policy);
// One line for people, the same in the log of the double and the engine's display data.
std::string describe(const PacketFilter& filter);

// The system's filter engine, through which the manager's objects are placed: a sublayer of
// ours and filters in fixed slots, so that each is found again by its key after any restart.
class FilterEngine {
 public:
  virtual ~FilterEngine() = default;
  virtual MaybeError begin() = 0;
  virtual MaybeError commit() = 0;
  virtual void abort() = 0;
  virtual Result<bool> hasSublayer() = 0;
  virtual MaybeError addSublayer() = 0;
  virtual MaybeError deleteSublayer() = 0;  // only while it is there
  virtual Result<bool> hasFilter(int slot) = 0;
  virtual MaybeError addFilter(int slot, const PacketFilter& filter) = 0;
  virtual MaybeError deleteFilter(int slot) = 0;  // only while it is there
};

struct EngineOpened {
  std::unique_ptr<FilterEngine> engine{};  // none when it could not be opened
  Error failure{};                         // why, then
  bool noEngine = false;                   // this system has no engine that filters at all
};

// The engine of this system: the recording double where a test build was asked for it, else
// the real one.
EngineOpened openFilterEngine();

// In one transaction: our sublayer, and exactly the filters of `policy` in place of any before
// them, so a move to a new endpoint has no moment without a filter.
MaybeError placeFilters(FilterEngine& engine, const FilterPolicy& policy);
// In one transaction: every filter of ours and the sublayer; nothing to do is no error.
MaybeError removeFilters(FilterEngine& engine);

}  // namespace kivo::daemon
