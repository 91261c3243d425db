/*
 * Checks how NameServers points a link's lookups at the tunnel's servers, either through
 * systemd-resolved over busctl or through a plain resolver file, without a real bus. A fake bus
 * decodes each call by its signature, keeps the settings per link index and prints them back as
 * busctl would, so later reads see what earlier calls set. The sandbox holds a resolver file that
 * links into resolved's folder and one that does not; the file a test passes decides which way is
 * taken. The fixture shares its bus with each NameServers it makes, so tests change the links
 * between calls and inspect them afterwards.
 */
#include "tunnel_lib/name_servers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "daemon_support/sandbox.h"
#include "platform/file_io.h"

namespace kivo::tunnel {
namespace {

namespace fs = std::filesystem;

// A value of a D-Bus message as busctl's words give it: a word, or the members of an array
// or a structure.
struct BusValue {
  std::string word;
  // Filled for an array or a structure, whose own word then stays empty. A server list a(iay)
  // holding one address has one item, and that item has two: the family and the array of bytes.
  std::vector<BusValue> items;
};

// Measures the first complete type of a signature by recursion: an array is its 'a' plus one
// element, a structure runs to its closing bracket. Of "ia(iay)" the first type is 1 long, and the
// rest, "a(iay)", is 1 + 5 = 6.
size_t typeLength(std::string_view type) {
  if (type.empty()) throw std::invalid_argument("the signature ends early");
  if (type[0] == 'a') return 1 + typeLength(type.substr(1));
  if (type[0] != '(') return 1;
  size_t at = 1;
  while (at < type.size() && type[at] != ')') at += typeLength(type.substr(at));
  // The loop also stops when the text runs out, as for "(i", where `at` reaches 2 without a
  // bracket.
  if (at >= type.size()) throw std::invalid_argument("an open structure");
  return at + 1;
}

// Consumes the words in order, so whatever remains after the last type is a surplus argument.
std::string take(std::deque<std::string>& words) {
  // front() on an empty deque is undefined behaviour, so a call with too few words has to be
  // caught here.
  if (words.empty()) throw std::invalid_argument("too few arguments");
  auto word = words.front();
  words.pop_front();
  return word;
}

long number(const std::string& word) {
  size_t end = 0;
  const long value = std::stol(word, &end);
  // stol stops quietly at the first character it cannot use and would read "12x" as 12; the end
  // position exposes that. A word without digits makes stol itself throw.
  if (end != word.size()) throw std::invalid_argument("not a number: " + word);
  return value;
}

// Reads one value of `type` off the words, as the bus would take them from busctl.
BusValue decode(std::string_view type, std::deque<std::string>& words) {
  BusValue value;
  if (type[0] == 'a') {
    // The element's type is cut out whole because it is decoded again for each member: "(iay)" out
    // of "a(iay)".
    const auto element = type.substr(1, typeLength(type.substr(1)));
    // An array arrives as its length and then its members, so "4 10 0 0 1" read as `ay` gives four
    // items. A count larger than the words that follow ends in the exception from `take`.
    for (long count = number(take(words)); count > 0; --count) {
      value.items.push_back(decode(element, words));
    }
  } else if (type[0] == '(') {
    for (size_t at = 1; type[at] != ')'; at += typeLength(type.substr(at))) {
      value.items.push_back(decode(type.substr(at), words));
    }
  } else {
    value.word = take(words);
    if (type[0] == 'b' && value.word != "true" && value.word != "false") {
      throw std::invalid_argument("not a truth value: " + value.word);
    }
    // Called only for its exception; the value itself stays text.
    if (type[0] == 'i') number(value.word);
    if (type[0] == 'y' && (number(value.word) < 0 || number(value.word) > 255)) {
      throw std::invalid_argument("not a byte: " + value.word);
    }
  }
  return value;
}

// systemd-resolved's D-Bus side as busctl meets it: each call's arguments taken by their
// signature, as the bus takes them, into the links' settings, and the properties printed as
// busctl prints them. Unknown methods, links and malformed arguments are refused.
class FakeResolved : public ResolvedBus {
 public:
  // What resolved holds for one link. The flag beside a domain marks it as for routing only, and
  // an empty `defaultRoute` means nobody has set it, which differs from set to false.
  struct Link {
    std::vector<std::string> servers;
    std::vector<std::pair<std::string, bool>> domains;
    std::optional<bool> defaultRoute;
  };

