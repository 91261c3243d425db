#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/error.h"
#include "tunnel_lib/kill_switch.h"
#include "tunnel_lib/name_servers.h"
#include "tunnel_lib/tunnel_config_file.h"
#include "tunnel_lib/tunnel_names.h"

namespace kivo::tunnel {

// The firewall of the person's connect: up before the tunnel's first packet, through every
// death or replacement of the tunnel's processes, until the person disconnects. While held it
// is put back whenever something removes it, and so are the tunnel's name servers (in the
// resolver file, or on the tunnel's link after systemd-resolved restarts), without waking at
// all until something changes.
class Lockdown {
 public:
  Lockdown(std::filesystem::path configPath, std::shared_ptr<NameServers> nameServers);
  ~Lockdown();  // stops keeping; what is up stays up
  Lockdown(const Lockdown&) = delete;
  Lockdown& operator=(const Lockdown&) = delete;

  // Puts the firewall up for the configuration now in the file, or moves it to a new endpoint
  // in one transaction. The endpoint is looked up first (through the old tunnel when one
  // runs); when no lookup gets out, the address last let out for the same host serves.
  MaybeError hold();
  // The one teardown: the firewall and whatever a tunnel left. Safe to run twice, with
  // nothing up, and after any crash.
  MaybeError release();

 private:
  void _startKeeping();
  void _stopKeeping();
  void _keep(int stop);
  void _keepFirewall();
  bool _keepNameServers();  // whether they hold

  std::filesystem::path _configPath;
  TunnelNames _names;
  std::shared_ptr<NameServers> _nameServers;
  std::mutex _lock;
  KillSwitchRules _rules;
  TunnelConfig _config;
  int _stop = -1;
  std::thread _keeper;
};

}  // namespace kivo::tunnel
