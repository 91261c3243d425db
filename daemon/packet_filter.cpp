/*
 * Turns a policy into a fixed list of permit and block filters and swaps that list into the engine
 * within a transaction. A filter's index in the list is its slot, which is how placing and
 * removing find earlier filters without any record kept here. Both changes run their steps in a
 * lambda, so that a failure at any step reaches the one abort, and commit comes only after all of
 * them succeeded.
 */
#include "daemon/packet_filter.h"

namespace kivo::daemon {

namespace {

constexpr uint16_t _udp = 17;
constexpr uint16_t _icmp6 = 58;
// Router solicitation and advertisement, neighbour solicitation and advertisement, redirect.
constexpr uint16_t _neighbourDiscovery[] = {133, 134, 135, 136, 137};

FilterCondition _number(FilterField field, uint16_t number) {
  return {.field = field, .number = number};
}

FilterCondition _text(FilterField field, const std::string& text) {
  return {.field = field, .text = text};
}

// UDP between the local and the remote port, as DHCP's client and server talk.
std::vector<FilterCondition> _udpPorts(uint16_t local, uint16_t remote) {
  return {_number(FilterField::protocol, _udp), _number(FilterField::localPort, local),
          _number(FilterField::remotePort, remote)};
}

const char* _layerName(FilterLayer layer) {
  switch (layer) {
    case FilterLayer::connect4:
      return "connect-v4";
    case FilterLayer::accept4:
      return "accept-v4";
    case FilterLayer::connect6:
      return "connect-v6";
    case FilterLayer::accept6:
      return "accept-v6";
  }
  return "";
}

const char* _fieldName(FilterField field) {
  switch (field) {
    case FilterField::loopback:
      return "loopback";
    case FilterField::localAddress:
      return "local";
    case FilterField::remoteAddress:
      return "remote";
    case FilterField::protocol:
      return "protocol";
    case FilterField::localPort:
      return "local-port";
    case FilterField::remotePort:
      return "remote-port";
    case FilterField::application:
      return "program";
  }
  return "";
}

}  // namespace

// Gives 19 filters with an IPv6 tunnel address (4 loopback, 4 tunnel, 1 endpoint, 2 DHCP, 2
// DHCPv6, 2 neighbour discovery, 4 block) and 17 without. A new rule must keep the total within
// `filterSlots`, or placeFilters refuses the whole policy.
std::vector<PacketFilter> packetFilters(const FilterPolicy& policy) {
  using enum FilterLayer;
  using enum FilterField;
  std::vector<PacketFilter> filters;
  const auto permit = [&](FilterLayer layer, std::vector<FilterCondition> conditions) {
    filters.push_back({.layer = layer, .permit = true, .conditions = std::move(conditions)});
  };
  for (const auto layer : {connect4, accept4, connect6, accept6}) {
    permit(layer, {{.field = loopback}});
  }
  for (const auto layer : {connect4, accept4}) {
    permit(layer, {_text(localAddress, policy.tunnel4)});
  }
  // Without an IPv6 address no tunnel permit is made for the IPv6 layers, whose block filters are
  // still added below.
  if (!policy.tunnel6.empty()) {
    for (const auto layer : {connect6, accept6}) {
      permit(layer, {_text(localAddress, policy.tunnel6)});
    }
  }
  // These conditions are on different fields, so all must hold. The permit goes to connect4 alone,
  // as the endpoint is an IPv4 address.
  std::vector<FilterCondition> endpoint{_number(protocol, _udp),
                                        _text(remoteAddress, policy.endpoint),
                                        _number(remotePort, policy.endpointPort)};
  // With no program named the condition is left out, and the permit then covers every program that
  // sends to this endpoint and port.
  if (!policy.tunnelProgram.empty()) endpoint.push_back(_text(application, policy.tunnelProgram));
  permit(connect4, std::move(endpoint));
  for (const auto layer : {connect4, accept4}) permit(layer, _udpPorts(68, 67));
  for (const auto layer : {connect6, accept6}) permit(layer, _udpPorts(546, 547));
  for (const auto layer : {connect6, accept6}) {
    // The five types share one field and so are alternatives: one filter per layer passes any of
    // them, provided the protocol matches too.
    std::vector<FilterCondition> conditions{_number(protocol, _icmp6)};
    // An ICMP message's type stands where a port would.
    for (const auto type : _neighbourDiscovery) conditions.push_back(_number(localPort, type));
    permit(layer, std::move(conditions));
  }
  for (const auto layer : {connect4, accept4, connect6, accept6}) {
    // A filter without conditions matches everything in its layer, so these block whatever no
    // permit covers.
    filters.push_back({.layer = layer, .permit = false});
  }
  return filters;
}

std::string describe(const PacketFilter& filter) {
  std::string text = std::string(filter.permit ? "permit " : "block ") + _layerName(filter.layer);
  for (const auto& condition : filter.conditions) {
    text += std::string(" ") + _fieldName(condition.field);
    if (condition.field == FilterField::loopback) continue;
    // An empty text means that the value is the number. DHCP's outgoing filter reads `permit
    // connect-v4 protocol=17 local-port=68 remote-port=67`.
    text += "=" + (condition.text.empty() ? std::to_string(condition.number) : condition.text);
  }
  return text;
}

MaybeError placeFilters(FilterEngine& engine, const FilterPolicy& policy) {
  const auto filters = packetFilters(policy);
  // Checked before the transaction begins, so there is nothing to abort.
  if (filters.size() > filterSlots) return Error{"too many packet filters"};
  if (auto error = engine.begin()) return error;
  const auto place = [&]() -> MaybeError {
    const auto present = engine.hasSublayer();
    if (!present.ok()) return present.error();
    if (!present.value()) {
      if (auto error = engine.addSublayer()) return error;
    }
    // Goes through all the slots, not just those about to be filled: after a policy of 19 filters,
    // one of 17 would otherwise leave slots 17 and 18 with the old tunnel's rules.
    for (int slot = 0; slot < filterSlots; ++slot) {
      const auto there = engine.hasFilter(slot);
      if (!there.ok()) return there.error();
      if (there.value()) {
        if (auto error = engine.deleteFilter(slot)) return error;
      }
    }
    for (size_t slot = 0; slot < filters.size(); ++slot) {
      if (auto error = engine.addFilter(static_cast<int>(slot), filters[slot])) return error;
    }
    return std::nullopt;
  };
  if (auto error = place()) {
    engine.abort();
    return error;
  }
  return engine.commit();
}

MaybeError removeFilters(FilterEngine& engine) {
  if (auto error = engine.begin()) return error;
  const auto remove = [&]() -> MaybeError {
    // The filters go before the sublayer, because the Windows engine refuses to delete a sublayer
    // that filters still refer to. Empty slots are passed over, so a removal that finds nothing
    // succeeds.
    for (int slot = 0; slot < filterSlots; ++slot) {
      const auto there = engine.hasFilter(slot);
      if (!there.ok()) return there.error();
      if (there.value()) {
        if (auto error = engine.deleteFilter(slot)) return error;
      }
    }
    const auto present = engine.hasSublayer();
    if (!present.ok()) return present.error();
    return present.value() ? engine.deleteSublayer() : std::nullopt;
  };
  if (auto error = remove()) {
    engine.abort();
    return error;
  }
  return engine.commit();
}

}  // namespace kivo::daemon