  Result<std::string> busctl(const std::vector<std::string>& arguments) override {
    // The helpers report malformed input by throwing, as do `at` and stol; here it becomes the
    // Error that a failed busctl run would give.
    try {
      if (arguments.at(0) == "call") return _call(arguments);
      if (arguments.at(0) == "get-property") return _property(arguments);
    } catch (const std::exception& failure) {
      return Error{failure.what()};
    }
    return Error{"unknown verb"};
  }

  // Forgets what it was told over the bus; networkd tells it the outer link's again.
  void restart() {
    // Drops the tunnel's link as well. The outer link is rebuilt from `outerLink`, so domains a
    // test added to it are lost too.
    links.clear();
    links[outer] = outerLink;
  }

  // Only a key into `links`, but it must differ from the index of "lo", or both links would share
  // one entry.
  const int outer = 1000;
  Link outerLink{{"192.168.1.1"}, {{"provider.example", false}}, {}};
  // Has to stay below `outer` and `outerLink`: members are initialized in the order of
  // declaration, and this one reads both.
  std::map<int, Link> links{{outer, outerLink}};
  std::vector<std::string> sets;  // the methods called, in order
  std::optional<std::string> failing;
  bool showsNoDomains = false;  // as a resolved that shows them otherwise than it takes them

 private:
  Result<std::string> _call(const std::vector<std::string>& arguments) {
    if (arguments.at(1) != "org.freedesktop.resolve1" ||
        arguments.at(2) != "/org/freedesktop/resolve1" ||
        arguments.at(3) != "org.freedesktop.resolve1.Manager") {
      return Error{"no such object"};
    }
    const auto& method = arguments.at(4);
    // Words 0 to 5 are the verb, service, object, interface, method and signature; the values
    // start at 6.
    std::deque<std::string> words(arguments.begin() + 6, arguments.end());
    std::vector<BusValue> values;
    const std::string_view signature = arguments.at(5);
    for (size_t at = 0; at < signature.size(); at += typeLength(signature.substr(at))) {
      values.push_back(decode(signature.substr(at), words));
    }
    if (!words.empty()) return Error{"too many arguments"};
    // Recorded once the arguments decode but before any refusal, so a refused method counts as
    // called and a malformed call does not.
    sets.push_back(method);
    if (failing == method) return Error{"refused"};
    const int index = static_cast<int>(number(values.at(0).word));
    if (method == "RevertLink" && signature == "i") {
      links.erase(index);
      return std::string();
    }
    // Creates the entry when the index is new, which is how the tunnel's link first appears.
    auto& link = links[index];
    if (method == "SetLinkDNS" && signature == "ia(iay)") {
      link.servers.clear();
      for (const auto& entry : values.at(1).items) {
        const int family = static_cast<int>(number(entry.items.at(0).word));
        std::vector<unsigned char> bytes;
        for (const auto& byte : entry.items.at(1).items) bytes.push_back(number(byte.word));
        if (bytes.size() != (family == AF_INET ? 4u : family == AF_INET6 ? 16u : 0u)) {
          return Error{"Invalid address size"};
        }
        char text[INET6_ADDRSTRLEN];
        link.servers.push_back(inet_ntop(family, bytes.data(), text, sizeof text));
      }
    } else if (method == "SetLinkDomains" && signature == "ia(sb)") {
      link.domains.clear();
      for (const auto& entry : values.at(1).items) {
        link.domains.emplace_back(entry.items.at(0).word, entry.items.at(1).word == "true");
      }
    } else if (method == "SetLinkDefaultRoute" && signature == "ib") {
      link.defaultRoute = values.at(1).word == "true";
    } else {
      return Error{"Unknown method " + method + " or signature " + std::string(signature)};
    }
    return std::string();
  }

