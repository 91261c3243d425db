// The manager's packet filter placed and removed through an engine that follows a script: each
// change inside one transaction, committed only whole.
#include "daemon/packet_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kivo::daemon {
namespace {

// Records the calls; the call numbered `failAt` (counting from 1) fails.
class ScriptedEngine : public FilterEngine {
 public:
  // Zero never matches, because the count is taken after the call is logged and so starts at 1;
  // left alone, the engine refuses nothing.
  int failAt = 0;
  std::vector<std::string> calls;
  bool sublayer = false;
  // Only slot numbers are kept. What a filter matches is dropped here and checked through
  // describe() in the last test.
  std::set<int> filters;

  MaybeError begin() override { return _call("begin"); }
  MaybeError commit() override { return _call("commit"); }
  // Logged directly rather than through _call, so an abort can't be refused, though it still takes
  // a number in the count.
  void abort() override { calls.push_back("abort"); }
  Result<bool> hasSublayer() override {
    // Queries are numbered like changes, so failAt can land on a question as well as on an add or
    // delete.
    if (auto error = _call("has sublayer")) return *error;
    return sublayer;
  }
  MaybeError addSublayer() override {
    // State changes before the call can be refused, and abort() doesn't restore it. After a
    // scripted failure, judge by `calls`, not by `sublayer` or `filters`.
    sublayer = true;
    return _call("add sublayer");
  }
  MaybeError deleteSublayer() override {
    sublayer = false;
    return _call("delete sublayer");
  }
  Result<bool> hasFilter(int slot) override {
    if (auto error = _call("has filter")) return *error;
    return filters.contains(slot);
  }
  MaybeError addFilter(int slot, const PacketFilter&) override {
    filters.insert(slot);
    return _call("add filter " + std::to_string(slot));
  }
  MaybeError deleteFilter(int slot) override {
    filters.erase(slot);
    return _call("delete filter " + std::to_string(slot));
  }

