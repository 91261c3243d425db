#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/tunnel_config_file.h"
#include "platform/error.h"
#include "tunnel_lib/kill_switch.h"
#include "tunnel_lib/name_servers.h"
#include "tunnel_lib/tunnel_names.h"

namespace kivo::tunnel {

// The firewall of the person's connect: up before the tunnel's first packet, through every
// death or replacement of the tunnel's processes, until the person disconnects. While held it
// is put back as written whenever something changes it, and so are the tunnel's name servers
// (in the resolver file, or on the tunnel's link after systemd-resolved restarts), without
// waking at all until something changes.
class Lockdown {
 public:
  Lockdown(std::filesystem::path configPath, std::shared_ptr<NameServers> nameServers);
  ~Lockdown();  // stops keeping; what is up stays up
  Lockdown(const Lockdown&) = delete;
  Lockdown& operator=(const Lockdown&) = delete;

  // Puts the firewall up for `configText` (the configuration that is to be in the file), or
  // moves it to a new endpoint in one transaction. With `lookUp` the endpoint is looked up
  // first (through the old tunnel when one runs) and, when no lookup gets out, the address
  // last let out for the same host serves; without it that address serves, as a running
  // tunnel uses it.
  MaybeError hold(std::string_view configText, bool lookUp);
  // The one teardown: the firewall and whatever a tunnel left. Safe to run twice, with
  // nothing up, and after any crash.
  MaybeError release();

 private:
  void _startKeeping();
  void _stopKeeping();
  void _keep(int stop);
  bool _keepFirewall(WrittenKillSwitch& written, int rulesets);  // false: to be tried again
  bool _keepNameServers();                                       // whether they hold

  std::filesystem::path _configPath;
  TunnelNames _names;
  std::shared_ptr<NameServers> _nameServers;
  std::mutex _lock;
  KillSwitchRules _rules;
  common::TunnelConfig _config;
  int _stop = -1;
  std::thread _keeper;
};

}  // namespace kivo::tunnel