  Result<std::string> _property(const std::vector<std::string>& arguments) {
    const auto& path = arguments.at(2);
    if (path == "/org/freedesktop/resolve1" && arguments.at(4) == "Domains") {
      std::string line;
      // The count is printed before the entries but known only after the walk, so the entries
      // gather in `line` first. With the outer link alone the answer is: a(isb) 1 1000
      // "provider.example" false.
      size_t count = 0;
      for (const auto& [index, link] : links) {
        for (const auto& [name, routing] : link.domains) {
          line += " " + std::to_string(index) + " \"" + name + "\" " + _truth(routing);
          ++count;
        }
      }
      return "a(isb) " + std::to_string(count) + line + "\n";
    }
    // In resolved's object paths a leading digit is escaped as an underscore and its hex code. The
    // digits are 0x30 to 0x39, so the whole index simply follows "_3": link 1000 is "_31000".
    const std::string prefix = "/org/freedesktop/resolve1/link/_3";
    if (!path.starts_with(prefix)) return Error{"no such object"};
    const auto found = links.find(static_cast<int>(number(path.substr(prefix.size()))));
    if (found == links.end()) return Error{"Link not known"};
    const auto& link = found->second;
    std::string shown;
    // The property names start at word 4, and each is answered on a line of its own, in the order
    // asked.
    for (size_t at = 4; at < arguments.size(); ++at) {
      if (arguments[at] == "DNS") {
        shown += "a(iay) " + std::to_string(link.servers.size());
        for (const auto& server : link.servers) {
          const bool six = server.find(':') != std::string::npos;
          unsigned char bytes[16];
          inet_pton(six ? AF_INET6 : AF_INET, server.c_str(), bytes);
          shown += six ? " 10 16" : " 2 4";
          for (int i = 0; i < (six ? 16 : 4); ++i) shown += " " + std::to_string(bytes[i]);
        }
      } else if (arguments[at] == "Domains" && showsNoDomains) {
        // Only this answer hides the domains; `link.domains` and the manager's own list still have
        // them.
        shown += "a(sb) 0";
      } else if (arguments[at] == "Domains") {
        shown += "a(sb) " + std::to_string(link.domains.size());
        for (const auto& [name, routing] : link.domains) {
          shown += " \"" + name + "\" " + _truth(routing);
        }
      } else if (arguments[at] == "DefaultRoute") {
        // A boolean property cannot show "unset", so that prints as false; a test that must tell
        // the two apart reads the field itself.
        shown += "b " + _truth(link.defaultRoute.value_or(false));
      } else {
        return Error{"Unknown property " + arguments[at]};
      }
      shown += "\n";
    }
    return shown;
  }

  static std::string _truth(bool value) { return value ? "true" : "false"; }
};

// "lo" stands for the tunnel's link: it exists in every network namespace.
class NameServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(resolved);
    ASSERT_FALSE(platform::writePrivateFile(resolved / "stub-resolv.conf", stub));
    ASSERT_FALSE(platform::writePrivateFile(plainFile, original));
    fs::create_symlink(resolved / "stub-resolv.conf", linkedFile);
  }

  NameServers nameServers(const fs::path& file) {
    return NameServers(file, sandbox.root() / "kivo.resolv", bus, resolved);
  }

  // Every name to the tunnel's servers: the root, and the outer link's domain as well, which
  // would otherwise match its names more closely than the root does.
  FakeResolved::Link tunnelLink(std::vector<std::pair<std::string, bool>> domains = {
                                    {".", true}, {"provider.example", true}}) {
    return {{"10.64.0.1", "fd6b::1"}, std::move(domains), true};
  }
  void expectLinks(const FakeResolved::Link& tunnel) {
    // Has to come first: the `[]` below would create a missing link and hide that it was never
    // set.
    ASSERT_EQ(bus->links.count(lo), 1u);
    const auto& link = bus->links[lo];
    EXPECT_EQ(link.servers, tunnel.servers);
    auto domains = link.domains;
    // The order in which domains were set does not matter, but expected lists must be written
    // sorted, with "." ahead of the names.
    std::sort(domains.begin(), domains.end());
    EXPECT_EQ(domains, tunnel.domains);
    EXPECT_EQ(link.defaultRoute, tunnel.defaultRoute);
  }
  // Another link is left as networkd set it.
  std::optional<std::vector<std::pair<std::string, bool>>> outerDomains() {
    // Uses find so that looking does not create the link; a link that is gone gives nullopt, which
    // still compares equal before and after.
    const auto found = bus->links.find(bus->outer);
    if (found == bus->links.end()) return std::nullopt;
    EXPECT_EQ(found->second.defaultRoute, std::nullopt);
    return found->second.domains;
  }