 private:
  MaybeError _call(std::string name) {
    calls.push_back(std::move(name));
    // The size after the push is this call's own number: with failAt = 2, the second entry is
    // logged and then refused, so a refused call still shows in the log.
    if (static_cast<int>(calls.size()) == failAt) return Error{"refused: " + calls.back()};
    return std::nullopt;
  }
};

const FilterPolicy policy{.endpoint = "198.51.100.7",
                          .endpointPort = 51820,
                          .tunnel4 = "10.64.12.9",
                          .tunnel6 = "fd00:64::c09",
                          .tunnelProgram = "C:\\Kivo\\kivo-tunnel.exe"};

// Compares whole strings, so "delete filter 1" doesn't also count "delete filter 10".
size_t _count(const std::vector<std::string>& calls, const std::string& call) {
  return std::count(calls.begin(), calls.end(), call);
}

TEST(PacketFilterTest, AMoveReplacesEveryFilterInOneTransaction) {
  ScriptedEngine engine;
  ASSERT_FALSE(placeFilters(engine, policy));
  const auto placed = engine.filters;
  // The engine keeps its sublayer and filters while the log restarts, so the checks below see only
  // the second placement.
  engine.calls.clear();
  ASSERT_FALSE(placeFilters(
      engine, {.endpoint = "203.0.113.5", .endpointPort = 4500, .tunnel4 = "10.64.12.9"}));
  EXPECT_EQ(engine.calls.front(), "begin");
  EXPECT_EQ(engine.calls.back(), "commit");
  EXPECT_EQ(_count(engine.calls, "begin"), 1u);
  // The sublayer from the first placement is still there, so it must be found and reused.
  EXPECT_EQ(_count(engine.calls, "add sublayer"), 0u);
  for (const int slot : placed) {
    EXPECT_EQ(_count(engine.calls, "delete filter " + std::to_string(slot)), 1u) << slot;
  }
  // Without IPv6 in the tunnel, two permits fewer.
  EXPECT_EQ(engine.filters.size(), placed.size() - 2);
  EXPECT_TRUE(removeFilters(engine) == std::nullopt);
  EXPECT_FALSE(engine.sublayer);
  EXPECT_TRUE(engine.filters.empty());
}

// Whichever step the engine refuses, nothing is committed and the transaction is aborted
// (commit itself failing aborts on the engine's side).
TEST(PacketFilterTest, ARefusedStepCommitsNothing) {
  // An unrefused run gives the number of calls, begin and commit included. Each later run starts
  // from the same empty engine, so every one of those positions gets refused once.
  ScriptedEngine dry;
  ASSERT_FALSE(placeFilters(dry, policy));
  const size_t steps = dry.calls.size();
  for (size_t failAt = 1; failAt <= steps; ++failAt) {
    ScriptedEngine engine;
    engine.failAt = static_cast<int>(failAt);
    const auto error = placeFilters(engine, policy);
    ASSERT_TRUE(error) << failAt;
    // The engine's own message must reach the caller with its prefix intact.
    EXPECT_TRUE(error->message.starts_with("refused: ")) << error->message;
    const bool commitFailed = engine.calls.back() == "commit";
    // The conditional binds looser than ||, so both exceptions expect 0 aborts: a refused begin
    // opened no transaction, and a refused commit is the last call. With failAt = 2, one abort is
    // expected.
    EXPECT_EQ(_count(engine.calls, "abort"), commitFailed || failAt == 1 ? 0u : 1u) << failAt;
  }
}

TEST(PacketFilterTest, RemovingNothingChangesNothing) {
  ScriptedEngine engine;
  ASSERT_FALSE(removeFilters(engine));
  EXPECT_EQ(engine.calls.front(), "begin");
  EXPECT_EQ(engine.calls.back(), "commit");
  for (const auto& call : engine.calls) {
    // A fresh engine holds nothing, so removal has to ask before it deletes.
    EXPECT_FALSE(call.starts_with("delete")) << call;
  }
}

// Every layer ends in a block that each permit outranks, and what the PC needs stays open.
TEST(PacketFilterTest, EveryLayerBlocksAllButWhatIsLetThrough) {
  const auto filters = packetFilters(policy);
  ASSERT_LE(filters.size(), static_cast<size_t>(filterSlots));
  std::vector<std::string> described;
  for (const auto& filter : filters) described.push_back(describe(filter));
  for (const char* layer : {"connect-v4", "accept-v4", "connect-v6", "accept-v6"}) {
    // The match is on the whole line, so this block must carry no conditions.
    EXPECT_EQ(_count(described, std::string("block ") + layer), 1u) << layer;
    EXPECT_EQ(_count(described, std::string("permit ") + layer + " loopback"), 1u) << layer;
  }
  // Protocol 17 is UDP: ports 68 and 67 are DHCP, 546 and 547 DHCPv6. Protocol 58 is ICMPv6, where
  // the local-port values are message types, 133 to 137 being neighbour discovery.
  for (const char* permit : {
           "permit connect-v4 protocol=17 remote=198.51.100.7 remote-port=51820 "
           "program=C:\\Kivo\\kivo-tunnel.exe",
           "permit connect-v4 local=10.64.12.9",
           "permit accept-v6 local=fd00:64::c09",
           "permit accept-v4 protocol=17 local-port=68 remote-port=67",
           "permit connect-v6 protocol=17 local-port=546 remote-port=547",
           "permit accept-v6 protocol=58 local-port=133 local-port=134 local-port=135 "
           "local-port=136 local-port=137",
       }) {
    EXPECT_EQ(_count(described, permit), 1u) << permit;
  }
  // Nothing else reaches the endpoint: not TCP, not another port, not another program.
  EXPECT_EQ(std::count_if(described.begin(), described.end(),
                          [](const std::string& line) {
                            // Searching for the address anywhere in the line also catches permits
                            // with other conditions; the one hit allowed is the UDP permit matched
                            // above.
                            return line.find("198.51.100.7") != std::string::npos;
                          }),
            1);
}

}  // namespace
}  // namespace kivo::daemon