  test::Sandbox sandbox;
  fs::path resolved = sandbox.root() / "run-resolve";
  fs::path plainFile = sandbox.root() / "resolv.conf";
  fs::path linkedFile = sandbox.root() / "resolv-linked.conf";
  const std::string original = "nameserver 192.168.1.1\n";
  const std::string stub = "nameserver 127.0.0.53\n";
  // The IPv6 address is not in its shortest form. The bus carries bytes and the fake turns them
  // back into "fd6b::1", the text `tunnelLink` expects, so comparing address texts would see a
  // change where there is none.
  const std::vector<std::string> servers{"10.64.0.1", "fd6b:0::1"};
  std::shared_ptr<FakeResolved> bus = std::make_shared<FakeResolved>();
  const int lo = static_cast<int>(if_nametoindex("lo"));
};

TEST_F(NameServersTest, WhereResolvedManagesLookupsTheLinkTakesEveryName) {
  EXPECT_TRUE(resolvedManages(linkedFile, resolved));
  EXPECT_TRUE(resolvedManages(resolved / "stub-resolv.conf", resolved));
  auto names = nameServers(linkedFile);
  const auto applied = names.apply("lo", servers);
  ASSERT_FALSE(applied) << applied->message;
  expectLinks(tunnelLink());
  // resolved's own file is left to it, and nothing is backed up.
  EXPECT_EQ(platform::readFile(resolved / "stub-resolv.conf").value(), stub);
  EXPECT_FALSE(fs::exists(sandbox.root() / "kivo.resolv"));

  ASSERT_FALSE(names.restore("lo"));
  EXPECT_EQ(bus->links.count(lo), 0u);
  EXPECT_EQ(bus->links.size(), 1u);
}

// What may happen to resolved while the tunnel runs; keeping puts the link's settings back,
// and changes nothing where they hold.
TEST_F(NameServersTest, KeepingPutsTheLinksSettingsBackAfterWhatResolvedForgets) {
  // `domains` is what the tunnel's link must have after keeping, in sorted order; `sets` tells
  // whether keeping has to call resolved at all.
  struct Change {
    const char* name;
    std::function<void(FakeResolved&)> happen;
    std::vector<std::pair<std::string, bool>> domains;
    bool sets;
  };
  const Change changes[] = {
      {"nothing", [](FakeResolved&) {}, {{".", true}, {"provider.example", true}}, false},
      {"a restart",
       [](FakeResolved& bus) { bus.restart(); },
       {{".", true}, {"provider.example", true}},
       true},
      {"a new domain on the outer link",
       [](FakeResolved& bus) { bus.links[bus.outer].domains.emplace_back("corp.example", true); },
       {{".", true}, {"corp.example", true}, {"provider.example", true}},
       true},
      {"the outer link gone",
       [](FakeResolved& bus) { bus.links.erase(bus.outer); },
       {{".", true}},
       true},
      {"the link reverted by another program",
       [this](FakeResolved& bus) { bus.links.erase(lo); },
       {{".", true}, {"provider.example", true}},
       true},
      {"its domains changed",
       [this](FakeResolved& bus) {
         bus.links[lo].domains = {{".", false}};
       },
       {{".", true}, {"provider.example", true}},
       true},
      {"its default route off",
       [this](FakeResolved& bus) { bus.links[lo].defaultRoute = false; },
       {{".", true}, {"provider.example", true}},
       true},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    // One bus serves all the changes, so what the previous round left is cleared first.
    bus->restart();
    auto names = nameServers(linkedFile);
    ASSERT_FALSE(names.apply("lo", servers));
    change.happen(*bus);
    // Taken after the change and before keeping, so that any write of `keep` to the outer link
    // shows as a difference.
    const auto outer = outerDomains();
    bus->sets.clear();
    ASSERT_FALSE(names.keep("lo", servers));
    expectLinks(tunnelLink(change.domains));
    EXPECT_EQ(outerDomains(), outer);
    EXPECT_EQ(!bus->sets.empty(), change.sets);
    // Once kept, another look changes nothing.
    bus->sets.clear();
    ASSERT_FALSE(names.keep("lo", servers));
    EXPECT_EQ(bus->sets, std::vector<std::string>{});
  }
}

TEST_F(NameServersTest, SettingsThatNeverReadBackAsSetAreNotSetOverAndOver) {
  auto names = nameServers(linkedFile);
  ASSERT_FALSE(names.apply("lo", servers));
  bus->showsNoDomains = true;
  bus->sets.clear();
  for (int look = 0; look < 10; ++look) ASSERT_FALSE(names.keep("lo", servers));
  // All ten looks find the domains missing, yet only three set them: the tries are limited.
  EXPECT_EQ(std::count(bus->sets.begin(), bus->sets.end(), "SetLinkDomains"), 3);
  // Once they read back as set, a later loss is put back again.
  bus->showsNoDomains = false;
  // The fake still holds the domains from the earlier calls, so this look reads them back as set;
  // only then does the restart lose them.
  ASSERT_FALSE(names.keep("lo", servers));
  bus->restart();
  bus->sets.clear();
  ASSERT_FALSE(names.keep("lo", servers));
  EXPECT_EQ(std::count(bus->sets.begin(), bus->sets.end(), "SetLinkDomains"), 1);
  expectLinks(tunnelLink());
}

TEST_F(NameServersTest, ElsewhereTheResolverFileCarriesThemAndResolvedIsNotAsked) {
  EXPECT_FALSE(resolvedManages(plainFile, resolved));
  // A link to some other file is not resolved's.
  const fs::path elsewhere = sandbox.root() / "elsewhere.conf";
  fs::create_symlink(plainFile, elsewhere);
  EXPECT_FALSE(resolvedManages(elsewhere, resolved));
  EXPECT_FALSE(resolvedManages(sandbox.root() / "missing.conf", resolved));

  auto names = nameServers(plainFile);
  ASSERT_FALSE(names.apply("lo", servers));
  const auto ours = platform::readFile(plainFile).value();
  EXPECT_NE(ours.find("nameserver 10.64.0.1\n"), std::string::npos);
  // Kept: another program's file becomes ours again, ours stays as it is.
  ASSERT_FALSE(platform::writePrivateFile(plainFile, "nameserver 192.168.9.9\n"));
  ASSERT_FALSE(names.keep("lo", servers));
  EXPECT_EQ(platform::readFile(plainFile).value(), ours);
  ASSERT_FALSE(names.keep("lo", servers));
  EXPECT_EQ(platform::readFile(plainFile).value(), ours);

  ASSERT_FALSE(names.restore("lo"));
  // The other program's file comes back, not `original`, so `keep` must renew the backup when it
  // replaces a foreign file.
  EXPECT_EQ(platform::readFile(plainFile).value(), "nameserver 192.168.9.9\n");
  // `sets` records method calls only; a property read would not show here.
  EXPECT_TRUE(bus->sets.empty());
}

TEST_F(NameServersTest, ARefusalOfResolvedFailsTheApplyAndAMissingLinkIsAnError) {
  for (const char* method : {"SetLinkDNS", "SetLinkDomains", "SetLinkDefaultRoute"}) {
    bus->failing = method;
    // These calls return an error or nothing, so EXPECT_TRUE here expects a failure.
    EXPECT_TRUE(nameServers(linkedFile).apply("lo", servers)) << method;
    EXPECT_TRUE(nameServers(linkedFile).keep("lo", servers)) << method;
  }
  bus->failing.reset();
  // No interface has this name. Applying must report that, since the servers have nowhere to go,
  // while keeping and restoring succeed without a call.
  EXPECT_TRUE(nameServers(linkedFile).apply("kivo-gone", servers));
  // Nothing to keep or revert for a link that is gone.
  bus->sets.clear();
  EXPECT_FALSE(nameServers(linkedFile).keep("kivo-gone", servers));
  EXPECT_FALSE(nameServers(linkedFile).restore("kivo-gone"));
  EXPECT_TRUE(bus->sets.empty());
}

TEST(SetLinkCalls, AnAddressThatDoesNotParseIsLeftOut) {
  const auto calls = setLinkCalls(
      3, {.servers = {"not an address", "10.0.0.1"}, .domains = {}, .defaultRoute = false});
  ASSERT_EQ(calls.size(), 3u);
  // The first four words, the verb and the object called, are skipped. Then come link 3, a count
  // of 1 because the bad address is not counted either, family 2, 4 bytes and the address. A count
  // of 2 would make the bus expect another entry.
  EXPECT_EQ(
      std::vector<std::string>(calls[0].begin() + 4, calls[0].end()),
      (std::vector<std::string>{"SetLinkDNS", "ia(iay)", "3", "1", "2", "4", "10", "0", "0", "1"}));
}

}  // namespace
}  // namespace kivo::tunnel
